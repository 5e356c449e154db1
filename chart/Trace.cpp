// Placeholder until this routine lands.
#include "chart/Chart.h"
#include "platform/Unwind.h"

namespace veltor {
void plotChannelPoint(Run&, int16_t, float) {}
}  // namespace veltor
