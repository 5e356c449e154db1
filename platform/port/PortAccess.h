#pragma once
// Byte access to the parallel port's registers, by I/O port number. Backends: the kernel's ppdev
// device, direct port I/O, and the simulated board.
#include <cstdint>

namespace veltor {

class PortAccess {
 public:
  virtual ~PortAccess() = default;
  // Sets the eight output lines of the register at `address`; they hold until the next write.
  virtual void portWrite(int32_t address, uint8_t byte) = 0;
  // The current level of the input lines at `address`: no latching, no caching.
  virtual uint8_t portRead(int32_t address) = 0;
};

}  // namespace veltor
