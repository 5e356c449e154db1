// systemd's notify protocol as a sink: READY once the first set is written, STATUS with the last
// set's values at most once a second of the clock, WATCHDOG after each set and within every half
// period of a long wait (the wait's sleeps shortened only then), STOPPING at the end.
#include "chart/NotifySink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ChartRun.h"

namespace veltor {
namespace {

using namespace std::chrono_literals;
using testing::ChartRun;

// The local time is UTC while a test runs, and what it was afterwards.
struct UtcClock {
  UtcClock() : was(std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt) {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  ~UtcClock() {
    was ? ::setenv("TZ", was->c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
  }
  std::optional<std::string> was;
};

// A run on a clock that stands while a set works and runs on by every sleep of the wait; the
// sink's monotonic clock is that clock, and every message is kept with the time it was sent.
struct NotifiedRun {
  struct Sent {
    float at;
    std::string message;
  };
  UtcClock utc;
  ChartRun r;
  std::vector<Sent> sent;

  NotifiedRun(int32_t interval, std::chrono::microseconds watchdog, bool withSink = true) {
    r.run.settings.intervalSeconds = interval;
    r.run.settings.channelCount = 2;
    r.host.clock = 100;
    r.host.clockStep = 0;
    r.host.clockFollowsPauses = true;
    if (!withSink) return;
    auto now = [this] {
      return std::chrono::steady_clock::time_point{} + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(r.host.clock));
    };
    r.run.sinks.push_back(std::make_unique<NotifySink>(
        [this](const std::string& m) {
          sent.push_back({r.host.clock, m});
        },
        watchdog, now));
  }
  int countOf(const std::string& piece) const {
    int n = 0;
    for (const Sent& s : sent) n += s.message.find(piece) != std::string::npos;
    return n;
  }
};

TEST(NotifySink, TellsReadyTheSetsAndTheEnd) {
  NotifiedRun n(1, 0us);
  n.r.logTo("run.dat");
  n.r.pressF1AfterSets(4);
  EXPECT_EQ(n.r.start(), 0);
  // Sets at 100.00, 100.51 (the first reading that rounds to 101), 101.50 and 102.51, the last
  // cut at its pulse. The second shares the first one's second of the clock: no STATUS of its own.
  ASSERT_EQ(n.sent.size(), 3u);
  EXPECT_EQ(n.sent[0].message, "READY=1\nSTATUS=00:00:00 at 00:01:40  1   +0.00mV  2   +0.00mV  run.dat: 1 record\n");
  EXPECT_EQ(n.sent[1].message, "STATUS=00:00:02 at 00:01:41  1   +0.00mV  2   +0.00mV  run.dat: 3 records\n");
  EXPECT_EQ(n.sent[2].message, "STOPPING=1\n");
  EXPECT_EQ(n.countOf("WATCHDOG"), 0);
}

TEST(NotifySink, StatusTextShowsTheReadoutsOverrangeAndNoFile) {
  SetValues set;
  set.elapsedText = "01:02:03";
  set.pulseTime = std::chrono::system_clock::time_point{} + 3723s;
  set.channelCount = 2;
  set.channels[0] = {1, 0, 0, 12.5f, false};
  set.channels[1] = {2, 0, 0, 1023.98f, true};
  UtcClock utc;
  EXPECT_EQ(serviceStatusText(set, ChartStart{}), "01:02:03 at 01:02:03  1  +12.50mV  2 %+1023.98mV OVERRANGE");
}

TEST(NotifySink, AFlatOutRunSendsOneStatusASecondAndAPingPerSet) {
  NotifiedRun n(-1, 10s);
  n.r.host.clockFollowsPauses = false;
  n.r.host.clockStep = 0.3f;  // the clock moves on while the sets work
  n.r.pressF1AfterSets(21);
  EXPECT_EQ(n.r.start(), 0);
  // Twenty sets written over six seconds of the clock.
  EXPECT_EQ(n.countOf("WATCHDOG=1"), 20);
  std::vector<long> seconds;
  for (const auto& s : n.sent) {
    const size_t at = s.message.find(" at 00:");
    if (at != std::string::npos) seconds.push_back(std::stol(s.message.substr(at + 10, 2)));
  }
  ASSERT_GE(seconds.size(), 5u);
  EXPECT_LE(seconds.size(), 8u);
  for (size_t i = 1; i < seconds.size(); ++i) EXPECT_NE(seconds[i], seconds[i - 1]) << "two in one second";
}

TEST(NotifySink, ALongWaitPingsWithinEveryHalfPeriodAndSleepsNoShorterWithoutAWatchdog) {
  // The sleeps of a run without the sink, and of one whose sink has no watchdog, are the same.
  NotifiedRun plain(20, 0us, false), quiet(20, 0us);
  for (NotifiedRun* n : {&plain, &quiet}) {
    n->r.pressF1AfterSets(3);
    EXPECT_EQ(n->r.start(), 0);
  }
  EXPECT_EQ(quiet.r.host.pauses, plain.r.host.pauses);
  EXPECT_EQ(quiet.countOf("WATCHDOG"), 0);

  // A watchdog of 1.5 s: a ping at least every 0.75 s of the forty seconds or so waited.
  NotifiedRun n(20, 1500ms);
  n.r.pressF1AfterSets(3);
  EXPECT_EQ(n.r.start(), 0);
  float last = 100;
  int pings = 0;
  for (const auto& s : n.sent) {
    if (s.message.find("WATCHDOG=1") == std::string::npos) continue;
    EXPECT_LE(s.at - last, 0.75f + 0.011f) << "at " << s.at;
    last = s.at;
    ++pings;
  }
  EXPECT_GE(n.r.host.clock, 139.0f);
  EXPECT_GE(pings, static_cast<int>((n.r.host.clock - 100) / 0.76f));
  // No more wake-ups than the pings need: a sleep is cut short only for a ping.
  EXPECT_LE(n.r.host.pauses.size(), plain.r.host.pauses.size() + static_cast<size_t>(pings));
}

}  // namespace
}  // namespace veltor
