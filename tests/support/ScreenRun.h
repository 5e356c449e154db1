#pragma once
// A run on the scripted host and a recording port, for tests that call the chart routines
// directly and look at the picture they leave.
#include <cstdint>

#include "run/Run.h"
#include "support/RecordingPort.h"
#include "support/ScriptedHost.h"

namespace veltor::testing {

struct ScreenRun {
  RecordingPort port;
  ScriptedHost host{port};
  Run run{host};

  const Framebuffer& picture() { return run.services.screen().framebuffer(); }
  int at(long column, long row) { return picture().at(static_cast<int>(column), static_cast<int>(row)); }
  uint64_t eventPoints() { return run.services.keys().eventPoints(); }
};

}  // namespace veltor::testing
