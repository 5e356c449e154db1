#pragma once
// The chart: its screen, the sampling cycle, the trace, the readouts and the data file.
#include <cstdint>
#include <string>
#include <string_view>

#include "run/Run.h"

namespace veltor {

// Chart screen: graphics mode, world window, frame, labels and channel styles.
void drawChart(Run& run);

// Sampling cycle: resets the schedule, then takes one set per interval without end.
[[noreturn]] void runSampling(Run& run);
// Elapsed-time text: HH:MM:SS, more hour digits from 100 hours on.
std::string formatElapsed(int32_t seconds);

// Trace: erases the channel's point of one sweep ago in column X and draws the new one.
void plotChannelPoint(Run& run, int16_t channel, float X);

// Readouts and data file.
void computeMillivolts(Run& run, int16_t channel);
std::string formatMillivolts(float value);
void printReadout(Run& run, int16_t channel);
void writeRecordStart(Run& run, std::string_view text);
void writeRecordValue(Run& run, int16_t channel);
void writeRecordEnd(Run& run);

}  // namespace veltor
