// The schedule as the clock sees it: which reading of the time of day starts the next set, with
// the readings rounded to whole seconds halves to even and due times wrapped past midnight.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/SimulatedRun.h"

namespace veltor {
namespace {

using testing::SimulatedRun;

TEST(ScheduleRules, TheReadingThatStartsTheSecondSet) {
  struct Case {
    const char* what;
    int32_t interval;
    std::vector<float> readings;  // the first is the chart start's reference
    float startsIt;               // the reading after which the second set's pulse comes
  };
  const Case cases[] = {
      {"100.5 rounds to 100, short of 101; 101.5 rounds to 102", 1, {100, 100.5f, 101.5f, 103}, 101.5f},
      {"100.6 rounds up to 101", 1, {100, 100.2f, 100.6f, 101}, 100.6f},
      {"a reference of 99.5 is 100: 100.5 is not yet 101", 1, {99.5f, 100.5f, 101, 102}, 101},
      {"86399.5 is 86400, and a due time of 86400 is midnight: the first reading after it starts the set",
       1,
       {86399, 86399.5f, 86399.75f, 0.25f, 1},
       0.25f},
      {"a due time of 86399 is not wrapped: 86399 itself starts the set", 1, {86398, 86398.25f, 86399, 0}, 86399},
      {"86399.5 as the reference is 86400: the set is due at 1", 1, {86399.5f, 86399.75f, 0.25f, 0.75f, 1, 2}, 0.75f},
      {"an interval of exactly a day: the same second the next day",
       86400,
       {50000, 50001, 70000, 86399, 0.25f, 30000, 49999.25f, 50000.25f, 50001},
       50000.25f},
  };
  for (const Case& c : cases) {
    SimulatedRun r(1);
    r.run.settings.intervalSeconds = c.interval;
    r.readings = c.readings;
    r.onPulse = [&r](size_t n) {
      if (n == 2) r.keys().press(FunctionKey::F1);
    };
    // A set that never comes ends the run once the readings are used up.
    r.onReading = [&r] {
      if (r.next > r.readings.size() + 100) r.keys().press(FunctionKey::F1);
    };
    EXPECT_EQ(r.start(), 0) << c.what;
    ASSERT_EQ(r.pulses(), 2u) << c.what;
    EXPECT_EQ(r.pulseReadings[0], c.readings[0]) << c.what;  // the first set is taken at once
    EXPECT_EQ(r.pulseReadings[1], c.startsIt) << c.what;
  }
}

}  // namespace
}  // namespace veltor
