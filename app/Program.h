#pragma once
#include <memory>
#include <vector>

#include "platform/Host.h"
#include "run/SetSink.h"

namespace veltor {

// One whole program run on `host`: the logger, its sets also handed to `sinks`, then the host
// given back; returns the exit status.
int runProgram(Host& host, std::vector<std::unique_ptr<SetSink>> sinks = {});

}  // namespace veltor
