#pragma once
// The parallel port of this machine: the kernel's ppdev device for the port at the base address
// of the first access, else direct port I/O where the process may and the kernel lists a port
// there. When neither can be had, the first access throws FatalError naming the device, the
// cause and the fix.
#include <memory>

#include "platform/port/PortAccess.h"

namespace veltor {

std::unique_ptr<PortAccess> makeHardwarePort();

}  // namespace veltor
