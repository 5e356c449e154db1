#include "platform/port/PortBackend.h"

#include "platform/port/PortSetup.h"

namespace veltor {

PortBackendChoice choosePortBackend(const PortPaths& paths, int32_t address) {
  PortBackendChoice choice;
  const std::vector<KernelPort> ports = kernelPorts(paths.proc);
  choice.ppdev = choosePpdevDevice(ports, address, paths.dev);
  // Loading the modules is the fix only where there are modules to load.
  choice.noPortOnMachine = ports.empty() && noPortCause(paths) == NoPortCause::noPortOnMachine;
  if (choice.noPortOnMachine) choice.ppdev.failure = noPortOnMachineMessage(paths);
  choice.base = choice.ppdev.port ? choice.ppdev.port->base : choice.ppdev.requestedBase;
  choice.shift = choice.base - choice.ppdev.requestedBase;
  choice.failure = choice.ppdev.failure;
  // Driven directly by another process: neither way may touch it, not even to claim it.
  if (const pid_t holder = portLockHolder(paths.lock, choice.base); holder != 0) {
    choice.directIo = DirectIo::locked;
    choice.lockHolder = holder;
    choice.failure = portInUse(choice.base, holder);
    return choice;
  }
  if (choice.ppdev.port) {
    try {
      choice.port = std::make_unique<PpdevPort>(choice.ppdev.device, choice.base);
      choice.failure.clear();
      return choice;
    } catch (const PpdevError& e) {
      choice.ppdevError = e;
      choice.failure = e.message;
    }
  }
  if (choice.ppdevError && !choice.ppdevError->noDevice) {
    choice.directIo = DirectIo::ppdevRefused;
  } else if (!listedParallelPort(paths.proc, choice.base)) {
    choice.directIo = DirectIo::notListed;
  } else if (!paths.directIo) {
    choice.directIo = DirectIo::turnedOff;
  } else {
    try {
      auto lock = std::make_unique<PortLock>(paths.lock, choice.base);
      choice.port = std::make_unique<DirectPort>(choice.base, std::move(lock));
      choice.directIo = DirectIo::serves;
      choice.failure.clear();
    } catch (const PortLockError& e) {
      if (e.holder != 0) {
        choice.directIo = DirectIo::locked;
        choice.lockHolder = e.holder;
        choice.failure = e.message;
      } else {
        choice.directIo = DirectIo::refused;
        choice.directError = DirectPortError{e.message};
      }
    } catch (const DirectPortError& e) {
      // The ppdev failure names the fix that needs no root; it stays the one to report.
      choice.directIo = DirectIo::refused;
      choice.directError = e;
    }
  }
  return choice;
}

}  // namespace veltor
