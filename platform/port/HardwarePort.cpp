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
  HardwarePort(PortPaths paths, std::function<void()> opened) : paths_(std::move(paths)), opened_(std::move(opened)) {}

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
  std::function<void()> opened_;  // run once the backend is open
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
  shift_ = choice.shift;
  if (opened_) {
    // Before the backend serves an access: a failure here leaves the port untouched, for good.
    try {
      opened_();
    } catch (const FatalError& e) {
      failure_ = e.what();
      throw;
    }
    opened_ = nullptr;
  }
  backend_ = std::move(choice.port);
}

}  // namespace

std::unique_ptr<PortAccess> makeHardwarePort(const PortPaths& paths, std::function<void()> opened) {
  return std::make_unique<HardwarePort>(paths, std::move(opened));
}

std::unique_ptr<PortAccess> makeHardwarePort(std::function<void()> opened) {
  return makeHardwarePort(PortPaths{}, std::move(opened));
}

}  // namespace veltor
