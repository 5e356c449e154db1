#include <array>

#include "chart/Chart.h"
#include "chart/ChartSinks.h"
#include "chart/Wait.h"

namespace veltor {

namespace {

// The sleep between two clock readings of the wait, as short as the run's sinks need it.
void pauseForSet(Run& run, std::chrono::nanoseconds sleep) {
  for (const auto& sink : run.sinks) sink->waiting(sleep);
  run.services.host().pauseAfterReading(sleep);
}

// Waits until the set due at run.chart.nextSetTime; `wrapped` tells that the due time lies past
// midnight, `reference` is the reading it was counted from. Between readings it sleeps until the
// first reading that can reach the due time.
void waitForSet(Run& run, bool wrapped, int32_t reference) {
  ScreenServices& s = run.services;
  ChartState& c = run.chart;
  const DueTime due{c.nextSetTime, wrapped, reference};
  for (;;) {
    const float timeOfDay = s.timeOfDay();
    c.clockReading = roundedReading(timeOfDay);
    s.serviceKeyEvents();
    if (reachedDue(due, c.clockReading)) return;
    s.serviceKeyEvents();
    pauseForSet(run, untilDueReading(due, timeOfDay));
  }
}

// Intervals of a day or more cannot be told as a time of day: the set is due that many seconds
// after the reference reading, the midnights passed on the way counted.
void waitDaysForSet(Run& run, int32_t reference, int64_t interval) {
  ScreenServices& s = run.services;
  ChartState& c = run.chart;
  const int64_t due = reference + interval;
  int64_t midnights = 0;
  int32_t previous = reference;
  auto previousWall = s.host().wallClock();
  for (;;) {
    const float timeOfDay = s.timeOfDay();
    c.clockReading = roundedReading(timeOfDay);
    const auto wall = s.host().wallClock();
    s.serviceKeyEvents();
    midnights += midnightsBetween(previous, c.clockReading, wall - previousWall);
    previous = c.clockReading;
    previousWall = wall;
    if (c.clockReading + midnights * secondsPerDay >= due) return;
    s.serviceKeyEvents();
    pauseForSet(run, untilTargetReading(due - midnights * secondsPerDay, timeOfDay));
  }
}

// A data line at one level through a whole set is no board, or one without power: said once a
// run, on stderr, and the run goes on as it is.
void reportRestingDataLine(Run& run) {
  const BoardLink& board = run.board;
  if (run.chart.restingLineReported) return;
  const bool high = board.dataLineRestedHigh();
  if (!high && !board.dataLineRestedLow()) return;
  run.chart.restingLineReported = true;
  run.services.host().hostReport(std::string("veltor: the board's data line rests ") + (high ? "high" : "low") +
                                 " during a whole set: is the board connected and powered?\n");
}

// Who is handed a set, in order: the chart's own steps, then, beside the design's steps and with
// no event point of their own, the status line and the run's sinks.
class SetSinks {
 public:
  explicit SetSinks(Run& run) : trace_(run), readout_(run), record_(run), statusLine_(run), run_(run) {}
  SetSinks(const SetSinks&) = delete;  // chart_ points into this one
  SetSinks& operator=(const SetSinks&) = delete;

  template <typename Hook>
  void tell(Hook hook) {
    tellChart(hook);
    tellBeside(hook);
  }
  template <typename Hook>
  void tellChart(Hook hook) {
    for (SetSink* sink : chart_) hook(*sink);
  }
  template <typename Hook>
  void tellBeside(Hook hook) {
    hook(statusLine_);
    for (const auto& sink : run_.sinks) hook(*sink);
  }

 private:
  Trace trace_;
  Readout readout_;
  Record record_;
  const std::array<SetSink*, 3> chart_{&trace_, &readout_, &record_};  // in the design's order
  StatusLine statusLine_;
  Run& run_;
};

// One set of samples in the current sweep column.
void takeSet(Run& run) {
  ScreenServices& s = run.services;
  ChartState& c = run.chart;
  BoardLink& board = run.board;
  const int32_t interval = run.settings.intervalSeconds;
  const bool longInterval = interval >= secondsPerDay;
  SetSinks sinks(run);

  const int32_t reference = c.clockReading;
  c.nextSetTime = static_cast<int64_t>(reference) + interval;
  bool wrapped = false;
  if (!longInterval && c.nextSetTime > secondsPerDay - 1) {
    c.nextSetTime -= secondsPerDay;
    wrapped = true;
  }
  s.serviceKeyEvents();

  c.elapsedText = formatElapsed(c.elapsedSeconds);
  s.serviceKeyEvents();

  s.setCursor(10, 1);
  s.setTextColour(9);
  s.consoleWrite(c.elapsedText, true);
  s.serviceKeyEvents();

  board.watchDataLine();
  const ReadingPair zero = board.readZeroPair();
  s.serviceKeyEvents();

  board.pulseStrobe();
  SetValues set;
  set.pulseTime = s.host().wallClock();
  set.elapsedSeconds = c.elapsedSeconds;
  set.elapsedText = c.elapsedText;
  set.sweepColumn = c.sweepColumn;
  set.channelCount = run.settings.channelCount;
  s.serviceKeyEvents();

  sinks.tell([&](SetSink& sink) { sink.setStarted(set); });

  for (int16_t channel = 1; channel <= set.channelCount; ++channel) {
    board.selectChannel(channel);
    s.serviceKeyEvents();
    const ReadingPair input = board.readInputPair();
    s.serviceKeyEvents();
    const ChannelValue value = channelValue(channel, input.second, zero.second, run.settings.scale);
    s.serviceKeyEvents();
    sinks.tell([&](SetSink& sink) { sink.channelTaken(set, value); });
    set.channels.at(static_cast<size_t>(channel - 1)) = value;
  }

  sinks.tellChart([&](SetSink& sink) { sink.setTaken(set); });
  // Counted once the record has its line end.
  set.records = run.settings.logging ? s.fileRecords() : 0;
  sinks.tellBeside([&](SetSink& sink) { sink.setTaken(set); });
  reportRestingDataLine(run);

  if (longInterval) {
    waitDaysForSet(run, reference, interval);
  } else {
    waitForSet(run, wrapped, reference);
  }
  s.serviceKeyEvents();

  // The count wraps in two's complement, as a 32-bit counter does.
  c.elapsedSeconds = static_cast<int32_t>(static_cast<uint32_t>(c.elapsedSeconds) + static_cast<uint32_t>(interval));
  s.serviceKeyEvents();
}

}  // namespace

std::string formatElapsed(int32_t seconds) {
  const int64_t e = seconds;
  // Floor division, so that a negative count keeps minutes and seconds in 0 to 59.
  int64_t hours = e / 3600 - (e % 3600 < 0 ? 1 : 0);
  int64_t rest = e - 3600 * hours;
  int64_t minutes = rest / 60;
  int64_t secs = rest - 60 * minutes;
  auto part = [](int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
  return part(hours) + ":" + part(minutes) + ":" + part(secs);
}

void runSampling(Run& run) {
  ChartState& c = run.chart;
  c.clockReading = roundedReading(run.services.timeOfDay());
  run.services.serviceKeyEvents();
  c.elapsedSeconds = 0;
  run.services.serviceKeyEvents();
  for (;;) {
    for (int column = 1; column <= sweepColumns; ++column) {
      c.sweepColumn = static_cast<float>(column);
      takeSet(run);
    }
  }
}

}  // namespace veltor
