#pragma once
// veltor --check: the machine's set-up for LPT1 or LPT2, step by step, without a run. Each step
// writes one line with its verdict (ok, warn, FAIL, skip) and, for a failure, the fix.
#include <cstdio>

#include "platform/port/PpdevPort.h"

namespace veltor {

// `lpt` is 1 or 2. Returns the exit status: ok when the board answered, boardNotResponding when
// the port could be had but the board did not answer, hostError when the port could not be had.
int runSetupCheck(int lpt, const PortPaths& paths, std::FILE* out);

}  // namespace veltor
