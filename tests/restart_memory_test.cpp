// The trace memory through a real F2, pressed as a key in the wait: the restarted chart's first
// sweep erases where the last sweep drew, on the freshly drawn frame.
#include <gtest/gtest.h>

#include "support/SimulatedRun.h"

namespace veltor {
namespace {

using testing::SimulatedRun;

TEST(RestartMemory, TheFirstSweepAfterF2ErasesAtTheRememberedPositions) {
  SimulatedRun r(1);
  // Plot values (200 counts, 3.125 mV, a unit): -1 in column 1, 220 in column 2, 0 in column 3;
  // after the restart 6 everywhere.
  r.onPulse = [&r](size_t n) {
    const double millivolts[] = {-3.125, 687.5, 0};
    r.setInputs({n <= 3 ? millivolts[n - 1] : 18.75, 0, 0, 0});
    if (n == 6) r.keys().press(FunctionKey::F1);
  };
  r.onReading = [&r, pressed = false]() mutable {
    if (r.pulses() == 3 && !pressed) {
      pressed = true;
      r.keys().press(FunctionKey::F2);
    }
  };
  EXPECT_EQ(r.start(), 0);
  ASSERT_EQ(r.pulses(), 6u);
  const Framebuffer& p = r.picture();
  // Chart columns 1, 2 and 3 are pixel columns 171, 172 and 173; the zero line is pixel row
  // 240, the top border row 20, both in colour 1 on a fresh chart.
  EXPECT_EQ(p.at(171, 240), 0) << "a remembered -1 is erased on the zero line and not repaired";
  EXPECT_EQ(p.at(172, 20), 0) << "a remembered 220 is erased on the top border";
  EXPECT_EQ(p.at(172, 240), 1) << "a remembered 220 leaves the zero line whole";
  EXPECT_EQ(p.at(173, 240), 1) << "column 3 was not plotted again";
  EXPECT_EQ(p.at(173, 20), 1);
}

}  // namespace
}  // namespace veltor
