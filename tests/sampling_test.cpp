// The sampling cycle: the order and traffic of a set, the schedule on the time of day, and the
// elapsed-time text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "chart/Chart.h"
#include "support/ChartRun.h"

namespace veltor {
namespace {

using testing::ChartRun;
using testing::commandBytes;

TEST(FormatElapsed, Cases) {
  struct Case {
    int32_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "00:00:00"},
      {5, "00:00:05"},
      {3725, "01:02:05"},
      {359999, "99:59:59"},
      {360000, "100:00:00"},
      {-5, "0-1:59:55"},
      {-36000, "0-10:00:00"},
      {-3600, "0-1:00:00"},
      {-3601, "0-2:59:59"},
      {std::numeric_limits<int32_t>::max(), "596523:14:07"},
      {std::numeric_limits<int32_t>::min(), "0-596524:45:52"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatElapsed(c.seconds), c.text) << c.seconds;
}

TEST(Sampling, SetTrafficAndOrderForEachChannelCount) {
  for (int16_t channels = 1; channels <= 4; ++channels) {
    ChartRun r;
    r.run.settings.channelCount = channels;
    r.run.board.writeLatch(0x13);
    r.pressF1AfterSets(3);
    EXPECT_EQ(r.start(), 0);
    ASSERT_EQ(r.sets.size(), 3u);
    // Between two pulses lies exactly one set: 210 + 234 N writes.
    EXPECT_EQ(r.sets[2].portWrites - r.sets[1].portWrites, 210u + 234u * channels) << channels;

    // The second set's transfers, pulse to pulse: the channel part of this set, then the
    // zero pair of the next.
    std::vector<uint8_t> all = r.port.writes();
    std::vector<uint8_t> between(all.begin() + static_cast<long>(r.sets[1].portWrites),
                                 all.begin() + static_cast<long>(r.sets[2].portWrites));
    std::vector<int> expected;
    for (int channel = 1; channel <= channels; ++channel) {
      expected.push_back(0x01 | (channel - 1) << 4);
      for (int i = 0; i < 2; ++i) expected.insert(expected.end(), {0xC0, 0x44, 0x42, 0x42});
    }
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), {0xD0, 0x54, 0x52, 0x52});
    EXPECT_EQ(commandBytes(between), expected) << channels;
    // The pulse raises bit 5 alone and lowers it again.
    EXPECT_EQ(all[r.sets[1].portWrites - 1], 0x33);
    EXPECT_EQ(all[r.sets[1].portWrites], 0x13);
  }
}

// Sets taken against a clock given as successive readings.
struct Schedule {
  ChartRun r;
  std::vector<float> readings;
  size_t next = 0;

  explicit Schedule(int32_t interval) {
    r.run.settings.intervalSeconds = interval;
    r.run.board.writeLatch(0x13);
    r.host.clockSource = [this] {
      float t = next < readings.size() ? readings[next] : readings.back();
      ++next;
      r.host.clock = t;
      return t;
    };
  }
  // Readings from `from` in steps of `step` up to `to`.
  void ramp(float from, float to, float step) {
    for (float t = from; t <= to; t += step) readings.push_back(t);
  }
};

TEST(Sampling, SetsFollowTheIntervalFromTheFirstAtOnce) {
  Schedule s(5);
  s.ramp(100, 130, 0.5f);
  s.r.pressF1AfterSets(4);
  EXPECT_EQ(s.r.start(), 0);
  ASSERT_EQ(s.r.sets.size(), 4u);
  const int32_t clocks[] = {100, 105, 110, 115};
  const char* texts[] = {"00:00:00", "00:00:05", "00:00:10", "00:00:15"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.r.sets[i].clock, clocks[i]) << i;
    EXPECT_EQ(s.r.sets[i].elapsedText, texts[i]) << i;
    EXPECT_EQ(s.r.sets[i].column, static_cast<float>(i + 1));
  }
}

TEST(Sampling, DueTimePastMidnightWaitsThroughMidnight) {
  // Reference 86395, interval 10: due at 5 after midnight, not at any reading before it.
  Schedule s(10);
  s.readings = {86395};
  s.ramp(86396, 86399.5f, 0.5f);  // 86399.5 rounds to 86400
  s.ramp(0, 8, 0.5f);
  s.r.pressF1AfterSets(2);
  EXPECT_EQ(s.r.start(), 0);
  ASSERT_EQ(s.r.sets.size(), 2u);
  EXPECT_EQ(s.r.sets[1].clock, 5);
}

TEST(Sampling, UnwrappedDueTimeIsReachedByAReadingPastMidnight) {
  // Reference 86398, interval 1 (due 86399); the set's work carries the clock past midnight.
  Schedule s(1);
  s.readings = {86398, 1, 2};
  s.r.pressF1AfterSets(2);
  EXPECT_EQ(s.r.start(), 0);
  ASSERT_EQ(s.r.sets.size(), 2u);
  EXPECT_EQ(s.r.sets[1].clock, 1);
}

TEST(Sampling, ReadingInTheLastHalfSecondIsMidnightItself) {
  // 86399.6 rounds to 86400; with interval 1 the due time is 1, reached at the reading 1.
  Schedule s(1);
  s.readings = {86399.6f, 86399.8f, 0, 0.4f, 1, 2};
  s.r.pressF1AfterSets(2);
  EXPECT_EQ(s.r.start(), 0);
  ASSERT_EQ(s.r.sets.size(), 2u);
  EXPECT_EQ(s.r.sets[1].clock, 1);
}

TEST(Sampling, LateSetsAreFollowedAtOnceAndTimeIsNotMadeUp) {
  // Every port access takes 10 ms of clock, so a set lasts several seconds against interval 1.
  ChartRun r;
  r.run.settings.intervalSeconds = 1;
  r.run.board.writeLatch(0x13);
  r.host.clockStep = 0;
  r.host.clock = 1000;
  r.onAccess = [&r] { r.host.clock += 0.01f; };
  r.pressF1AfterSets(4);
  EXPECT_EQ(r.start(), 0);
  ASSERT_EQ(r.sets.size(), 4u);
  const char* texts[] = {"00:00:00", "00:00:01", "00:00:02", "00:00:03"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r.sets[i].elapsedText, texts[i]);
  // Each wait ended at its first reading: one reading per set beyond the reset.
  EXPECT_LT(r.host.clockReadings, 6);
}

TEST(Sampling, NegativeIntervalTakesSetsWithoutWaitingAndCountsDown) {
  Schedule s(-5);
  s.ramp(500, 600, 1);
  s.r.pressF1AfterSets(4);
  EXPECT_EQ(s.r.start(), 0);
  ASSERT_EQ(s.r.sets.size(), 4u);
  const char* texts[] = {"00:00:00", "0-1:59:55", "0-1:59:50", "0-1:59:45"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s.r.sets[i].elapsedText, texts[i]);
  EXPECT_EQ(s.r.sets[3].clock, 503);
}

TEST(Sampling, IntervalOfMoreThanADayCountsMidnights) {
  // Two days and ten seconds after 50000: two midnights later at 50010.
  Schedule s(2 * 86400 + 10);
  s.readings = {50000};
  for (int day = 0; day < 2; ++day) s.ramp(day == 0 ? 50000 : 0, 86399, 997);
  s.ramp(0, 60000, 10);
  s.r.pressF1AfterSets(2);
  EXPECT_EQ(s.r.start(), 0);
  ASSERT_EQ(s.r.sets.size(), 2u);
  EXPECT_EQ(s.r.sets[1].clock, 50010);
  EXPECT_EQ(s.r.sets[1].elapsedText, "48:00:10");
}

TEST(Sampling, ClockSetBackAnHourIsNoMidnightForADayLongInterval) {
  Schedule s(86400 + 10);
  s.readings = {50000, 60000, 56400, 70000, 86399, 0, 49000, 50009, 50010, 50020};
  s.r.pressF1AfterSets(2);
  EXPECT_EQ(s.r.start(), 0);
  ASSERT_EQ(s.r.sets.size(), 2u);
  EXPECT_EQ(s.r.sets[1].clock, 50010);
}

TEST(Sampling, DayLongIntervalTakesTheDueSetAtOnceAfterAClockJump) {
  struct Case {
    const char* what;
    int32_t interval;
    std::vector<int64_t> wall;  // seconds on the wall clock; the time of day is 50000 plus these, a day's worth away
    int64_t secondAt;           // the wall second of the reading that takes the second set
  };
  const Case cases[] = {
      {"suspended a day and 20 s: due 10 s after a day, taken at the first reading",
       86400 + 10,
       {0, 1, 86420, 86421},
       86420},
      {"suspended exactly a day: the time of day shows no change", 86400, {0, 1, 86400, 86401}, 86400},
      {"suspended three days", 2 * 86400, {0, 5, 3 * 86400 + 7, 3 * 86400 + 8}, 3 * 86400 + 7},
      {"half a day ahead past midnight, then on to the due second", 86400 + 10, {0, 1, 43200, 86409, 86410}, 86410},
      {"a day ahead of a two-day interval: not yet due", 2 * 86400, {0, 1, 86401, 172799, 172800}, 172800},
      {"set back an hour: no midnight", 86400, {0, 1, -3600, 82800, 86399, 86400}, 86400},
  };
  for (const Case& c : cases) {
    Schedule s(c.interval);
    int64_t wall = 0;
    for (int64_t second : c.wall) s.readings.push_back(static_cast<float>((50000 + second) % 86400));
    s.r.host.wallSource = [&] {
      wall = c.wall.at(std::clamp<size_t>(s.next, 1, c.wall.size()) - 1);
      return std::chrono::system_clock::time_point{} + std::chrono::seconds(wall);
    };
    s.r.pressF1AfterSets(2);
    // A set that never comes ends the run once the readings are used up.
    s.r.host.onPause = [&](std::chrono::nanoseconds) {
      if (s.next > c.wall.size() + 2) s.r.run.services.keys().press(FunctionKey::F1);
    };
    EXPECT_EQ(s.r.start(), 0) << c.what;
    ASSERT_EQ(s.r.sets.size(), 2u) << c.what;
    EXPECT_EQ(s.r.sets[1].clock, (50000 + c.secondAt) % 86400) << c.what;
    EXPECT_EQ(wall, c.secondAt) << c.what;
  }
}

TEST(Sampling, SweepStartsAgainAtColumnOneAfter469) {
  Schedule s(-1);
  s.ramp(0, 10, 1);
  s.r.pressF1AfterSets(471);
  EXPECT_EQ(s.r.start(), 0);
  ASSERT_EQ(s.r.sets.size(), 471u);
  EXPECT_EQ(s.r.sets[468].column, 469.0f);
  EXPECT_EQ(s.r.sets[469].column, 1.0f);
  EXPECT_EQ(s.r.sets[469].elapsedText, formatElapsed(-469));
}

}  // namespace
}  // namespace veltor
