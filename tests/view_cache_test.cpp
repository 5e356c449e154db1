// veltor-data view: the pyramid kept in the cache folder is used again for the same file, and
// ignored for a file appended to, replaced by another of the same size and time, or a cache cut or
// damaged; a cache folder that cannot be written costs nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/TempDir.h"
#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/PyramidBuild.h"
#include "tools/veltor-data/PyramidCache.h"

namespace veltor {
namespace {

using testing::TempDir;

// `count` records of one channel, a second apart, each value `value`.
std::string records(int first, int count, const char* value) {
  std::string text;
  char line[64];
  for (int t = first; t < first + count; ++t) {
    std::snprintf(line, sizeof line, "%02d:%02d:%02d %s\r\n", t / 3600, t / 60 % 60, t % 60, value);
    text += line;
  }
  return text;
}

// The cache folder of one test, given back at its end.
struct CacheHome {
  explicit CacheHome(const std::string& folder) {
    if (const char* old = std::getenv("XDG_CACHE_HOME")) previous = old;
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  }
  ~CacheHome() {
    if (previous)
      ::setenv("XDG_CACHE_HOME", previous->c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
  }
  std::optional<std::string> previous;
};

struct Seen {
  uint64_t records;
  int64_t high;
  double greatest;
};

Seen open(const std::string& path) {
  data::DataInput input(path, stdin);
  const data::MinMaxPyramid p = data::openPyramid(path, input, stderr);
  const data::ViewColumns v =
      p.columns(static_cast<double>(p.lowStamp()), static_cast<double>(p.highStamp()), 1, {1}, ::fileno(input.file()));
  return {p.recordCount(), p.highStamp(), v.channels[0][0].maximum};
}

std::optional<data::CacheKey> keyOf(const std::string& path) {
  data::DataInput input(path, stdin);
  return data::cacheKeyOf(path, ::fileno(input.file()), input.byteLimit());
}

TEST(ViewCache, KeptForTheSameFileAndBuiltAgainForAChangedOne) {
  TempDir dir;
  const CacheHome home((dir.path / "cache").string());
  const std::string path = dir.write("run.dat", records(0, 1000, " +10.00"));
  EXPECT_EQ(open(path).records, 1000u);
  const auto key = keyOf(path);
  ASSERT_TRUE(key);
  const std::string kept = data::cachePathFor(*key);
  ASSERT_TRUE(std::filesystem::exists(kept)) << kept;
  EXPECT_EQ(kept.rfind((dir.path / "cache" / "veltor" / "view").string(), 0), 0u) << kept;

  // What the cache holds is what the next opening shows: a pyramid of other records kept under
  // this file's key stands for it.
  {
    const std::string other = dir.write("other.dat", records(0, 10, " +77.00"));
    data::DataInput input(other, stdin);
    ASSERT_TRUE(data::saveCachedPyramid(data::buildPyramid(input, stderr), *key));
    EXPECT_EQ(open(path).records, 10u);
  }

  // Appended to: another size, built again (and kept anew).
  std::ofstream(path, std::ios::app | std::ios::binary) << records(1000, 5, "+900.00");
  EXPECT_EQ(open(path).records, 1005u);
  EXPECT_EQ(open(path).greatest, 900.0);

  // Replaced by a file of the same size and modification time: the sampled bytes differ.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  dir.write("run.dat", records(0, 1000, " +20.00") + records(1000, 5, "+800.00"));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(open(path).greatest, 800.0);
}

TEST(ViewCache, ACutOrDamagedCacheIsIgnored) {
  TempDir dir;
  const CacheHome home((dir.path / "cache").string());
  const std::string path = dir.write("run.dat", records(0, 5000, " -35.50"));
  data::DataInput input(path, stdin);
  const auto key = data::cacheKeyOf(path, ::fileno(input.file()), input.byteLimit());
  ASSERT_TRUE(key);
  const std::string bytes = data::pyramidCacheBytes(data::buildPyramid(input, stderr), *key);
  ASSERT_TRUE(data::pyramidFromCache(bytes, *key));
  // Another file's key, every cut, and a flipped bit anywhere.
  data::CacheKey other = *key;
  other.path += "x";
  EXPECT_FALSE(data::pyramidFromCache(bytes, other));
  for (size_t length = 0; length < bytes.size(); length += 1 + length / 8)
    EXPECT_FALSE(data::pyramidFromCache(bytes.substr(0, length), *key)) << "cut at " << length;
  for (size_t at = 0; at < bytes.size(); at += 7) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_FALSE(data::pyramidFromCache(damaged, *key)) << "byte " << at;
  }
  // On the disk: a cut cache is passed over and the file read again.
  const std::string kept = data::cachePathFor(*key);
  std::filesystem::create_directories(std::filesystem::path(kept).parent_path());
  std::ofstream(kept, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_EQ(open(path).records, 5000u);
}

TEST(ViewCache, AnEmptyFilesPyramidIsKeptAndReadBack) {
  // Found by the cache reader's fuzz target: a level of no buckets was copied from nowhere.
  TempDir dir;
  const std::string path = dir.write("empty.dat", "");
  data::DataInput input(path, stdin);
  const auto key = data::cacheKeyOf(path, ::fileno(input.file()), input.byteLimit());
  ASSERT_TRUE(key);
  const auto back = data::pyramidFromCache(data::pyramidCacheBytes(data::buildPyramid(input, stderr), *key), *key);
  EXPECT_FALSE(back);  // no channels: nothing worth keeping
  data::MinMaxPyramid none(2);
  none.finish(0);
  const auto kept = data::pyramidFromCache(data::pyramidCacheBytes(none, *key), *key);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->empty());
}

TEST(ViewCache, AFolderThatCannotBeWrittenCostsNothing) {
  TempDir dir;
  // A file where the cache folder would be: nothing can be made below it.
  const std::string blocked = dir.write("cache", "not a folder");
  const CacheHome home(blocked);
  const std::string path = dir.write("run.dat", records(0, 300, " +1.00"));
  const Seen seen = open(path);
  EXPECT_EQ(seen.records, 300u);
  EXPECT_EQ(seen.high, 299);
  EXPECT_EQ(TempDir::read(blocked), "not a folder");
}

}  // namespace
}  // namespace veltor
