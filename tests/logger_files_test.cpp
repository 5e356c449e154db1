// The rules a run's files are opened by, on real files: another user's link or file in a sticky
// directory is refused, no file the run writes is another of its files, and F2 creates the data
// file again only where the name still leads to it, keeping its lock all the while.
#include "platform/LoggerFiles.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/PosixFile.h"
#include "platform/Unwind.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

constexpr uid_t otherUser = 65534;  // nobody

class LoggerFilesTest : public ::testing::Test {
 protected:
  static std::string contents(const std::string& path) { return testing::TempDir::read(path); }
  void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // What `open` throws, or "opened".
  static std::string refusal(const std::function<void()>& open) {
    try {
      open();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "opened";
  }
  // What createPosixFile says in another process, as a second logger would.
  static std::string secondLogger(const std::string& path) {
    int report[2];
    if (pipe(report) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
      const std::string text = refusal([&] { createPosixFile(path); });
      [[maybe_unused]] ssize_t n = ::write(report[1], text.data(), text.size());
      _exit(0);
    }
    close(report[1]);
    char text[512] = {};
    [[maybe_unused]] ssize_t n = read(report[0], text, sizeof text - 1);
    close(report[0]);
    waitpid(child, nullptr, 0);
    return text;
  }
  testing::TempDir temp_;
  const std::string dir_ = temp_.path.string();
};

TEST_F(LoggerFilesTest, AnotherUsersLinkOrFileInAStickyDirectoryIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  const std::string target = dir_ + "/secret";
  put(target, "root's own\n");
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  struct Case {
    const char* what;
    bool link;     // a symbolic link to `target`, else a regular file
    uid_t owner;   // of the link or the file
    bool sticky;   // the directory as /tmp is
    bool refused;  // the open is refused
  };
  const Case cases[] = {
      {"another user's link", true, otherUser, true, true},
      {"the user's own link", true, 0, true, false},
      {"another user's link, not sticky", true, otherUser, false, false},
      {"another user's file", false, otherUser, true, true},
      {"the user's own file", false, 0, true, false},
      {"another user's file, not sticky", false, otherUser, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(chmod(dir_.c_str(), c.sticky ? 01777 : 0777), 0);
    const std::string name = dir_ + "/run" + std::to_string(++n) + ".dat";
    if (c.link) {
      ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
      ASSERT_EQ(lchown(name.c_str(), c.owner, c.owner), 0);
    } else {
      put(name, "left there\n");
      ASSERT_EQ(chown(name.c_str(), c.owner, c.owner), 0);
    }
    // The data file and the trace are opened by the same rule.
    LoggerFiles files;
    const std::string dataFile = refusal([&] { createPosixFile(name, &files); });
    const std::string trace = refusal([&] { ::close(files.openForWriting(name, O_WRONLY, "the trace")); });
    if (c.refused) {
      const std::string cause = c.link
                                    ? "a symbolic link of another user (uid 65534) in a directory anybody may write to"
                                    : "a file of another user (uid 65534) in a directory anybody may write to";
      EXPECT_EQ(dataFile.rfind(name + ": " + cause, 0), 0u) << c.what << ": " << dataFile;
      EXPECT_EQ(trace.rfind(name + ": " + cause, 0), 0u) << c.what << ": " << trace;
      EXPECT_EQ(contents(c.link ? target : name), c.link ? "root's own\n" : "left there\n") << c.what;
    } else {
      EXPECT_EQ(dataFile, "opened") << c.what;
      EXPECT_EQ(contents(c.link ? target : name), "") << c.what << ": the data file is emptied";
    }
    if (c.link) put(target, "root's own\n");
  }
}

TEST_F(LoggerFilesTest, NoFileTheRunWritesIsAnotherOfItsFiles) {
  const std::string replay = dir_ + "/old.dat", trace = dir_ + "/run.vcd";
  put(replay, "00:00:00   +1.00\r\n");
  ASSERT_EQ(link(replay.c_str(), (dir_ + "/other-name.dat").c_str()), 0);
  LoggerFiles files;
  EXPECT_EQ(files.noteInput(replay, "--channel 1=file:old.dat"), "");
  EXPECT_EQ(files.noteInput(dir_ + "/other-name.dat", "--channel 2=file:other-name.dat"), "")
      << "two inputs may be one";
  // Another name of the replayed file, as the trace and as the data file: refused, and not emptied.
  EXPECT_EQ(refusal([&] { files.openForWriting(dir_ + "/other-name.dat", O_WRONLY, "the trace"); }),
            dir_ + "/other-name.dat: the same file as --channel 1=file:old.dat; give each its own file");
  EXPECT_EQ(refusal([&] { createPosixFile(replay, &files); }),
            replay + ": the same file as --channel 1=file:old.dat; give each its own file");
  EXPECT_EQ(contents(replay), "00:00:00   +1.00\r\n");
  // The trace, then the data file under the trace's name.
  ::close(files.openForWriting(trace, O_WRONLY, "the trace"));
  EXPECT_EQ(refusal([&] { createPosixFile(trace, &files); }),
            trace + ": the same file as the trace; give each its own file");
  // A device may serve them all.
  EXPECT_EQ(refusal([&] { createPosixFile("/dev/null", &files); }), "opened");
  ::close(files.openForWriting("/dev/null", O_WRONLY, "the trace"));
}

TEST_F(LoggerFilesTest, RestartCreatesTheDataFileAgainOnlyWhereTheNameLeadsToIt) {
  const std::string path = dir_ + "/run.dat", elsewhere = dir_ + "/elsewhere.dat";
  const std::string record = "00:00:00   +1.00\r\n";
  struct Case {
    const char* what;
    std::function<void()> meanwhile;  // done to the name between the close and the new start
    std::string refused;              // the cause, or empty where the file is created again
  };
  const std::string leadsElsewhere =
      path + ": leads to another file than the one this run created; nothing written to it";
  const Case cases[] = {
      {"untouched", [] {}, ""},
      {"removed", [&] { std::filesystem::remove(path); }, ""},
      {"another file moved in", [&] { std::filesystem::rename(elsewhere, path); }, leadsElsewhere},
      {"a link put in its place",
       [&] {
         std::filesystem::remove(path);
         std::filesystem::create_symlink(elsewhere, path);
       },
       leadsElsewhere},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path);
    put(elsewhere, "another file\n");
    LoggerFiles files;
    auto file = createPosixFile(path, &files);
    file->write(record);
    file->close();
    // Between the close and the new start the file is still this run's: a second logger is refused.
    const std::string second = secondLogger(path);
    EXPECT_EQ(second, path + ": in use by another logger (pid " + std::to_string(getpid()) + ")") << c.what;
    c.meanwhile();
    const std::string again = refusal([&] {
      auto restarted = createPosixFile(path, &files);
      restarted->write(record);
      restarted->close();
    });
    if (c.refused.empty()) {
      EXPECT_EQ(again, "opened") << c.what;
      // Asked first: any descriptor of the file that this process closes drops its lock.
      const std::string after = secondLogger(path);
      EXPECT_NE(after.find("in use by another logger"), std::string::npos) << c.what << ": " << after;
      EXPECT_EQ(contents(path), record) << c.what << ": the restarted chart's records alone";
    } else {
      EXPECT_EQ(again.rfind(c.refused, 0), 0u) << c.what << ": " << again;
      EXPECT_EQ(contents(path), "another file\n") << c.what << ": the file the name leads to now";
    }
  }
}

}  // namespace
}  // namespace veltor
