#include "platform/PosixFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Clock.h"
#include "platform/Unwind.h"

namespace veltor {
namespace {

class PosixFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/veltor-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
};

TEST_F(PosixFileTest, CreatesWritesAndEmptiesAnExistingFile) {
  std::string path = dir_ + "/DATA.DAT";
  {
    std::ofstream old(path, std::ios::binary);
    old << "an older run that was much longer than the new one\r\n";
  }
  auto file = createPosixFile(path);
  EXPECT_EQ(contents(path), "") << "an existing file is emptied when it is created";
  file->write("00:00:00,  1.00\r\n");
  // Each write is with the operating system when it returns, before any close.
  EXPECT_EQ(contents(path), "00:00:00,  1.00\r\n");
  file->write("");
  file->write("00:00:01, -2.50\r\n");
  file->close();
  EXPECT_EQ(contents(path), "00:00:00,  1.00\r\n00:00:01, -2.50\r\n");
  EXPECT_NO_THROW(file->close()) << "a second close does nothing";
  EXPECT_THROW(file->write("x"), RunTimeError) << "a closed file takes no more data";
}

TEST_F(PosixFileTest, ReportsEveryFailureWithPathAndCause) {
  std::string missing = dir_ + "/no/such/dir/DATA.DAT";
  try {
    createPosixFile(missing);
    FAIL() << "a file in a missing directory was created";
  } catch (const RunTimeError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
  }
  EXPECT_THROW(createPosixFile(dir_), RunTimeError) << "a directory is not a data file";

  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not writable here";
  auto full = createPosixFile("/dev/full");
  try {
    full->write("00:00:00,  1.00\r\n");
    FAIL() << "a write to a full device succeeded";
  } catch (const RunTimeError& e) {
    EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
  }
}

TEST_F(PosixFileTest, WriteCutShortByTheSizeLimitLeavesOnlyWholeRecords) {
  // The limit falls inside the fourth 26-byte record: the system takes part of it, then refuses.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  std::string path = dir_ + "/limited.dat";
  auto file = createPosixFile(path);  // also makes the limit a write error, not a signal
  rlimit limited = before;
  limited.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string record = "00:00:05  +12.50   -0.13\r\n";
  for (int i = 0; i < 3; ++i) file->write(record);
  EXPECT_THROW(file->write(record), RunTimeError);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  file->close();
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  EXPECT_EQ(contents.str(), record + record + record);
}

TEST(Clock, TimeOfDayCountsHundredthsTruncated) {
  EXPECT_EQ(timeOfDayFrom(0, 0, 0, 0), 0.0f);
  EXPECT_EQ(timeOfDayFrom(1, 2, 3, 999'999'999), 3723.99f);
  EXPECT_EQ(timeOfDayFrom(12, 0, 0, 9'999'999), 43200.0f);
  EXPECT_EQ(timeOfDayFrom(12, 0, 0, 10'000'000), 43200.01f);
  EXPECT_EQ(timeOfDayFrom(23, 59, 59, 990'000'000), 86399.99f);
  float now = localTimeOfDay();
  EXPECT_GE(now, 0.0f);
  EXPECT_LT(now, 86400.0f);
}

}  // namespace
}  // namespace veltor
