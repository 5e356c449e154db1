#include "platform/port/PortBackend.h"

namespace veltor {

PortBackendChoice choosePortBackend(const PortPaths& paths, int32_t address) {
  PortBackendChoice choice;
  choice.ppdev = choosePpdevDevice(kernelPorts(paths.proc), address, paths.dev);
  choice.base = choice.ppdev.port ? choice.ppdev.port->base : choice.ppdev.requestedBase;
  choice.shift = choice.base - choice.ppdev.requestedBase;
  choice.failure = choice.ppdev.failure;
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
      choice.port = std::make_unique<DirectPort>(choice.base);
      choice.directIo = DirectIo::serves;
      choice.failure.clear();
    } catch (const DirectPortError& e) {
      // The ppdev failure names the fix that needs no root; it stays the one to report.
      choice.directIo = DirectIo::refused;
      choice.directError = e;
    }
  }
  return choice;
}

}  // namespace veltor
