#include "platform/port/HardwarePort.h"

#include <memory>
#include <string>

#include "platform/port/PortBackend.h"
#include "platform/Unwind.h"

namespace veltor {

namespace {

// Opens its backend (choosePortBackend) at the first access, for the port whose registers hold
// that address. Without one, that access and every later one is a FatalError.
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
  PortBackendChoice choice = choosePortBackend(paths_, address);
  if (!choice.port) {
    failure_ = choice.failure;
    throw FatalError(failure_, exitStatus::hostError);
  }
  backend_ = std::move(choice.port);
  shift_ = choice.shift;
}

}  // namespace

std::unique_ptr<PortAccess> makeHardwarePort(const PortPaths& paths) { return std::make_unique<HardwarePort>(paths); }

std::unique_ptr<PortAccess> makeHardwarePort() { return makeHardwarePort(PortPaths{}); }

}  // namespace veltor
