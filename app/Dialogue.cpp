// Placeholder until the set-up dialogue lands.
#include "app/Dialogue.h"

#include "platform/Unwind.h"

namespace veltor {
void runSetupDialogue(Run&) { throw FatalError("the set-up dialogue is not built yet", exitStatus::hostError); }
}  // namespace veltor
