/*
 * Keeps pyramids on disk between views and gives one back when the data file's path, size, time
 * and sampled content still match. cacheKeyOf takes these from the open file, and cachePathFor
 * names the cache file by the path alone, so a newer pyramid of the same file replaces the older.
 * writePyramid sets the order of the fields, and pyramidFromCache reads them in that same order
 * and checks each against the others. Any failure to load counts as having no cache, so the caller
 * builds the pyramid anew.
 */
#include "tools/veltor-data/PyramidCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <memory>

namespace veltor::data {

namespace {

// A change to what writePyramid writes needs a new text here: the check at the end proves the
// bytes undamaged, not that they have the layout the reader expects.
constexpr std::string_view magic = "VELTOR view pyramid 1\n";
constexpr uint64_t sampledPieces = 64;
constexpr uint64_t pieceBytes = 4096;

// FNV-1a, 64 bits: enough to tell a changed file or a damaged cache, not a guard against intent.
struct Fnv {
  uint64_t value = 0xcbf29ce484222325;
  // The result depends on the bytes alone, not on how they are split between calls, so the writer
  // can sum block by block what the reader sums in one go.
  void add(std::string_view bytes) {
    for (unsigned char c : bytes) value = (value ^ c) * 0x100000001b3;
  }
};

// Fills `bytes` to the size it already has; an end of file before that is a failure. pread leaves
// the descriptor's position alone, so others reading through it are not disturbed.
bool readAt(int descriptor, uint64_t at, std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// The cache's bytes as they are made: kept whole, or written out to `descriptor` a block at a
// time so that a year's pyramid needs no copy of itself; the check covers every byte but its own.
class Writer {
 public:
  explicit Writer(int descriptor = -1) : descriptor_(descriptor) {}
  template <typename T>
  void put(const T& value) {
    // Raw bytes in the machine's own order, with the width of T: the casts in writePyramid must
    // match the types that pyramidFromCache reads.
    add(reinterpret_cast<const char*>(&value), sizeof value);
  }
  template <typename T>
  void putAll(const std::vector<T>& values) {
    put(static_cast<uint64_t>(values.size()));
    add(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
  }
  void add(const char* data, size_t size) {
    // Pieces of at most a block keep the buffer under two blocks when writing to a file. 2.5 MiB
    // added to an empty buffer is written as two blocks of 1 MiB, and the last half stays for
    // later.
    while (size > 0) {
      const size_t piece = std::min(size, blockBytes);
      bytes_.append(data, piece);
      data += piece;
      size -= piece;
      if (descriptor_ >= 0 && bytes_.size() >= blockBytes) spill();
    }
  }
  // The check after everything else; the bytes kept, or false when the writing failed.
  bool finish() {
    // Call once, at the end: it sums what no spill has summed yet, before the check itself is
    // appended.
    check_.add(bytes_);
    const uint64_t check = check_.value;
    bytes_.append(reinterpret_cast<const char*>(&check), sizeof check);
    if (descriptor_ < 0) return true;
    writeOut();
    return !failed_;
  }
  std::string& bytes() { return bytes_; }

 private:
  static constexpr size_t blockBytes = size_t{1} << 20;
  void spill() {
    // Must come before writeOut, which empties the buffer.
    check_.add(bytes_);
    writeOut();
  }
  void writeOut() {
    size_t done = 0;
    while (!failed_ && done < bytes_.size()) {
      const ssize_t wrote = ::write(descriptor_, bytes_.data() + done, bytes_.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      // Zero bytes written counts as a failure too, so the loop cannot spin. After a failure
      // further bytes are dropped and finish reports it.
      if (wrote <= 0) failed_ = true;
      if (wrote > 0) done += static_cast<size_t>(wrote);
    }
    bytes_.clear();
  }
  int descriptor_;
  std::string bytes_;
  Fnv check_;
  bool failed_ = false;
};

// Walks through the bytes from the front, testing the length left before every read. After a false
// the parse must stop, as a count may already have been consumed.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  template <typename T>
  bool get(T& value) {
    if (rest_.size() < sizeof value) return false;
    std::memcpy(&value, rest_.data(), sizeof value);
    rest_.remove_prefix(sizeof value);
    return true;
  }
  template <typename T>
  bool getAll(std::vector<T>& values, uint64_t expected) {
    uint64_t count = 0;
    // The count must be the expected one and fit the bytes left before anything is allocated.
    // Dividing avoids an overflow of count * sizeof(T): 80 bytes left allow at most 10 values of 8
    // bytes.
    if (!get(count) || count != expected || count > rest_.size() / sizeof(T)) return false;
    values.resize(count);
    if (count > 0) std::memcpy(values.data(), rest_.data(), count * sizeof(T));
    rest_.remove_prefix(count * sizeof(T));
    return true;
  }
  // The count that the next getAll reads, left in place.
  bool peekCount(uint64_t& count) const {
    if (rest_.size() < sizeof count) return false;
    std::memcpy(&count, rest_.data(), sizeof count);
    return true;
  }
  bool getText(std::string& text) {
    uint64_t length = 0;
    if (!get(length) || length > rest_.size()) return false;
    text.assign(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return true;
  }
  bool atEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// Rounds up: 8 by 8 is 1, 9 by 8 is 2, and 0 stays 0.
uint64_t divideUp(uint64_t n, uint64_t d) { return (n + d - 1) / d; }

}  // namespace

std::optional<CacheKey> cacheKeyOf(const std::string& name, int descriptor, uint64_t size) {
  // The name must still lead to the file read: not a pipe whose copy is read, nor a file renamed.
  struct stat status {
  }, named{};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || ::stat(name.c_str(), &named) != 0 ||
      named.st_dev != status.st_dev || named.st_ino != status.st_ino)
    return std::nullopt;
  // Relative names and symbolic links to one file resolve to the same path and so share a cache.
  // realpath allocates with malloc, hence free.
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(name.c_str(), nullptr), std::free);
  if (!resolved) return std::nullopt;
  CacheKey key;
  key.path = resolved.get();
  key.size = size;
  key.modifiedSeconds = status.st_mtim.tv_sec;
  key.modifiedNanoseconds = status.st_mtim.tv_nsec;
  // The start, the end and pieces spread between: a file replaced by another of its size and
  // time differs in some of them.
  Fnv check;
  std::string piece;
  for (uint64_t i = 0; i <= sampledPieces; ++i) {
    // For 1,000,000 bytes the step is 995,904 / 64 = 15,561: 65 pieces start at 0, 15,561 and so
    // on, and the last ends exactly at the end. Rounding down keeps each piece inside the size. A
    // file of up to 4096 bytes is read whole, once.
    const uint64_t at = size <= pieceBytes ? 0 : (size - pieceBytes) / sampledPieces * i;
    piece.assign(static_cast<size_t>(std::min(pieceBytes, size - at)), '\0');
    if (!readAt(descriptor, at, piece)) return std::nullopt;
    check.add(piece);
    if (size <= pieceBytes) break;
  }
  key.contentCheck = check.value;
  return key;
}

// Empty when the environment names no folder, which loading and saving both take as no cache.
// Should two paths share a hash they share a file, and the path kept inside tells them apart.
std::string cachePathFor(const CacheKey& key) {
  std::string folder;
  // A relative folder is passed over in favour of HOME, as it would change with the working
  // directory.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
    folder = cache;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = std::string(home) + "/.cache";
  } else {
    return {};
  }
  Fnv name;
  name.add(key.path);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(name.value));
  return folder + "/veltor/view/" + hex + ".pyramid";
}

namespace {

void writePyramid(Writer& w, const MinMaxPyramid& pyramid, const CacheKey& key) {
  w.add(magic.data(), magic.size());
  w.put(static_cast<uint64_t>(key.path.size()));
  w.add(key.path.data(), key.path.size());
  w.put(key.size);
  w.put(key.modifiedSeconds);
  w.put(key.modifiedNanoseconds);
  w.put(key.contentCheck);
  w.put(static_cast<int32_t>(pyramid.channelCount()));
  w.put(pyramid.recordCount());
  w.put(pyramid.endOffset());
  w.putAll(pyramid.offsets());
  w.put(static_cast<uint64_t>(pyramid.levels().size()));
  for (const PyramidLevel& level : pyramid.levels()) {
    w.putAll(level.records);
    w.putAll(level.lowStamp);
    w.putAll(level.highStamp);
    w.putAll(level.extremes);
  }
}

}  // namespace

std::string pyramidCacheBytes(const MinMaxPyramid& pyramid, const CacheKey& key) {
  Writer w;
  writePyramid(w, pyramid, key);
  w.finish();
  return std::move(w.bytes());
}

// Checks the sum over all bytes first, then the key, then that every count agrees with the record
// count. A single mismatch gives nothing.
std::optional<MinMaxPyramid> pyramidFromCache(std::string_view bytes, const CacheKey& key) {
  if (bytes.size() < magic.size() + sizeof(uint64_t) || !bytes.starts_with(magic)) return std::nullopt;
  Fnv check;
  check.add(bytes.substr(0, bytes.size() - sizeof(uint64_t)));
  uint64_t kept = 0;
  std::memcpy(&kept, bytes.data() + bytes.size() - sizeof kept, sizeof kept);
  if (kept != check.value) return std::nullopt;
  Reader r(bytes.substr(magic.size(), bytes.size() - magic.size() - sizeof kept));
  CacheKey held;
  int32_t channels = 0;
  uint64_t records = 0, endOffset = 0, levelCount = 0;
  if (!r.getText(held.path) || !r.get(held.size) || !r.get(held.modifiedSeconds) || !r.get(held.modifiedNanoseconds) ||
      !r.get(held.contentCheck) || !(held == key))
    return std::nullopt;
  // A record takes at least one byte, so there cannot be more records than bytes in the file.
  if (!r.get(channels) || channels < 1 || channels > largestChannelCount || !r.get(records) || !r.get(endOffset) ||
      endOffset > key.size || records > key.size)
    return std::nullopt;
  // Every size follows from the record count: a pyramid that reads whole is one the view can use.
  std::vector<uint64_t> offsets;
  uint64_t buckets = 0;
  // Buckets need not be full, so there may be more than the records divided by pyramidBase, but
  // none is empty, so never more than the records.
  if (!r.peekCount(buckets) || buckets > records || buckets < divideUp(records, pyramidBase) ||
      !r.getAll(offsets, buckets))
    return std::nullopt;
  // Offsets must rise strictly and lie before the end.
  for (size_t i = 0; i < offsets.size(); ++i)
    if (offsets[i] >= endOffset || (i > 0 && offsets[i] <= offsets[i - 1])) return std::nullopt;
  // Bounded before the levels are allocated.
  if (!r.get(levelCount) || levelCount < 1 || levelCount > 64) return std::nullopt;
  std::vector<PyramidLevel> levels(levelCount);
  for (uint64_t l = 0; l < levelCount; ++l) {
    // The size of each higher level follows from the one below it; `extremes` holds two values per
    // channel and bucket.
    if (l > 0) buckets = divideUp(buckets, pyramidFanOut);
    if (!r.getAll(levels[l].records, buckets) || !r.getAll(levels[l].lowStamp, buckets) ||
        !r.getAll(levels[l].highStamp, buckets) ||
        !r.getAll(levels[l].extremes, buckets * 2 * static_cast<uint64_t>(channels)))
      return std::nullopt;
  }
  // Nothing may be left over, and the top level must be small enough to need no further one.
  if (!r.atEnd() || (records > 0 && levels.back().size() > pyramidFanOut)) return std::nullopt;
  // Each level holds every record once, each lowest bucket at most pyramidBase of them.
  for (const PyramidLevel& level : levels) {
    // Summed in 64 bits, so that the 32-bit counts cannot wrap to a matching total.
    uint64_t counted = 0;
    for (uint32_t n : level.records) counted += n;
    if (counted != records) return std::nullopt;
  }
  for (uint32_t n : levels[0].records)
    if (n == 0 || n > pyramidBase) return std::nullopt;
  return MinMaxPyramid::fromParts(channels, records, endOffset, std::move(levels), std::move(offsets));
}

std::optional<MinMaxPyramid> loadCachedPyramid(const CacheKey& key) {
  const std::string path = cachePathFor(key);
  if (path.empty()) return std::nullopt;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  std::string bytes;
  // Never more than the file itself could need: a pyramid is a few hundredths of it.
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<uint64_t>(status.st_size) <= key.size / 4 + 4096) {
    // The size was bounded first: for a file of 1,000,000 bytes, a cache above 254,096 is not
    // read.
    bytes.resize(static_cast<size_t>(status.st_size));
    // Empty bytes fail the first length test in pyramidFromCache, so a failed read ends like a
    // missing cache.
    if (!readAt(descriptor, 0, bytes)) bytes.clear();
  }
  ::close(descriptor);
  return pyramidFromCache(bytes, key);
}

// Writes under a temporary name and renames at the end, so a view loading at the same time finds
// the old cache or the new one, not half of one.
bool saveCachedPyramid(const MinMaxPyramid& pyramid, const CacheKey& key) {
  const std::string path = cachePathFor(key);
  if (path.empty()) return false;
  // Not looked at: without the folder mkstemp fails and ends the saving.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  // In the same folder, since rename cannot cross file systems. mkstemp writes the name it chose
  // into this string.
  std::string temporary = path + ".XXXXXX";
  const int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) return false;
  Writer w(descriptor);
  writePyramid(w, pyramid, key);
  const bool finished = w.finish();
  // close stands first, so the descriptor is closed even when the writing failed.
  const bool written = ::close(descriptor) == 0 && finished;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace veltor::data
