/*
 * Runs the data file writer against a real file system, through createPosixFile and the write and
 * close of the object it returns. The tests read the file back by path, so they see what another
 * program would see rather than what the writer remembers. Failures are provoked for real, with a
 * full device, a lowered size limit, outside changes, a pipe, a socket and a second process, and
 * have to arrive as RunTimeError. A separate test checks the clock's conversion to seconds of the
 * day.
 */
#include "platform/PosixFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/Clock.h"
#include "platform/Unwind.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

class PosixFileTest : public ::testing::Test {
 protected:
  static std::string contents(const std::string& path) { return testing::TempDir::read(path); }
  testing::TempDir temp_;
  // Initialised from temp_, so it has to stay declared after it.
  const std::string dir_ = temp_.path.string();
};

TEST_F(PosixFileTest, CreatesWritesAndEmptiesAnExistingFile) {
  std::string path = dir_ + "/DATA.DAT";
  {
    // The old text has 52 bytes and the two new records 34, so leftovers would show. The block
    // closes the stream, which puts the text in the file before the create.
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

  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this machine has no writable /dev/full";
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
  // Only the soft limit is lowered, since an ordinary process may raise that again. It holds for
  // the whole process and has to be put back.
  limited.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string record = "00:00:05  +12.50   -0.13\r\n";
  for (int i = 0; i < 3; ++i) file->write(record);
  // Three records fill bytes 0 to 77 and the fourth needs 78 to 103, so 22 bytes of it fit below
  // 100. The last comparison expects 78 bytes: the fragment has to be gone again.
  EXPECT_THROW(file->write(record), RunTimeError);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  file->close();
  EXPECT_EQ(contents(path), record + record + record);
}

// What another program does to the data file while it is being written, and what the next record
// then does: lands at the end, or is refused naming the file and the cause.
TEST_F(PosixFileTest, OutsideChangesToTheFileAreAppendedToOrRefused) {
  const std::string record = "00:00:05  +12.50   -0.13\r\n";
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    const char* cause;  // nullptr: the record is taken
    std::string after;  // the file's bytes after the next record, when it is taken
  };
  const Case cases[] = {
      {"emptied", [](const std::string& path) { std::filesystem::resize_file(path, 0); }, nullptr, record},
      {"cut to one record", [&](const std::string& path) { std::filesystem::resize_file(path, record.size()); },
       nullptr, record + record},
      {"deleted", [](const std::string& path) { std::filesystem::remove(path); }, "was deleted while logging", ""},
      {"moved away", [](const std::string& path) { std::filesystem::rename(path, path + ".old"); },
       "was moved away while logging", ""},
      {"replaced",
       [](const std::string& path) {
         // The temporary stream closes at the end of this statement, so the new file is complete
         // before the rename. The path then exists, but leads to another file than the open one.
         std::ofstream(path + ".new") << "other";
         std::filesystem::rename(path + ".new", path);
       },
       "was replaced by another file while logging", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/run.dat";
    auto file = createPosixFile(path);
    file->write(record);
    // Two records make 52 bytes. A writer that kept its old offset would put the third at byte 52
    // of the shortened file, after a gap of NUL bytes, and the comparison of the whole contents
    // would catch it.
    file->write(record);
    c.change(path);
    if (c.cause == nullptr) {
      file->write(record);
      EXPECT_EQ(contents(path), c.after) << "the record did not go to the end";
    } else {
      try {
        file->write(record);
        ADD_FAILURE() << "a record went to a file nobody can reach";
      } catch (const RunTimeError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": " + c.cause);
      }
    }
    // The writer goes before its directory. A fresh directory keeps run.dat.old or the replacement
    // of one case out of the next.
    file.reset();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
  }
}

TEST_F(PosixFileTest, RefusesNamedPipesSocketsAndNamesWithANulByte) {
  const std::string fifo = dir_ + "/pipe.dat";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto refusal = [](const std::string& path) -> std::string {
    try {
      createPosixFile(path);
    } catch (const RunTimeError& e) {
      return e.what();
    }
    return "created";
  };
  // Without a reader the open would wait for one; with one, the records would go to it and stop
  // when it leaves.
  EXPECT_EQ(refusal(fifo), fifo + ": a named pipe cannot be the data file");
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(refusal(fifo), fifo + ": a named pipe cannot be the data file");
  close(reader);

  const std::string socketPath = dir_ + "/socket.dat";
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(refusal(socketPath), socketPath + ": a socket cannot be the data file");
  close(listener);

  // The length of 10 is needed: without it the constructor would stop at the NUL and yield /ab.
  const std::string withNul = dir_ + std::string("/ab\0cd.dat", 10);
  EXPECT_EQ(refusal(withNul), dir_ + "/ab\\0cd.dat: a file name cannot hold a NUL byte");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ab")) << "the name was cut at the NUL byte";

  // A device is written as before.
  auto null = createPosixFile("/dev/null");
  EXPECT_NO_THROW(null->write("00:00:00   +0.00\r\n"));
}

TEST_F(PosixFileTest, ASecondLoggerIsRefusedBeforeItEmptiesTheFile) {
  const std::string path = dir_ + "/run.dat";
  const std::string record = "00:00:00   +1.00\r\n";
  auto file = createPosixFile(path);
  file->write(record);
  // The other logger is another process: a record lock never refuses its own process.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string text = "created";
    try {
      // A forked child inherits the descriptor but not the record lock, so its create meets the
      // parent's lock.
      createPosixFile(path);
    } catch (const RunTimeError& e) {
      text = e.what();
    }
    [[maybe_unused]] ssize_t n = ::write(report[1], text.data(), text.size());
    // Skips the destructors and exit handlers, so the child does not tear down the fixture that
    // the parent is still using.
    _exit(0);
  }
  // With this end closed, the read below returns 0 if the child dies without a report, instead of
  // waiting for good.
  close(report[1]);
  char text[256] = {};
  ssize_t n = read(report[0], text, sizeof text - 1);
  close(report[0]);
  waitpid(child, nullptr, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(text), path + ": in use by another logger (pid " + std::to_string(getpid()) + ")");
  file->write(record);
  EXPECT_EQ(contents(path), record + record) << "the refused logger touched the file";
  file->close();
  EXPECT_NO_THROW(createPosixFile(path)) << "the lock outlived the close";
}

TEST(Clock, TimeOfDayCountsHundredthsTruncated) {
  EXPECT_EQ(timeOfDayFrom(0, 0, 0, 0), 0.0f);
  // 1 h 2 min 3 s is 3723 s, and 999,999,999 ns is cut to 99 hundredths, not rounded up to the
  // next second.
  EXPECT_EQ(timeOfDayFrom(1, 2, 3, 999'999'999), 3723.99f);
  EXPECT_EQ(timeOfDayFrom(12, 0, 0, 9'999'999), 43200.0f);
  EXPECT_EQ(timeOfDayFrom(12, 0, 0, 10'000'000), 43200.01f);
  // A float of this size steps by 1/128 s, finer than a hundredth, so the day's last value stays
  // below 86400.
  EXPECT_EQ(timeOfDayFrom(23, 59, 59, 990'000'000), 86399.99f);
  float now = localTimeOfDay();
  EXPECT_GE(now, 0.0f);
  EXPECT_LT(now, 86400.0f);
}

}  // namespace
}  // namespace veltor
