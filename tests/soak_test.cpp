// A long run on the scripted host: a million sets of four channels on the simulated board, the
// clock stepping a second per set across twelve midnights, and a thousand F2 restarts. It runs
// only under the CTest label `long` (VELTOR_LONG=1), as it takes a minute or so.
#include <gtest/gtest.h>
#include <dirent.h>
#include <malloc.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "run/Run.h"
#include "app/RunControl.h"
#include "platform/sim/SimulatedBoard.h"
#include "platform/Unwind.h"
#include "support/ChartRun.h"
#include "support/ScriptedHost.h"

namespace veltor {
namespace {

size_t openFiles() {
  size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++n;
    ::closedir(d);
  }
  return n;
}

size_t heapInUse() { return ::mallinfo2().uordblks; }

// What the data file received, checked record by record as it arrives rather than kept.
struct FileCheck {
  int creations = 0;
  int64_t records = 0;        // over the whole run
  int64_t sinceCreation = 0;  // records in the current file
  int64_t faults = 0;
  std::string firstFault;
  std::function<void(int64_t)> onRecord;  // after each record, with the run's count
};

class CheckingSink : public FileSink {
 public:
  explicit CheckingSink(FileCheck& check) : check_(check) {}
  void write(std::string_view bytes) override {
    // A record: elapsed time, four right-aligned readings, CR LF, handed over whole in one write.
    static const std::regex record(R"((\d\d):(\d\d):(\d\d)( +[+-]\d+\.\d\d){4}\r\n)");
    std::match_results<std::string_view::const_iterator> m;
    const int64_t expected = check_.sinceCreation;
    bool whole = std::regex_match(bytes.begin(), bytes.end(), m, record);
    if (whole) {
      const int64_t seconds = std::stoll(m[1].str()) * 3600 + std::stoll(m[2].str()) * 60 + std::stoll(m[3].str());
      whole = seconds == expected;  // interval 1: one second more than the record before
    }
    if (!whole && check_.faults++ == 0) {
      check_.firstFault = "record " + std::to_string(check_.records) + ": '" + std::string(bytes) + "'";
    }
    ++check_.sinceCreation;
    ++check_.records;
    if (check_.onRecord) check_.onRecord(check_.records);
  }
  void close() override {}

 private:
  FileCheck& check_;
};

class SoakHost : public testing::ScriptedHost {
 public:
  SoakHost(PortAccess& port, FileCheck& check) : ScriptedHost(port), check_(check) {}
  std::unique_ptr<FileSink> createFile(const std::string&) override {
    ++check_.creations;
    check_.sinceCreation = 0;
    return std::make_unique<CheckingSink>(check_);
  }

 private:
  FileCheck& check_;
};

TEST(Soak, AMillionSetsTwelveMidnightsAndAThousandRestarts) {
  if (std::getenv("VELTOR_LONG") == nullptr) GTEST_SKIP() << "long run: ctest -L long";
  constexpr int64_t totalSets = 1'000'000;
  constexpr int64_t setsPerRestart = 1000;

  SimulatedBoardSettings settings;
  settings.conversionTime = std::chrono::nanoseconds(0);
  SimulatedBoard board(settings);
  FileCheck check;
  SoakHost host(board, check);
  veltor::Run run(host);
  run.settings.intervalSeconds = 1;
  run.settings.channelCount = 4;

  // One clock reading per set: each a second after the last, from 23:00 on.
  int64_t secondsOfDay = 23 * 3600;
  int midnights = 0;
  host.clockSource = [&] {
    const float reading = static_cast<float>(secondsOfDay);
    if (++secondsOfDay == 86400) {
      secondsOfDay = 0;
      ++midnights;
    }
    return reading;
  };

  size_t heapAfterFirstSweep = 0, heapAtEnd = 0, filesAfterFirstSweep = 0, filesAtEnd = 0;
  int restarts = 0;
  check.onRecord = [&](int64_t records) {
    // The first whole sweep after the first restart: every path of the run has been taken once
    // (the first key press, for one, makes the key queue's buffer).
    if (records == setsPerRestart / 2 + 469) {
      heapAfterFirstSweep = heapInUse();
      filesAfterFirstSweep = openFiles();
    }
    if (records == totalSets) {
      heapAtEnd = heapInUse();
      filesAtEnd = openFiles();
      run.services.keys().press(FunctionKey::F1);
    } else if (records % setsPerRestart == setsPerRestart / 2) {
      ++restarts;
      run.services.keys().press(FunctionKey::F2);
    }
  };

  testing::logRunTo(run, "soak.dat");
  const int status = testing::runFromChart(run);

  EXPECT_EQ(status, exitStatus::ok);
  EXPECT_EQ(check.records, totalSets);
  EXPECT_EQ(check.faults, 0) << check.firstFault;
  EXPECT_EQ(restarts, 1000);
  EXPECT_EQ(check.creations, 1 + restarts);
  // A reading per set and one per chart start: 1,001,001 seconds from 23:00.
  EXPECT_EQ(midnights, 12);
  EXPECT_EQ(board.framingErrors(), 0u);
  EXPECT_EQ(heapAtEnd, heapAfterFirstSweep);
  EXPECT_EQ(filesAtEnd, filesAfterFirstSweep);
}

}  // namespace
}  // namespace veltor
