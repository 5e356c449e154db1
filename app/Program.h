#pragma once
#include <memory>
#include <vector>

#include "app/RunOptions.h"
#include "platform/Host.h"
#include "run/SetSink.h"

namespace veltor {

// One whole program run on `host` with `options`: the logger, its sets also handed to `sinks` (and
// to the service manager where one listens), then the host given back; returns the exit status.
int runProgram(Host& host, std::vector<std::unique_ptr<SetSink>> sinks = {}, const RunOptions& options = {});

}  // namespace veltor
