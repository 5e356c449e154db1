// The time journal's cost per set, and its size after long runs, on pulse times shaped as the
// logger's are: at one a second the wait ends in one hundredth or the next, a little late, now and
// then much later; flat out the sets follow one another at their own pace with a hiccup at times.
// The journal writes to the scripted host's memory file, so a write shows as bytes, not as time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "chart/TimeJournal.h"
#include "platform/port/PortAccess.h"
#include "support/ScriptedHost.h"

namespace {

using namespace veltor;

class NoPort : public PortAccess {
 public:
  void portWrite(int32_t, uint8_t) override {}
  uint8_t portRead(int32_t) override { return 0; }
};

// Deterministic noise, 0 to 2^31.
struct Noise {
  uint64_t state = 88172645463325252u;
  int64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<int64_t>(state >> 33);
  }
};

// Pulse times of a run: `regular` gives the pulse of set k (from 0) in nanoseconds after the start.
struct Pulses {
  int32_t interval;
  uint64_t lateEvery = 1000;  // at one a second, every this many sets one is 15 ms late; 0: none
  Noise noise;
  int64_t late = 0;  // the sets' hiccups so far, flat out
  int64_t at(uint64_t k) {
    if (interval > 0) {
      // Due on the half second; halves to even end the wait a hundredth later every other second;
      // the wake 0.1 to 0.6 ms late, and some sets 15 ms late.
      const auto s = static_cast<int64_t>(k) * interval;
      int64_t t = s * 1'000'000'000 + 500'000'000 + (s % 2) * 10'000'000 + 100'000 + noise.next() % 500'000;
      if (lateEvery != 0 && k % lateEvery == lateEvery - 1) t += 15'000'000;
      return t;
    }
    // Flat out: 110 us a set, give or take 10, and 1 ms lost once in ten thousand sets.
    if (k % 10000 == 9999) late += 1'000'000;
    return static_cast<int64_t>(k) * 110'000 + noise.next() % 20'000 + late;
  }
};

struct JournalRun {
  explicit JournalRun(int32_t interval, uint64_t lateEvery = 1000)
      : host(port), journal(host, [this] { return set.records; }), pulses{interval, lateEvery, {}} {
    journal.dataFileCreated("run1.dat", true);
    journal.chartStarted({start, true, "run1.dat", 4, interval});
    set.elapsedText = "00:00:00";
    set.channelCount = 4;
    for (int16_t c = 1; c <= 4; ++c) set.channels.at(static_cast<size_t>(c - 1)) = {c, 800 * c, 0, 12.5f * c, false};
  }
  void take() {
    set.pulseTime = start + std::chrono::nanoseconds(pulses.at(set.records));
    ++set.records;
    journal.setTaken(set);
  }
  size_t bytes() { return host.files["run1.dat.times"].contents.size(); }
  size_t lines() {
    const std::string& text = host.files["run1.dat.times"].contents;
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  NoPort port;
  testing::ScriptedHost host;
  TimeJournal journal;
  Pulses pulses;
  SetValues set;
  WallClock start = WallClock{} + std::chrono::seconds(1'798'000'000);
};

// One set handed to the journal, at one a second; `lines_per_set` tells how few of them write.
void journalSetAtOneSecond(benchmark::State& state) {
  JournalRun run(1);
  for (auto _ : state) run.take();
  state.counters["lines_per_set"] = static_cast<double>(run.lines()) / static_cast<double>(run.set.records);
}
BENCHMARK(journalSetAtOneSecond);

void journalSetFlatOut(benchmark::State& state) {
  JournalRun run(-1);
  for (auto _ : state) run.take();
  state.counters["lines_per_set"] = static_cast<double>(run.lines()) / static_cast<double>(run.set.records);
}
BENCHMARK(journalSetFlatOut);

// The journal's size after a run of `sets` sets at `interval`.
void journalSize(benchmark::State& state, int32_t interval, uint64_t sets, uint64_t lateEvery = 1000) {
  size_t bytes = 0, lines = 0;
  for (auto _ : state) {
    JournalRun run(interval, lateEvery);
    for (uint64_t k = 0; k < sets; ++k) run.take();
    bytes = run.bytes();
    lines = run.lines();
  }
  state.counters["journal_bytes"] = static_cast<double>(bytes);
  state.counters["journal_lines"] = static_cast<double>(lines);
  state.counters["sets"] = static_cast<double>(sets);
}
void journalDayAtOneSecond(benchmark::State& state) { journalSize(state, 1, 86'400); }
void journalQuietDayAtOneSecond(benchmark::State& state) { journalSize(state, 1, 86'400, 0); }
// An hour at 110 us a set.
void journalHourFlatOut(benchmark::State& state) { journalSize(state, -1, 3600ull * 1'000'000'000 / 110'000); }
BENCHMARK(journalDayAtOneSecond)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(journalQuietDayAtOneSecond)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(journalHourFlatOut)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
