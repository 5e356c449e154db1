#pragma once
// The host of a real run: the terminal the program starts in, an SDL window for the graphics
// screen, the local clock, ordinary files, and the port it is given (hardware or simulated).
#include <memory>
#include <string>

#include "platform/Host.h"
#include "platform/screen/Window.h"

namespace veltor {

// Fails with a message on stderr and exit status 2 (FatalError) when there is no display.
std::unique_ptr<Host> makeRealHost(PortAccess& port, WindowSetup window = {});

}  // namespace veltor
