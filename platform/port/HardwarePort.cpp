#include "platform/port/HardwarePort.h"

#include <memory>
#include <string>

#include "platform/port/DirectPort.h"
#include "platform/port/PpdevPort.h"
#include "platform/Unwind.h"

namespace veltor {

namespace {

// Opens its backend at the first access, for the port whose registers hold that address:
// ppdev where the device can be had, else direct port I/O where the kernel lists the port and
// the process may. Without either, that access and every later one is a FatalError.
class HardwarePort : public PortAccess {
 public:
  explicit HardwarePort(PortPaths paths) : paths_(std::move(paths)) {}

  void portWrite(int32_t address, uint8_t byte) override { backend(address).portWrite(address + shift_, byte); }
  uint8_t portRead(int32_t address) override { return backend(address).portRead(address + shift_); }

 private:
  PortAccess& backend(int32_t address) {
    if (!backend_) [[unlikely]]
      open(address);
    return *backend_;
  }
  void open(int32_t address);

  PortPaths paths_;
  std::unique_ptr<PortAccess> backend_;
  int32_t shift_ = 0;    // from the address the program uses to the port's own (cards off 0x378)
  std::string failure_;  // why there is no port, once known
};

void HardwarePort::open(int32_t address) {
  if (!failure_.empty()) throw FatalError(failure_, exitStatus::hostError);
  const PpdevChoice choice = choosePpdevDevice(kernelPorts(paths_.proc), address, paths_.dev);
  std::string failure = choice.failure;
  int32_t base = choice.requestedBase;
  bool refusedByPpdev = false;
  if (choice.port) {
    base = choice.port->base;
    try {
      backend_ = std::make_unique<PpdevPort>(choice.device, base);
      shift_ = base - choice.requestedBase;
      return;
    } catch (const PpdevError& e) {
      failure = e.message;
      refusedByPpdev = !e.noDevice;
    }
  }
  // Direct I/O stands in only where ppdev is missing: a port that ppdev refused to claim is held
  // by another driver, and driving it behind that driver's back is what the claim prevents.
  if (paths_.directIo && !refusedByPpdev && listedParallelPort(paths_.proc, base)) {
    try {
      backend_ = std::make_unique<DirectPort>(base);
      shift_ = base - choice.requestedBase;
      return;
    } catch (const DirectPortError&) {
      // The ppdev failure names the fix that needs no root; it is the one to report.
    }
  }
  failure_ = failure;
  throw FatalError(failure_, exitStatus::hostError);
}

}  // namespace

std::unique_ptr<PortAccess> makeHardwarePort(const PortPaths& paths) { return std::make_unique<HardwarePort>(paths); }

std::unique_ptr<PortAccess> makeHardwarePort() { return makeHardwarePort(PortPaths{}); }

}  // namespace veltor
