#pragma once
// The parallel port of this machine, through the backend that choosePortBackend gives the port at
// the address of the first access. When there is none, the first access throws FatalError naming
// the device, the cause and the fix.
#include <memory>

#include "platform/port/PortAccess.h"
#include "platform/port/PpdevPort.h"

namespace veltor {

std::unique_ptr<PortAccess> makeHardwarePort();
// The same with the kernel's views at `paths`.
std::unique_ptr<PortAccess> makeHardwarePort(const PortPaths& paths);

}  // namespace veltor
