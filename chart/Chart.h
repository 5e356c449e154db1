#pragma once
// The chart: its screen, the sampling cycle, the trace, the readouts and the data file.
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/Colours.h"
#include "run/Run.h"

namespace veltor {

// Chart screen: graphics mode, world window, frame, labels and channel styles.
void drawChart(Run& run);

// Sampling cycle: resets the schedule, then takes one set per interval without end.
[[noreturn]] void runSampling(Run& run);
// Elapsed-time text: HH:MM:SS, more hour digits from 100 hours on.
std::string formatElapsed(int32_t seconds);

// A channel's value, from its readings alone: millivolts (with the scale of the RunSettings),
// the soft-overrange note, and the plot value of the trace.
float computeMillivolts(int32_t inputReading, int32_t zeroReading, int32_t scale);
bool isSoftOverrange(int32_t inputReading);
ChannelValue channelValue(int16_t channel, int32_t inputReading, int32_t zeroReading, int32_t scale);
int32_t plotValue(int32_t inputReading, int32_t zeroReading);

// Trace: erases the channel's point of one sweep ago in column X and draws the new one.
void plotChannelPoint(Run& run, const ChannelValue& value, float X);

// Readouts and data file.
std::string formatMillivolts(float value);
// A value's piece of the record: a blank, then the value in the picture "+###.##".
std::string recordValueText(float millivolts);
void printReadout(Run& run, const ChannelValue& value);
void writeRecordStart(Run& run, std::string_view text);
void writeRecordValue(Run& run, const ChannelValue& value);
void writeRecordEnd(Run& run);

// The terminal's status line of a set: elapsed time, the time of day of its pulse, readouts, data
// file, keys.
std::string statusLineText(const SetValues& set, const RunSettings& settings);

}  // namespace veltor
