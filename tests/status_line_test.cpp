// The terminal's status line while the chart runs: written once a set, with the set's elapsed
// time, every channel's readout as the chart shows it, OVERRANGE where the chart says SOFT
// OVERRANGE, the data file and its records, and the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/RunControl.h"
#include "platform/sim/SimulatedBoard.h"
#include "platform/Unwind.h"
#include "run/Run.h"
#include "support/ChartRun.h"
#include "support/ScriptedHost.h"
#include "support/TimeZone.h"

namespace veltor {
namespace {

// Sets at interval 1 on a board that converts at once; F1 in the wait after `sets` sets, F2 in
// the wait after `restartAfter` sets (0 for none).
struct StatusRun {
  StatusRun(const SimulatedBoardSettings& settings, int16_t channels) : board(settings) {
    run.settings.channelCount = channels;
    host.clockSource = [this] {
      ++readings;
      if (restartAfter != 0 && readings == restartAfter + 1) run.services.keys().press(FunctionKey::F2);
      if (readings == restartAfter + (restartAfter ? 1 : 0) + sets + 1) run.services.keys().press(FunctionKey::F1);
      return static_cast<float>(readings);
    };
  }
  void logTo(const std::string& name) {
    run.settings.logging = true;
    run.settings.fileName = name;
    run.services.createTextFile(name);
  }
  int start() { return testing::runFromChart(run); }

  SimulatedBoard board;
  testing::ScriptedHost host{board};
  Run run{host};
  int readings = 0;
  int sets = 3;
  int restartAfter = 0;
};

SimulatedBoardSettings board(int32_t zero, std::array<Waveform, 4> channels) {
  SimulatedBoardSettings s;
  s.conversionTime = std::chrono::nanoseconds(0);
  s.zeroCounts = zero;
  s.channels = channels;
  return s;
}

TEST(StatusLine, TellsTheSetJustTakenOncePerSet) {
  const auto dc = [](double mv) { return Waveform::dc(mv); };
  struct Case {
    const char* name;
    SimulatedBoardSettings board;
    int16_t channels;
    const char* file;  // nullptr: no logging
    int sets;
    int restartAfter;
    std::string line;
    int writes;
  } cases[] = {
      {"two channels, one beyond the linear range", board(0, {dc(12.5), dc(600), dc(0), dc(0)}), 2, "run1.dat", 3, 0,
       "00:00:02 at 00:00:03  1  +12.50mV  2 +600.00mV OVERRANGE  run1.dat: 3 records  F1 ends, F2 restarts", 3},
      // The note follows the raw reading, as the chart's does: 34000 + 20 mV is past 34880 counts.
      {"overrange from the zero offset", board(34000, {dc(20), dc(-0.125), dc(480), dc(-3)}), 4, nullptr, 2, 0,
       "00:00:01 at 00:00:02  1  +20.00mV OVERRANGE  2   -0.13mV  3 +480.00mV OVERRANGE  4   -3.00mV  no data file  F1 "
       "ends, F2 "
       "restarts",
       2},
      {"one record", board(0, {dc(-5), dc(0), dc(0), dc(0)}), 1, "a b.dat", 1, 0,
       "00:00:00 at 00:00:01  1   -5.00mV  a b.dat: 1 record  F1 ends, F2 restarts", 1},
      // F2 empties the file: the records count from the restart, as the elapsed time does.
      {"after F2", board(0, {dc(1), dc(0), dc(0), dc(0)}), 1, "run1.dat", 2, 3,
       "00:00:01 at 00:00:06  1   +1.00mV  run1.dat: 2 records  F1 ends, F2 restarts", 5},
  };
  // The time of day after the elapsed time is the set pulse's: the scripted wall clock is the
  // time of day last read, taken in UTC.
  testing::ScopedTimeZone utc("UTC0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusRun r(c.board, c.channels);
    r.sets = c.sets;
    r.restartAfter = c.restartAfter;
    if (c.file) r.logTo(c.file);
    EXPECT_EQ(r.start(), exitStatus::ok);
    EXPECT_EQ(r.host.statusLine, c.line);
    EXPECT_EQ(r.host.statusWrites, c.writes);
    if (c.file) {
      const std::string& contents = r.host.files[c.file].contents;
      EXPECT_EQ(std::count(contents.begin(), contents.end(), '\n'), c.sets);
    }
  }
}

}  // namespace
}  // namespace veltor
