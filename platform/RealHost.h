#pragma once
// The host of a real run: the terminal the program starts in, an SDL window for the graphics
// screen (or none), the local clock, ordinary files, and the port it is given (hardware or
// simulated).
#include <memory>
#include <optional>
#include <string>

#include "platform/Host.h"
#include "platform/LoggerFiles.h"
#include "platform/screen/Window.h"

namespace veltor {

// What a real host is made with beyond its port.
struct HostSetup {
  // The chart window; none for a run without one (the chart is kept all the same, unseen).
  std::optional<WindowSetup> window = WindowSetup{};
  bool restartOnSignal = false;  // SIGUSR1 presses F2
  // The run's files, where the program opened some before the host (a trace); else the host's own.
  LoggerFiles* files = nullptr;
};

// Fails with a message on stderr and exit status 2 (FatalError) when a window is asked for and
// there is no display.
std::unique_ptr<Host> makeRealHost(PortAccess& port, HostSetup setup = {});

}  // namespace veltor
