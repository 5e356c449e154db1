#pragma once
// A set as a value, and the one small interface through which it reaches whatever keeps or shows
// it: the trace, the readouts and the data file on the chart, and beside it the status line, the
// time journal, the exports. Adding a sink touches no other one.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace veltor {

using WallClock = std::chrono::system_clock::time_point;

// One channel of a set.
struct ChannelValue {
  int16_t channel = 0;         // 1 to 4
  int32_t inputReading = 0;    // RawReading of the channel's input conversion
  int32_t zeroReading = 0;     // RawReading of the set's zero conversion
  float millivolts = 0;        // as the readout and the data file show it
  bool softOverrange = false;  // the readout says SOFT OVERRANGE
};

// One whole set, as taken.
struct SetValues {
  int32_t elapsedSeconds = 0;  // the count of intervals since the chart start
  std::string elapsedText;     // HH:MM:SS as shown and logged
  float sweepColumn = 1;       // the chart column it is plotted in, 1 to 469
  WallClock pulseTime;         // the wall clock right after the set's strobe pulse
  int16_t channelCount = 0;
  // Entries 0 to channelCount - 1: channels 1 to channelCount; those not yet taken are zero.
  std::array<ChannelValue, 4> channels{};
  uint64_t records = 0;  // records in the data file with this one; 0 when not logging, or not yet ended
};

// A chart start: the first one and every F2. The data file, when logging, is new and empty.
struct ChartStart {
  WallClock clock;  // the wall clock at the start
  bool logging = false;
  std::string fileName;  // the data file, when logging
  int16_t channelCount = 0;
  int32_t intervalSeconds = 0;
  int32_t portBase = 0;  // the port answered in the dialogue (0x378 or 0x278)
};

enum class RunEnd {
  ended,               // F1, a terminate request, the disk report or end of input
  boardNotResponding,  // a conversion never completed
};

// A sink never throws into the run and never waits on anything slow: a failure of its own it
// reports once and carries on, so that no sink can cost a record. (The chart's own sinks are the
// design's steps: they draw, write the file and have their event points.)
class SetSink {
 public:
  virtual ~SetSink() = default;
  // The data file `fileName` was created or emptied (at the dialogue and at every F2); `ordinary`
  // is false for a device such as /dev/null.
  virtual void dataFileCreated(const std::string& /*fileName*/, bool /*ordinary*/) {}
  // Before a chart start's zero conversion, which may find the board not responding: the run's
  // settings are known, `clock` is not read for it.
  virtual void chartStarting(const ChartStart&) {}
  virtual void chartStarted(const ChartStart&) {}
  // Right after the set's strobe pulse: the set's time stamp is known, no channel yet.
  virtual void setStarted(const SetValues&) {}
  // One channel, right after its input conversions; channels in ascending order. `set` holds the
  // channels before it.
  virtual void channelTaken(const SetValues& /*set*/, const ChannelValue&) {}
  // After the set's record is written, before the wait for the next set.
  virtual void setTaken(const SetValues&) {}
  // Between two clock readings of that wait, beside the design's steps: the wait means to sleep
  // `sleep`; a sink that must be called again sooner shortens it.
  virtual void waiting(std::chrono::nanoseconds& /*sleep*/) {}
  // The program is about to end; the last chance to say so.
  virtual void runEnding(RunEnd) {}
};

}  // namespace veltor
