#pragma once
// The parallel port of this machine, through the backend that choosePortBackend gives the port at
// the address of the first access. When there is none, the first access throws FatalError naming
// the device, the cause and the fix.
#include <functional>
#include <memory>

#include "platform/port/PortAccess.h"
#include "platform/port/PpdevPort.h"

namespace veltor {

// `opened` runs once the backend is open, before the first access goes to it (the logger gives up
// root there).
std::unique_ptr<PortAccess> makeHardwarePort(std::function<void()> opened = {});
// The same with the kernel's views at `paths`.
std::unique_ptr<PortAccess> makeHardwarePort(const PortPaths& paths, std::function<void()> opened = {});

}  // namespace veltor
