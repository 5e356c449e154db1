// The data file on a real disk that fails: a path that cannot be made, a device that is full
// from the first record, and a file that reaches its size limit mid-run. Each ends with the disk
// report and status 1, and the file keeps every complete record and nothing else.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "run/Run.h"
#include "app/RunControl.h"
#include "platform/PosixFile.h"
#include "platform/sim/SimulatedBoard.h"
#include "platform/Unwind.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

// The scripted host with its data file on disk.
class DiskHost : public testing::ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  std::unique_ptr<FileSink> createFile(const std::string& name) override { return createPosixFile(name); }
};

// The file holds whole records only, elapsed 0, 1, 2, ... in order; returns how many.
size_t wholeRecords(const std::string& contents) {
  static const std::regex record(R"((\d\d):(\d\d):(\d\d)( +[+-]\d+\.\d\d){4}\r\n)");
  size_t n = 0;
  for (size_t at = 0; at < contents.size(); ++n) {
    const size_t end = contents.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a record without its line end at byte " << at;
      return n;
    }
    const std::string one = contents.substr(at, end + 2 - at);
    std::smatch m;
    if (!std::regex_match(one, m, record)) {
      ADD_FAILURE() << "not a whole record: '" << one << "'";
      return n;
    }
    EXPECT_EQ(std::stoul(m[3].str()) + 60 * std::stoul(m[2].str()), n) << "record " << n << " out of order";
    at = end + 2;
  }
  return n;
}

struct DiskRun {
  int status = -1;
  std::string screenAndTerminal;  // the report, wherever it was shown
};

// The dialogue with four channels, interval 1 and logging to `path`, then the chart until F1
// after `sets` sets.
DiskRun runLoggingTo(const std::string& path, int sets) {
  SimulatedBoardSettings settings;
  settings.conversionTime = std::chrono::nanoseconds(0);
  SimulatedBoard board(settings);
  DiskHost host(board);
  host.answer("1").answer("1").answer("4").answer("Y").answer(path).answer("Y");
  int readings = 0;
  veltor::Run run(host);
  host.clockSource = [&] {
    if (++readings == sets + 1) run.services.keys().press(FunctionKey::F1);
    return static_cast<float>(readings);
  };
  DiskRun result;
  result.status = runLogger(run);
  result.screenAndTerminal = host.terminal + run.services.repeatedOnTerminal();
  return result;
}

bool reportedDiskError(const DiskRun& r) {
  return r.screenAndTerminal.find("ERROR ASSOSIATED WITH:") != std::string::npos &&
         r.screenAndTerminal.find(" PROGRAM ABORTED. FIND PROBLEM AND RESTART") != std::string::npos;
}

TEST(FaultDisk, MissingDirectoryIsReportedInTheDialogue) {
  const DiskRun r = runLoggingTo("/nonexistent-veltor-dir/data.dat", 3);
  EXPECT_EQ(r.status, exitStatus::diskError);
  EXPECT_TRUE(reportedDiskError(r)) << r.screenAndTerminal;
}

TEST(FaultDisk, FullDeviceFailsTheFirstRecord) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this machine has no /dev/full";
  const DiskRun r = runLoggingTo("/dev/full", 3);
  EXPECT_EQ(r.status, exitStatus::diskError);
  EXPECT_TRUE(reportedDiskError(r)) << r.screenAndTerminal;
}

TEST(FaultDisk, SizeLimitMidRunKeepsEveryWholeRecord) {
  const testing::TempDir dir;
  const std::string path = (dir.path / "data.dat").string();
  // About forty records fit; the limit is not a multiple of a record, so one write is cut.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  limited.rlim_cur = 1601;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const DiskRun r = runLoggingTo(path, 1000);
  ::setrlimit(RLIMIT_FSIZE, &old);

  EXPECT_EQ(r.status, exitStatus::diskError);
  EXPECT_TRUE(reportedDiskError(r)) << r.screenAndTerminal;
  const std::string contents = testing::TempDir::read(path);
  EXPECT_GT(wholeRecords(contents), 10u);
  EXPECT_LE(contents.size(), 1601u);
}

}  // namespace
}  // namespace veltor
