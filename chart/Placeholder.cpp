// Placeholder until the chart routines land.
#include "chart/Chart.h"
#include "platform/Unwind.h"

namespace veltor {
void drawChart(Run&) {}
// Throws where the other stubs return, so a run stops with a host error instead of carrying on
// without taking any sets.
void runSampling(Run&) { throw FatalError("the sampling cycle is not built yet", exitStatus::hostError); }
// An empty text for every count.
std::string formatElapsed(int32_t) { return {}; }
void plotChannelPoint(Run&, int16_t, float) {}
void computeMillivolts(Run&, int16_t) {}
std::string formatMillivolts(float) { return {}; }
void printReadout(Run&, int16_t) {}
void writeRecordStart(Run&, std::string_view) {}
void writeRecordValue(Run&, int16_t) {}
void writeRecordEnd(Run&) {}
}  // namespace veltor
