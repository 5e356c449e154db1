// Placeholder until this routine lands.
#include "chart/Chart.h"
#include "platform/Unwind.h"

namespace veltor {
void drawChart(Run&) {}
}  // namespace veltor
