#pragma once
// What the chart keeps: channel styles, the trace memory, the sweep and the schedule.
#include <array>
#include <cstdint>
#include <string>

namespace veltor {

inline constexpr int sweepColumns = 469;  // chart columns, one per set

struct ChannelStyleEntry {
  int16_t colour = 0;      // trace and readout colour, a palette index
  int16_t readoutRow = 0;  // text row of the readout; the overrange note is the row below
};

struct ChartState {
  std::array<ChannelStyleEntry, 5> channelStyle{};  // by channel 1 to 4; entry 0 unused
  // World y of the point last drawn, by channel 0 to 4 and column 0 to 470; all 0 at the start,
  // kept across restarts.
  std::array<std::array<float, sweepColumns + 2>, 5> plotMemory{};
  float sweepColumn = 1;             // chart column of the current set, 1 to 469
  int32_t elapsedSeconds = 0;        // counts intervals since the chart start
  std::string elapsedText;           // HH:MM:SS of the current set
  int32_t clockReading = 0;          // last time of day in whole seconds, 0 to 86400
  int64_t nextSetTime = 0;           // time of day the next set is due
  bool restingLineReported = false;  // the resting-data-line warning was given (once a run)
};

}  // namespace veltor
