#pragma once
// The one rule for reaching the parallel port, kept for the logger and the set-up check alike:
// the kernel's ppdev device first; direct port I/O only where ppdev is missing, never on a port
// that ppdev refused (another driver holds it, and the claim is what keeps us off), and only
// where the kernel lists a parallel port at the base, and under the port's lock (PortLock), which
// also keeps ppdev off a port that another process drives directly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/port/DirectPort.h"
#include "platform/port/PortAccess.h"
#include "platform/port/PpdevPort.h"

namespace veltor {

// What became of direct port I/O, and why.
enum class DirectIo {
  notNeeded,     // ppdev serves the port
  ppdevRefused,  // ppdev is there and refused the port: its fix is the one
  notListed,     // PROC/ioports lists no parallel port at the base (or hides the addresses)
  turnedOff,     // the paths forbid it
  refused,       // tried, and the kernel would not grant it
  locked,        // another process drives the port this way: nothing is touched
  serves,        // the port is reached this way
};

struct PortBackendChoice {
  PpdevChoice ppdev;                           // the device for the address, or why there is none
  bool noPortOnMachine = false;                // the kernel lists no port, and no module would find one
  std::optional<PpdevError> ppdevError;        // why that device could not be opened and claimed
  DirectIo directIo = DirectIo::notNeeded;     // whether direct port I/O stands in
  std::optional<DirectPortError> directError;  // why it was refused
  pid_t lockHolder = 0;                        // the process that drives the port by direct port I/O
  int32_t base = 0;                            // the port's own base address
  int32_t shift = 0;                           // from the address the program uses to the port's own
  std::unique_ptr<PortAccess> port;            // the backend, open; empty when neither serves
  std::string failure;                         // without a backend: what failed, why and the fix
};

// Opens the backend for the port whose registers hold `address`, with the kernel's views at `paths`.
PortBackendChoice choosePortBackend(const PortPaths& paths, int32_t address);

}  // namespace veltor
