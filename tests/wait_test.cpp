// The wait between sets on a scripted clock that runs on through every sleep the wait asks for:
// it sleeps to the first hundredth at which a reading can reach the due time, no shorter (an
// extra reading) and no longer (a late set), a second at most, and not at all when a set is due.
#include "chart/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <vector>

#include "platform/Clock.h"
#include "support/ChartRun.h"

namespace veltor {
namespace {

using namespace std::chrono_literals;
using testing::ChartRun;

// A run whose first readings are given (the schedule reset's, then the wait's first); from then
// on the clock stands still while a set works and runs on by each sleep, across midnight.
struct TimedWait {
  ChartRun r;
  std::deque<float> given;
  std::vector<float> readings;                     // every reading taken
  static constexpr size_t readingLimit = 200'000;  // a day and a half of sleeps of a second

  TimedWait(int32_t interval, std::initializer_list<float> first) : given(first) {
    r.run.settings.intervalSeconds = interval;
    r.run.board.writeLatch(0x13);
    r.host.clockStep = 0;
    r.host.clockFollowsPauses = true;
    r.host.clockSource = [this] {
      if (!given.empty()) {
        r.host.clock = given.front();
        given.pop_front();
      }
      if (r.host.clock >= 86400) r.host.clock -= 86400;
      readings.push_back(r.host.clock);
      // A wait that sleeps for nothing would read the same instant for ever: end the run.
      if (readings.size() == readingLimit) {
        ADD_FAILURE() << "still waiting after " << readingLimit << " readings, at " << r.host.clock;
        r.run.services.keys().press(FunctionKey::F1);
      }
      return r.host.clock;
    };
  }
  // Runs until the second set's pulse: the last reading is the one that ended the first wait.
  void runTwoSets() {
    r.pressF1AfterSets(2);
    EXPECT_EQ(r.start(), 0);
  }
};

TEST(Wait, SleepsToTheFirstHundredthThatReachesTheDueTime) {
  struct Case {
    const char* what;
    int32_t interval;
    float reference;  // the schedule reset's reading
    float first;      // the wait's first reading
    float step;       // seconds the clock is set on (or back) during the first sleep
    float ends;       // the reading that ends the wait
    int sleeps;       // -1: not counted
  };
  const Case cases[] = {
      {"odd due second: reached at .51", 1, 100, 100.2f, 0, 100.51f, 1},
      {"even due second: reached at .50", 1, 101, 101.2f, 0, 101.5f, 1},
      {"a due time seconds away: the longest sleep at a time", 3, 100, 100, 0, 102.51f, 3},
      {"due just before midnight, not wrapped", 1, 86398, 86398.1f, 0, 86398.51f, 1},
      {"due past midnight, wrapped", 2, 86399, 86399.2f, 0, 0.51f, 2},
      {"due at 0, wrapped: midnight itself", 1, 86399, 86399.1f, 0, 0, 1},
      {"reference 86400 (the last half second): due 1", 1, 86399.6f, 86399.7f, 0, 0.51f, 1},
      {"clock set on an hour during the wait", 10, 50000, 50000, 3600, 53601.01f, 1},
      {"clock set back an hour during the wait", 10, 50000, 50000, -3600, 46401.01f, 1},
      {"a day and a second: the longest sleep at a time past midnight", 86401, 50000, 50000, 0, 50000.51f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TimedWait w(c.interval, {c.reference, c.first});
    bool stepped = false;
    w.r.host.onPause = [&](std::chrono::nanoseconds) {
      if (!stepped) w.r.host.clock += c.step;
      stepped = true;
    };
    w.runTwoSets();
    ASSERT_EQ(w.r.sets.size(), 2u);
    EXPECT_NEAR(w.readings.back(), c.ends, 0.006);
    EXPECT_EQ(w.r.sets[1].clock, roundedReading(c.ends));
    if (c.sleeps >= 0) {
      EXPECT_EQ(static_cast<int>(w.r.host.pauses.size()), c.sleeps);
    }
    for (std::chrono::nanoseconds pause : w.r.host.pauses) {
      EXPECT_GT(pause, 0ns);
      EXPECT_LE(pause, longestSleep);
    }
  }
}

TEST(Wait, SetsOnTimeFollowEachOtherOnTheRoundedSecond) {
  // Every set starts at the first hundredth of its second: .50 on even seconds, .51 on odd ones.
  // The clock stands still while a set works, so it shows at the pulse the reading that started it.
  TimedWait w(1, {1000, 1000});
  std::vector<float> starts;
  w.r.onSet = [&w, &starts](size_t n) {
    starts.push_back(w.r.host.clock);
    if (n == 6) w.r.run.services.keys().press(FunctionKey::F1);
  };
  EXPECT_EQ(w.r.start(), 0);
  ASSERT_EQ(starts.size(), 6u);
  const float expected[] = {1000, 1000.51f, 1001.5f, 1002.51f, 1003.5f, 1004.51f};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(starts[i], expected[i], 0.006) << i;
    EXPECT_EQ(w.r.sets[i].clock, 1000 + static_cast<int32_t>(i)) << i;
  }
  EXPECT_EQ(w.r.host.pauses.size(), 5u);  // one sleep a set, the odd seconds' 1.01 s included
}

TEST(Wait, NegativeIntervalNeverSleeps) {
  TimedWait w(-5, {500, 500});
  w.r.pressF1AfterSets(4);
  EXPECT_EQ(w.r.start(), 0);
  ASSERT_EQ(w.r.sets.size(), 4u);
  EXPECT_TRUE(w.r.host.pauses.empty());
}

TEST(Wait, KeyPressedDuringTheSleepIsActedOnBeforeAnotherSleep) {
  TimedWait w(10, {50000, 50000});
  w.r.host.onPause = [&w](std::chrono::nanoseconds) { w.r.run.services.keys().press(FunctionKey::F1); };
  EXPECT_EQ(w.r.start(), 0);
  EXPECT_EQ(w.r.sets.size(), 1u);
  EXPECT_EQ(w.r.host.pauses.size(), 1u);
}

// F1 cut in at every event point of a wait of three readings: each reading is followed by an
// event point before the wait looks at it, and each sleep is preceded by one, so a press made
// while the clock is read is acted on before the wait sleeps or ends.
TEST(Wait, AnEventPointFollowsEveryClockReading) {
  struct Seen {
    size_t readings, pauses;
    bool operator==(const Seen&) const = default;
  };
  // The schedule reset's reading, then the wait's: two that sleep, the third reaches the due 101.
  const std::vector<float> clock = {100, 100.1f, 100.3f, 100.6f};
  const auto run = [&clock](uint64_t cut, std::vector<uint64_t>* readAt) {
    ChartRun r;
    r.run.settings.intervalSeconds = 1;
    r.run.board.writeLatch(0x13);
    size_t next = 0;
    r.host.clockSource = [&] {
      if (readAt) readAt->push_back(r.run.services.keys().eventPoints());
      return clock[std::min(next++, clock.size() - 1)];
    };
    if (cut == 0) {
      r.pressF1AfterSets(2);
    } else {
      r.run.services.keys().pressAt(cut, FunctionKey::F1);
    }
    EXPECT_EQ(r.start(), 0);
    return Seen{next, r.host.pauses.size()};
  };
  std::vector<uint64_t> readAt;  // the event points passed when each reading was taken
  run(0, &readAt);
  ASSERT_GE(readAt.size(), 4u);
  std::vector<Seen> seen;
  for (uint64_t cut = readAt[1] + 1; cut <= readAt[3] + 1; ++cut) seen.push_back(run(cut, nullptr));
  const std::vector<Seen> expected = {{2, 0}, {2, 0}, {3, 1}, {3, 1}, {4, 2}};
  EXPECT_EQ(seen, expected);
}

// On the real host the sleep after a reading is measured from the start of the hundredth the
// reading shows: whatever fraction of that hundredth the reading was taken in, the wait wakes at
// the first instant whose reading reaches the due time, not up to a hundredth after it.
TEST(Wait, TheSleepEndsAtTheFirstInstantThatReachesTheDueTime) {
  // 10:17:42 UTC: in every time zone (whole quarters of an hour) a local :42, far from midnight.
  const auto base = std::chrono::system_clock::time_point(std::chrono::seconds(1781864262));
  for (const auto hundredth : {20ms, 270ms, 490ms, 500ms, 730ms}) {
    for (const auto fraction : std::initializer_list<std::chrono::nanoseconds>{0ns, 1ns, 3ms, 9999999ns}) {
      SCOPED_TRACE(::testing::Message() << hundredth.count() << " ms + " << fraction.count() << " ns");
      const auto taken = base + hundredth + fraction;
      const LocalReading reading = localReadingAt(taken);
      const int32_t second = roundedReading(reading.timeOfDay);
      const DueTime due{second + 1, false, second};
      const auto deadline = sleepDeadline(reading, untilDueReading(due, reading.timeOfDay));
      EXPECT_GE(deadline, taken);
      EXPECT_TRUE(reachedDue(due, roundedReading(localReadingAt(deadline).timeOfDay)));
      EXPECT_FALSE(reachedDue(due, roundedReading(localReadingAt(deadline - 1ns).timeOfDay)));
    }
  }
}

}  // namespace
}  // namespace veltor
