// Placeholder until this routine lands.
#include "chart/Chart.h"
#include "platform/Unwind.h"

namespace veltor {
void runSampling(Run&) { throw FatalError("the sampling cycle is not built yet", exitStatus::hostError); }
std::string formatElapsed(int32_t) { return {}; }
}  // namespace veltor
