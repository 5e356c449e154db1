#pragma once
#include "platform/Host.h"

namespace veltor {

// One whole program run on `host`: the logger, then the host given back; returns the exit status.
int runProgram(Host& host);

}  // namespace veltor
