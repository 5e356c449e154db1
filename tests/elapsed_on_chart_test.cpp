// The elapsed time on the running chart: each set writes its own text on row 10, the row below
// the label "TIME ELAPSED", in colour 9 over what the set before wrote there, and ends the line:
// a report made before the set's readouts starts on the row below.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/ScreenText.h"
#include "support/SimulatedRun.h"

namespace veltor {
namespace {

using testing::SimulatedRun;
using testing::textAt;
using testing::textHolds;

TEST(ElapsedOnTheChart, EachSetsTimeStandsOnRow10InColour9) {
  struct Case {
    int32_t interval;
    size_t sets;
    const char* shown;
  };
  for (const Case c : {Case{5, 3, "00:00:10"}, Case{-5, 2, "0-1:59:55"}, Case{3600, 2, "01:00:00"}}) {
    SimulatedRun r(1);
    r.run.settings.intervalSeconds = c.interval;
    r.readings = {0, 1, 2, 3, 3600, 3601};
    r.onPulse = [&r, c](size_t n) {
      if (n == c.sets) r.keys().press(FunctionKey::F1);
    };
    EXPECT_EQ(r.start(), 0);
    const std::string shown = c.shown;
    EXPECT_TRUE(textHolds(r.picture(), 10, 1, shown, 9)) << textAt(r.picture(), 10, 1, 10);
    EXPECT_EQ(textAt(r.picture(), 9, 1, 12), "TIME ELAPSED");
    EXPECT_EQ(textAt(r.picture(), 11, 1, 10), std::string(10, ' '));
  }
}

TEST(ElapsedOnTheChart, AReportMadeBeforeTheReadoutsStartsOnTheRowBelow) {
  SimulatedRun r(1);
  r.run.board.conversionLimit = std::chrono::milliseconds(20);
  // The board stops answering at the second set's pulse: its first input conversion never ends.
  r.onPulse = [&r](size_t n) {
    SimulatedBoardSettings stuck;
    stuck.stuck = true;
    if (n == 2) r.board = std::make_unique<SimulatedBoard>(stuck);
  };
  EXPECT_EQ(r.start(), 3);
  EXPECT_EQ(textAt(r.picture(), 10, 1, 12), "00:00:01    ");
  EXPECT_EQ(textAt(r.picture(), 11, 1, 43), "BOARD NOT RESPONDING. CHECK CABLE AND POWER");
}

}  // namespace
}  // namespace veltor
