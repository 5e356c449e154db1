#pragma once
// The parallel port through the kernel's ppdev driver (/dev/parportN), and how a port address is
// found among the ports the kernel knows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/port/PortAccess.h"

namespace veltor {

// Where the kernel's views are; tests point them at a fake tree.
struct PortPaths {
  std::string proc = "/proc";
  std::string dev = "/dev";
  bool directIo = true;  // direct port I/O may be tried (tests turn it off: it would reach real ports)
  std::string sys = "/sys";
  std::string lock = "/run/lock";        // where the lock of a port driven by direct port I/O is
  std::string modules = "/lib/modules";  // the modules of each kernel release, to be loaded
};

// A parallel port the kernel has registered.
struct KernelPort {
  int number = 0;    // N of parportN
  int32_t base = 0;  // the first number of base-addr
};

// The whole of a small kernel file, read with plain open and read calls; nothing when it cannot
// be read.
std::optional<std::string> readKernelFile(const std::string& path);

// The ports listed under PROC/sys/dev/parport, lowest number first. Read with plain open and read
// calls, parportN one by one (ppdev serves parport0 to parport15), so that the ppdev stand-in of
// the tests can answer them.
std::vector<KernelPort> kernelPorts(const std::string& procRoot);

// The device for the port whose registers hold `address`, or why there is none.
struct PpdevChoice {
  std::optional<KernelPort> port;
  int32_t requestedBase = 0;  // the base the program addresses: 0x378, 0x278 or the port's own
  std::string device;         // DEV/parportN
  std::string failure;        // when there is no port: cause and fix
};
// A port whose base is within 2 below `address` is that port. Where the kernel has no port at
// 0x378 or 0x278 at all (cards on PCI Express sit elsewhere), LPT1 (0x378) is the first port it
// knows and LPT2 (0x278) the second.
PpdevChoice choosePpdevDevice(const std::vector<KernelPort>& ports, int32_t address, const std::string& devRoot);

// What failed, why and what to do, for an `operation` ("open", "PPCLAIM", ...) on `device` that
// failed with `error` (an errno value).
std::string ppdevFailure(const std::string& device, const std::string& operation, int error);
// Whether that failure means another driver or program holds the port.
bool ppdevPortInUse(const std::string& operation, int error);

// The port behind an open, exclusively claimed ppdev device.
class PpdevPort : public PortAccess {
 public:
  // Opens and claims `device` for the port at `base`; throws PpdevError with ppdevFailure's text.
  PpdevPort(const std::string& device, int32_t base);
  ~PpdevPort() override;  // releases the port and closes the device
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  // base: data register, base + 1: status, base + 2: control. A failed ioctl is a FatalError.
  void portWrite(int32_t address, uint8_t byte) override;
  uint8_t portRead(int32_t address) override;

 private:
  void control(unsigned long request, void* argument, const char* name);

  std::string device_;
  int32_t base_;
  int fd_ = -1;
  bool claimed_ = false;
};

struct PpdevError {
  std::string message;
  bool noDevice = false;  // ppdev itself is not there (no node, no module): another path may serve
  bool inUse = false;     // another driver or program holds the port
};

}  // namespace veltor
