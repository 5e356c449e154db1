/*
 * Drives a parallel port through the kernel's ppdev device. Port bases read from procfs are
 * matched against the address a program uses, which gives either a device path or a text saying
 * why there is none. A PpdevPort built on that path claims the device once, and from then on each
 * byte is one ioctl picked by the address's offset from the base. Failures while opening are
 * thrown as PpdevError, later ones as FatalError. While the port is held, its descriptor is also
 * registered with lastResort.
 */
#include "platform/port/PpdevPort.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/port/HexText.h"
#include "platform/port/LptBase.h"
#include "platform/LastResort.h"
#include "platform/Unwind.h"

namespace veltor {

namespace {

constexpr int ppdevPorts = 16;    // ppdev serves parport0 to parport15
constexpr int32_t registers = 3;  // data, status, control

// The last resort's way to the lines: one ioctl, async-signal-safe.
void zeroLines(int fd) {
  unsigned char zero = 0;
  ::ioctl(fd, PPWDATA, &zero);
}

// Base 0x378 holds 0x378, 0x379 and 0x37A; 0x37B is outside.
bool holds(int32_t base, int32_t address) { return address >= base && address < base + registers; }

}  // namespace

std::optional<std::string> readKernelFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char block[4096];
  // Procfs files report a size of 0, so the text is read until read returns 0. An error part way
  // drops what was already read.
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    // A signal that arrives before any byte is no failure; the same block is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

std::vector<KernelPort> kernelPorts(const std::string& procRoot) {
  std::vector<KernelPort> ports;
  for (int n = 0; n < ppdevPorts; ++n) {
    std::optional<std::string> text =
        readKernelFile(procRoot + "/sys/dev/parport/parport" + std::to_string(n) + "/base-addr");
    // Numbers may have gaps: a missing parport0 does not end the search.
    if (!text) continue;
    // "888\t0": the base of the standard registers, then that of the extended ones.
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an older error would otherwise
    // reject a good base.
    errno = 0;
    long base = std::strtol(text->c_str(), &end, 10);
    // Text without digits, an overflow, 0 and values above 0xFFFF are all passed over, which also
    // makes the narrowing to int32_t lossless.
    if (end == text->c_str() || errno != 0 || base <= 0 || base > 0xFFFF) continue;
    ports.push_back({n, static_cast<int32_t>(base)});
  }
  return ports;
}

PpdevChoice choosePpdevDevice(const std::vector<KernelPort>& ports, int32_t address, const std::string& devRoot) {
  PpdevChoice choice;
  int lptIndex = -1;  // LPT1 0, LPT2 1
  for (size_t i = 0; i < std::size(lptBases); ++i) {
    if (holds(lptBases[i], address)) lptIndex = static_cast<int>(i);
  }
  // For the messages, 0x379 becomes 0x378; an address in neither LPT range stands for itself until
  // a kernel port claims it below.
  choice.requestedBase = lptIndex >= 0 ? lptBases[lptIndex] : address;
  for (const KernelPort& port : ports) {
    if (holds(port.base, address)) {
      choice.port = port;
      choice.requestedBase = port.base;
    }
  }
  // The LPT order is used only when no kernel port sits at a standard base. With ports at 0xD000
  // and 0xD100, address 0x278 has index 1 and gets the second. With a port at 0x378, address 0x278
  // gets none, as counting would then pick a port the user did not name.
  bool legacy = false;
  for (const KernelPort& port : ports) legacy = legacy || std::ranges::count(lptBases, port.base) > 0;
  if (!choice.port && !legacy && lptIndex >= 0 && static_cast<size_t>(lptIndex) < ports.size())
    choice.port = ports[static_cast<size_t>(lptIndex)];
  if (choice.port) {
    choice.device = devRoot + "/parport" + std::to_string(choice.port->number);
    return choice;
  }

  const std::string at = "no parallel port at " + hexText(choice.requestedBase) + ": ";
  if (ports.empty()) {
    choice.failure =
        at +
        "the kernel knows none; load the modules parport_pc and ppdev (sudo modprobe parport_pc ppdev); with no port "
        "on this machine, veltor-sim runs the logger on a simulated board";
  } else {
    std::string known;
    for (const KernelPort& port : ports)
      known += (known.empty() ? "" : ", ") + ("parport" + std::to_string(port.number)) + " at " + hexText(port.base);
    choice.failure =
        at + "the kernel knows " + known + "; choose the LPT port that is there, or enable the port in the BIOS set-up";
  }
  return choice;
}

bool ppdevPortInUse(const std::string& operation, int error) {
  // A claim is refused with ENXIO when another driver (the printer driver, as a rule) holds the port.
  return error == EBUSY || (operation == "PPCLAIM" && error == ENXIO);
}

std::string ppdevFailure(const std::string& device, const std::string& operation, int error) {
  // Asked before the switch, because ENXIO from PPCLAIM means a holder, while ENXIO from any other
  // operation means missing hardware.
  if (ppdevPortInUse(operation, error)) {
    return device +
           ": the port is in use; unload the printer driver (sudo modprobe -r lp) or end the program that holds " +
           device;
  }
  switch (error) {
    case ENOENT: return device + ": no such device; load the module ppdev (sudo modprobe ppdev)";
    case EACCES:
    case EPERM:
      return device + ": permission denied; add the user to group lp (sudo usermod -aG lp $USER, then log in again)";
    case ENXIO:
    case ENODEV: return device + ": no port behind the device; load the module parport_pc (sudo modprobe parport_pc)";
    case ENOTTY:
    case EINVAL:
      return device + ": " + operation + " failed (" + std::strerror(error) + "): " + device +
             " is not a parallel port device";
    default: return device + ": " + operation + " failed: " + std::strerror(error);
  }
}

PpdevPort::PpdevPort(const std::string& device, int32_t base) : device_(device), base_(base) {
  fd_ = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    // Saved at once, since building the message may change errno.
    const int error = errno;
    throw PpdevError{ppdevFailure(device, "open", error), error == ENOENT || error == ENXIO || error == ENODEV,
                     ppdevPortInUse("open", error)};
  }
  // Exclusive first: no other driver may share the port between two of our writes.
  auto step = [&](unsigned long request, void* argument, const char* name) {
    if (::ioctl(fd_, request, argument) == 0) return;
    // A constructor that throws gets no destructor call, so the claim and the descriptor are given
    // back here. The error is saved first because those calls may overwrite errno.
    const int error = errno;
    if (claimed_) ::ioctl(fd_, PPRELEASE);
    ::close(fd_);
    fd_ = -1;
    throw PpdevError{ppdevFailure(device, name, error), false, ppdevPortInUse(name, error)};
  };
  step(PPEXCL, nullptr, "PPEXCL");
  // PPEXCL only sets a flag; the claim is what puts it into effect, so a conflict with another
  // driver shows up here.
  step(PPCLAIM, nullptr, "PPCLAIM");
  claimed_ = true;
  // The data lines are outputs: a port left in reverse by another program would not drive them.
  int forward = 0;
  step(PPDATADIR, &forward, "PPDATADIR");
  // Registered last, so a step that fails above leaves nothing to unregister.
  lastResort::guardPort(zeroLines, fd_);
}

PpdevPort::~PpdevPort() {
  if (fd_ < 0) return;
  // Must come before the close: the descriptor's number could then be reused, and zeroLines would
  // act on another file.
  lastResort::releasePort();
  if (claimed_) ::ioctl(fd_, PPRELEASE);
  ::close(fd_);
}

void PpdevPort::control(unsigned long request, void* argument, const char* name) {
  if (::ioctl(fd_, request, argument) != 0) throw FatalError(ppdevFailure(device_, name, errno), exitStatus::hostError);
}

void PpdevPort::portWrite(int32_t address, uint8_t byte) {
  unsigned char value = byte;
  switch (address - base_) {
    case 0: control(PPWDATA, &value, "PPWDATA"); return;
    case 2: control(PPWCONTROL, &value, "PPWCONTROL"); return;
    // The status register at base + 1 ends here too, as it has no write case.
    default: throw FatalError(device_ + ": no register to write at " + hexText(address), exitStatus::hostError);
  }
}

uint8_t PpdevPort::portRead(int32_t address) {
  unsigned char value = 0;
  switch (address - base_) {
    case 0: control(PPRDATA, &value, "PPRDATA"); break;
    case 1: control(PPRSTATUS, &value, "PPRSTATUS"); break;  // the raw register, no bit inverted
    case 2: control(PPRCONTROL, &value, "PPRCONTROL"); break;
    default: throw FatalError(device_ + ": no register to read at " + hexText(address), exitStatus::hostError);
  }
  return value;
}

}  // namespace veltor
