// Placeholder until this routine lands.
#include "chart/Chart.h"
#include "platform/Unwind.h"

namespace veltor {
void computeMillivolts(Run&, int16_t) {}
std::string formatMillivolts(float) { return {}; }
void printReadout(Run&, int16_t) {}
void writeRecordStart(Run&, std::string_view) {}
void writeRecordValue(Run&, int16_t) {}
void writeRecordEnd(Run&) {}
}  // namespace veltor
