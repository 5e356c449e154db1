// Keeping a data file before it is emptied: the controls as GNU tools take them, the names a
// backup gets, the renames on real files (the time journal with its data file, all or nothing),
// and the run: the dialogue's file and F2 keep what they would empty, a failed rename is the disk
// report with nothing emptied.
#include "platform/Backup.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/PosixFile.h"
#include "platform/datafile/TimeJournalFormat.h"
#include "platform/Unwind.h"
#include "support/ChartRun.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

using testing::ChartRun;
using testing::TempDir;
using Control = BackupControl;

// An abbreviation counts when what it could stand for agrees on one control: "ne" leads to never
// and "no" to none. "n" alone could begin none, numbered, nil or never, which differ, so it is
// refused. Upper case, a trailing space and the empty text are refused as well.
TEST(Backup, ControlsAreTheGnuNamesAndTheirAbbreviations) {
  struct Case {
    std::string text;
    std::optional<Control> control;
  };
  const Case cases[] = {
      {"none", Control::none},
      {"off", Control::none},
      {"numbered", Control::numbered},
      {"t", Control::numbered},
      {"existing", Control::existing},
      {"nil", Control::existing},
      {"simple", Control::simple},
      {"never", Control::simple},
      {"num", Control::numbered},
      {"ex", Control::existing},
      {"s", Control::simple},
      {"ne", Control::simple},
      {"no", Control::none},
      {"n", std::nullopt},
      {"", std::nullopt},
      {"numbers", std::nullopt},
      {"T", std::nullopt},
      {"simple ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseBackupControl(c.text), c.control) << "'" << c.text << "'";
}

// The option wins over VERSION_CONTROL, and without either the control is existing. An empty
// variable counts as one that is not set. A suffix containing a slash gives way to "~", since it
// would lead the backup into another folder. An error names the source of the wrong word, the
// option or the variable.
TEST(Backup, PolicyFromTheOptionTheEnvironmentOrTheDefault) {
  struct Case {
    std::optional<std::string> option;
    // A null pointer stands for a variable that is not set, as getenv reports it.
    const char* versionControl;
    const char* suffix;
    Control control;
    std::string suffixTaken;
    std::string error;
  };
  const Case cases[] = {
      {std::nullopt, nullptr, nullptr, Control::existing, "~", ""},
      {std::nullopt, "", "", Control::existing, "~", ""},
      {std::nullopt, "numbered", nullptr, Control::numbered, "~", ""},
      {"simple", "numbered", ".bak", Control::simple, ".bak", ""},
      {"none", nullptr, nullptr, Control::none, "~", ""},
      {std::nullopt, nullptr, "/x", Control::existing, "~", ""},
      {"bogus", nullptr, nullptr, Control::existing, "~",
       "--backup takes none, off, numbered, t, existing, nil, simple or never, not 'bogus'"},
      {std::nullopt, "n", nullptr, Control::existing, "~",
       "VERSION_CONTROL takes none, off, numbered, t, existing, nil, simple or never, not 'n'"},
  };
  for (const Case& c : cases) {
    BackupPolicy policy;
    const std::string error = readBackupPolicy(c.option, c.versionControl, c.suffix, policy);
    EXPECT_EQ(error, c.error) << c.option.value_or("(none)");
    // After an error the policy is not looked at, so the control and suffix in those rows are
    // there just to fill the columns.
    if (!error.empty()) continue;
    EXPECT_EQ(policy.control, c.control) << c.option.value_or("(none)");
    EXPECT_EQ(policy.suffix, c.suffixTaken) << c.option.value_or("(none)");
  }
}

// The folder's names are passed in as a list, so no files are needed. The next number follows the
// highest by value: with ~9~ and ~10~ there it is 11, where comparing as text would put 9 last.
// Names with no number, a leading zero, something after the last tilde or another file's name do
// not count. The existing control numbers a file that already has a numbered backup and otherwise
// uses the suffix.
TEST(Backup, NamesFollowTheHighestNumberThere) {
  struct Case {
    Control control;
    std::vector<std::string> folder;
    std::string name;
  };
  const Case cases[] = {
      {Control::numbered, {"run.dat"}, "d/run.dat.~1~"},
      {Control::numbered, {"run.dat", "run.dat.~1~", "run.dat.~9~", "run.dat.~10~"}, "d/run.dat.~11~"},
      {Control::numbered, {"run.dat.~1~.times", "run.dat.~x~", "run.dat.~~", "run.dat.~07~"}, "d/run.dat.~1~"},
      {Control::numbered, {"other.dat.~4~", "xrun.dat.~5~"}, "d/run.dat.~1~"},
      {Control::existing, {"run.dat", "run.dat~"}, "d/run.dat~"},
      {Control::existing, {"run.dat", "run.dat.~2~"}, "d/run.dat.~3~"},
      {Control::simple, {"run.dat", "run.dat.~2~"}, "d/run.dat~"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(backupName("d/run.dat", BackupPolicy{c.control, "~"}, c.folder), c.name)
        << ::testing::PrintToString(c.folder);
}

TEST(Backup, WhatIsKeptBesideIsTheTimeJournal) {
  // The next check looks at entry 0 alone, so a second kind of file kept beside the data has to be
  // noticed here.
  ASSERT_EQ(std::size(keptBeside), 1u);
  EXPECT_EQ(journalName("d/run.dat"), "d/run.dat" + std::string(keptBeside[0]));
}

// A fresh folder for each test, with real files in it. files() takes a snapshot keyed by name, so
// the order in which the folder lists its entries does not affect a comparison.
struct KeptFiles : ::testing::Test {
  // The files of the folder, each with what it holds.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    // A subfolder has no text to read and is entered as "/" instead.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
      found[entry.path().filename().string()] = entry.is_regular_file() ? TempDir::read(entry.path().string()) : "/";
    return found;
  }
  TempDir dir;
  // Built from `dir`, so it must stay declared after it.
  std::string data = (dir.path / "run.dat").string();
};

// The backup is a rename, so run.dat is gone after each call and the next write makes a new file.
// A journal takes the number of its own data file: the second round has none, so there is no
// ~2~.times, and the third round's journal becomes ~3~.times and does not fill the gap.
TEST_F(KeptFiles, NumberedBackupsTakeTheJournalAlong) {
  const BackupPolicy numbered{Control::numbered, "~"};
  dir.write("run.dat", "first\r\n");
  dir.write("run.dat.times", "journal 1\n");
  keepBackup(data, numbered);
  dir.write("run.dat", "second\r\n");  // no journal beside this one
  keepBackup(data, numbered);
  dir.write("run.dat", "third\r\n");
  dir.write("run.dat.times", "journal 3\n");
  keepBackup(data, numbered);
  const std::map<std::string, std::string> expected = {
      {"run.dat.~1~", "first\r\n"}, {"run.dat.~1~.times", "journal 1\n"}, {"run.dat.~2~", "second\r\n"},
      {"run.dat.~3~", "third\r\n"}, {"run.dat.~3~.times", "journal 3\n"},
  };
  EXPECT_EQ(files(), expected);
}

// Both rounds use the one name run.dat~, so the first records are replaced. The first round also
// left run.dat~.times; the second has no journal to put over it, so the old one has to be removed.
TEST_F(KeptFiles, SimpleBackupReplacesTheLastWithWhatWasBesideIt) {
  const BackupPolicy simple{Control::simple, "~"};
  dir.write("run.dat", "first\r\n");
  dir.write("run.dat.times", "journal 1\n");
  keepBackup(data, simple);
  dir.write("run.dat", "second\r\n");
  keepBackup(data, simple);
  // The old journal would give the new backup's records the old times.
  const std::map<std::string, std::string> expected = {{"run.dat~", "second\r\n"}};
  EXPECT_EQ(files(), expected);
}

TEST_F(KeptFiles, NothingIsRenamedForAnEmptyFileNoneOrAnotherLoggersFile) {
  dir.write("run.dat", "");
  dir.write("run.dat.times", "journal\n");
  keepBackup(data, {Control::numbered, "~"});
  EXPECT_EQ(files().size(), 2u);
  dir.write("run.dat", "records\r\n");
  keepBackup(data, {Control::none, "~"});
  keepBackup((dir.path / "missing.dat").string(), {Control::numbered, "~"});
  EXPECT_EQ(files().size(), 2u);

  // A logger holding the file: its records stay under their name.
  const std::unique_ptr<FileSink> other = createPosixFile(data);
  // `other` lives until the test ends, so the file is still held while the child process tries to
  // rename it.
  other->write("theirs\r\n");
  // A failed check in the child would not reach the parent's test result, so the exit status
  // carries the outcome: 0 for a normal return, 2 for an exception. The child leaves by _exit, so
  // the destructors and exit handlers it inherited do not run a second time.
  if (::fork() == 0) {
    // A lock of this process does not keep this process out: the check runs in another one.
    try {
      keepBackup(data, {Control::numbered, "~"});
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  ::wait(&status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The contents are "theirs" because creating the file emptied it of the earlier records; the
  // names show that neither file was moved.
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"run.dat", "theirs\r\n"}, {"run.dat.times", "journal\n"}}));
}

// The data file's own backup name, run.dat.~1~, is free, so its rename alone could succeed. The
// blocked journal must hold it back or undo it; otherwise the records and their times would end up
// under names that no longer match.
TEST_F(KeptFiles, AFailedRenameRenamesNothing) {
  dir.write("run.dat", "records\r\n");
  dir.write("run.dat.times", "journal\n");
  // The journal cannot go where its backup name is: a folder that holds something.
  std::filesystem::create_directories(dir.path / "run.dat.~1~.times" / "x");
  try {
    keepBackup(data, {Control::numbered, "~"});
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    // The message names the journal and its target, not the data file, because that is the rename
    // that failed.
    EXPECT_EQ(std::string(e.what()), data + ".times: cannot keep it as " + data + ".~1~.times: Is a directory");
  }
  const auto found = files();
  EXPECT_EQ(found.at("run.dat"), "records\r\n");
  EXPECT_EQ(found.at("run.dat.times"), "journal\n");
  EXPECT_EQ(found.count("run.dat.~1~"), 0u);
}

// Two backups in one run: the dialogue's file moves the earlier contents to ~1~, and F2 moves the
// first chart's records to ~2~. F1 then ends the second chart. Ending empties nothing, so there is
// no ~3~.
TEST(Backup, TheDialoguesFileAndF2KeepWhatTheyWouldEmpty) {
  ChartRun r;
  r.host.files["data.txt"].contents = "earlier\r\n";
  // Set before start(), because the first file to be kept is the one already there when the
  // dialogue's file is opened.
  r.run.services.keepBackups({Control::numbered, "~"});
  r.logTo("data.txt");
  r.stopAfter(2, FunctionKey::F2);
  r.run.services.keys().pressAt(2000, FunctionKey::F1);
  EXPECT_EQ(r.start(), 0);
  EXPECT_EQ(r.host.files["data.txt.~1~"].contents, "earlier\r\n");
  // F2 came at the second set's pulse: the first set's record was kept, the cut one with it.
  EXPECT_TRUE(r.host.files["data.txt.~2~"].contents.starts_with("00:00:00")) << r.host.files["data.txt.~2~"].contents;
  EXPECT_TRUE(r.host.files["data.txt"].contents.starts_with("00:00:00"));
  EXPECT_EQ(r.host.files.count("data.txt.~3~"), 0u);
}

// No data.txt exists beforehand, so the first chart start has nothing to keep and F2 would make
// the first backup, ~1~.
TEST(Backup, AFailedRenameIsTheDiskReportWithNothingEmptied) {
  ChartRun r;
  r.run.services.keepBackups({Control::numbered, "~"});
  r.logTo("data.txt");
  r.onSet = [&r](size_t n) {
    // Renames are refused from the second set on, when the first record is already in the file, so
    // there is something that F2 could lose.
    if (n == 2) {
      r.host.refuseRename["data.txt"] = true;
      r.run.services.keys().press(FunctionKey::F2);
    }
  };
  EXPECT_EQ(r.start(), 1);
  // F2 brings no new chart after the failure: the run stops with the two sets it had and returns
  // 1, where a run ended by F1 returns 0.
  EXPECT_EQ(r.sets.size(), 2u);
  const testing::MemoryFile& file = r.host.files["data.txt"];
  EXPECT_TRUE(file.contents.starts_with("00:00:00")) << file.contents;
  EXPECT_TRUE(file.contents.ends_with("\r\n")) << file.contents;
  // One creation, the dialogue's: F2 stopped at the rename, before it made the file anew.
  EXPECT_EQ(file.creations, 1);
  EXPECT_EQ(r.run.trapCause, "data.txt: cannot keep it as data.txt.~1~: Permission denied");
  EXPECT_NE(r.run.services.repeatedOnTerminal().find("ERROR ASSOSIATED WITH:"), std::string::npos);
}

}  // namespace
}  // namespace veltor
