#pragma once
#include "run/Run.h"

namespace veltor {

// The set-up dialogue: fills the RunSettings and ends in terminateRun or startChart.
[[noreturn]] void runSetupDialogue(Run& run);

}  // namespace veltor
