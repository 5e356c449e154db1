// LD_PRELOAD stand-in for /dev/parport0 and the kernel's listing of it. It takes over open,
// ioctl, close, stat and faccessat for those paths only and passes everything else to the C
// library.
//
// Environment:
//   VELTOR_PRELOAD_BASE        base-addr of parport0, decimal (default 888, that is 0x378); none:
//                              the kernel lists no port at all
//   VELTOR_PRELOAD_MAINS       the board's mains jumper, 50 or 60 (default 50)
//   VELTOR_PRELOAD_ZERO        what the board's reference conversion yields, in counts (default 0)
//   VELTOR_PRELOAD_BOARD       absent (nothing on the cable: every status line high) or stuck
//                              (no conversion ever completes); a working board otherwise
//   VELTOR_PRELOAD_OPEN_ERROR  EACCES, ENOENT or EBUSY: opening (or claiming) the device fails so;
//                              with EACCES the device is group lp, mode 0660, and the process may
//                              not use it
//   VELTOR_PRELOAD_MODULES     the modules /proc/modules lists (default "parport parport_pc ppdev");
//                              /proc/devices lists ppdev with them, /sys/module/* is empty
//   VELTOR_PRELOAD_LOADABLE    the modules /lib/modules/RELEASE/modules.dep lists (default
//                              "parport parport_pc ppdev")
//   VELTOR_PRELOAD_REPORT      file that gets, at the device's close, what the board saw
//   VELTOR_PRELOAD_LINES       file of one byte that holds, at every moment, the last byte written
//                              to the data register (mapped shared: it holds even when the
//                              process is killed before it closes the device)
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sim/SimulatedBoard.h"

namespace {

// What an LD_PRELOAD shim has to keep between calls: the one device it stands in for.
struct Device {
  std::atomic<int> fd{-1};                  // the descriptor handed out for /dev/parport0
  veltor::SimulatedBoard* board = nullptr;  // made at the first open, kept to the end
  bool exclusive = false;                   // PPEXCL seen
  bool claimed = false;                     // between PPCLAIM and PPRELEASE
  bool exclusiveBeforeClaim = false;
  bool released = false;  // PPRELEASE came before close
  uint64_t writes = 0;
  uint64_t reads = 0;
  unsigned char control = 0;
  volatile unsigned char* lines = nullptr;  // VELTOR_PRELOAD_LINES, mapped
};
constinit Device device;

template <class Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int32_t portBase() {
  const char* text = std::getenv("VELTOR_PRELOAD_BASE");
  return text ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : 0x378;
}

int failWith(int error) {
  errno = error;
  return -1;
}

int configuredError() {
  const char* text = std::getenv("VELTOR_PRELOAD_OPEN_ERROR");
  if (!text) return 0;
  if (std::strcmp(text, "EACCES") == 0) return EACCES;
  if (std::strcmp(text, "ENOENT") == 0) return ENOENT;
  if (std::strcmp(text, "EBUSY") == 0) return EBUSY;
  return 0;
}

// A descriptor that reads `text`.
int textFile(const std::string& text) {
  int fd = ::memfd_create("veltor-preload", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return failWith(EIO);
  }
  return fd;
}

bool startsWith(const char* path, const char* prefix) { return std::strncmp(path, prefix, std::strlen(prefix)) == 0; }

std::string moduleList() {
  const char* text = std::getenv("VELTOR_PRELOAD_MODULES");
  return text ? text : "parport parport_pc ppdev";
}

bool portListed() {
  const char* text = std::getenv("VELTOR_PRELOAD_BASE");
  return !(text && std::strcmp(text, "none") == 0);
}

// modules.dep as depmod writes it: each module's file, then those it needs.
std::string modulesDep() {
  const char* text = std::getenv("VELTOR_PRELOAD_LOADABLE");
  std::string list = std::string(text ? text : "parport parport_pc ppdev") + " ";
  std::string dep;
  for (size_t at = 0, end; (end = list.find(' ', at)) != std::string::npos; at = end + 1) {
    if (end > at) dep += "kernel/drivers/parport/" + list.substr(at, end - at) + ".ko.xz:\n";
  }
  return dep;
}

bool moduleListed(const std::string& name) {
  return (" " + moduleList() + " ").find(" " + name + " ") != std::string::npos;
}

// /proc/modules as the kernel writes it: name, size, users, dependants, state, address.
std::string procModules() {
  std::string text;
  std::string list = moduleList() + " ";
  for (size_t at = 0, end; (end = list.find(' ', at)) != std::string::npos; at = end + 1) {
    if (end > at) text += list.substr(at, end - at) + " 24576 0 - Live 0x0000000000000000\n";
  }
  return text;
}

std::string procDevices() {
  return std::string("Character devices:\n  1 mem\n  4 tty\n") + (moduleListed("ppdev") ? " 99 ppdev\n" : "") +
         "\nBlock devices:\n  7 loop\n";
}

veltor::SimulatedBoardSettings boardSettings() {
  veltor::SimulatedBoardSettings settings;
  const char* mains = std::getenv("VELTOR_PRELOAD_MAINS");
  settings.mains50Hz = !(mains && std::strcmp(mains, "60") == 0);
  if (const char* zero = std::getenv("VELTOR_PRELOAD_ZERO"))
    settings.zeroCounts = static_cast<int32_t>(std::strtol(zero, nullptr, 10));
  const char* kind = std::getenv("VELTOR_PRELOAD_BOARD");
  settings.absent = kind && std::strcmp(kind, "absent") == 0;
  settings.stuck = kind && std::strcmp(kind, "stuck") == 0;
  return settings;
}

void mapLines() {
  const char* path = std::getenv("VELTOR_PRELOAD_LINES");
  if (!path) return;
  int fd = real<int (*)(const char*, int, ...)>("open")(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::ftruncate(fd, 1) == 0) {
    void* at = ::mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at != MAP_FAILED) device.lines = static_cast<unsigned char*>(at);
  }
  real<int (*)(int)>("close")(fd);
}

// The paths stood in for; `handled` false for every other path.
int standIn(const char* path, bool& handled) {
  handled = true;
  if (std::strcmp(path, "/proc/sys/dev/parport/parport0/base-addr") == 0 && portListed())
    return textFile(std::to_string(portBase()) + "\t0\n");
  if (startsWith(path, "/proc/sys/dev/parport/")) return failWith(ENOENT);
  // No port for direct I/O either: the test never reaches a real one.
  if (std::strcmp(path, "/proc/ioports") == 0) return textFile("0000-0cf7 : PCI Bus 0000:00\n");
  if (std::strcmp(path, "/proc/modules") == 0) return textFile(procModules());
  if (std::strcmp(path, "/proc/devices") == 0) return textFile(procDevices());
  if (startsWith(path, "/sys/module/")) return failWith(ENOENT);
  if (startsWith(path, "/lib/modules/")) {
    const std::string name(path);
    if (name.ends_with("/modules.dep")) return textFile(modulesDep());
    return failWith(ENOENT);
  }
  if (std::strcmp(path, "/dev/parport0") == 0) {
    const int error = configuredError();
    if (error == EACCES || error == ENOENT) return failWith(error);
    if (device.fd.load() >= 0) return failWith(EBUSY);
    int fd = real<int (*)(const char*, int, ...)>("open")("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) return fd;
    if (!device.board) {
      device.board = new veltor::SimulatedBoard(boardSettings());
      mapLines();
    }
    device.exclusive = device.claimed = device.exclusiveBeforeClaim = device.released = false;
    device.fd.store(fd);
    return fd;
  }
  if (startsWith(path, "/dev/parport")) return failWith(ENOENT);
  handled = false;
  return -1;
}

void writeReport() {
  const char* path = std::getenv("VELTOR_PRELOAD_REPORT");
  if (!path || !device.board) return;
  char text[512];
  const int n = std::snprintf(
      text, sizeof text,
      "frames %llu\nframing-errors %llu\nwrites %llu\nreads %llu\nexclusive-before-claim %s\nreleased %s\n"
      "data-lines 0x%02x\n",
      static_cast<unsigned long long>(device.board->frameCount()),
      static_cast<unsigned long long>(device.board->framingErrors()), static_cast<unsigned long long>(device.writes),
      static_cast<unsigned long long>(device.reads), device.exclusiveBeforeClaim ? "yes" : "no",
      device.released ? "yes" : "no", device.board->dataLines());
  int fd = real<int (*)(const char*, int, ...)>("open")(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::write(fd, text, static_cast<size_t>(n)) < 0) {
    // Nothing to do: the script finds the report missing or short.
  }
  real<int (*)(int)>("close")(fd);
}

int deviceControl(unsigned long request, void* argument) {
  veltor::SimulatedBoard& board = *device.board;
  const int32_t base = portBase();
  switch (request) {
    case PPEXCL:
      if (device.claimed) return failWith(EINVAL);  // too late once claimed
      device.exclusive = true;
      return 0;
    case PPCLAIM:
      if (device.claimed) return failWith(EINVAL);
      // As the kernel does when another driver holds the port and the claim is exclusive.
      if (configuredError() == EBUSY) return failWith(ENXIO);
      device.claimed = true;
      device.exclusiveBeforeClaim = device.exclusive;
      return 0;
    case PPRELEASE:
      if (!device.claimed) return failWith(EINVAL);
      device.claimed = false;
      device.released = true;
      return 0;
    default: break;
  }
  if (!device.claimed) return failWith(EINVAL);  // the driver asks for a claim first
  auto* byte = static_cast<unsigned char*>(argument);
  switch (request) {
    case PPWDATA:
      ++device.writes;
      if (device.lines) *device.lines = *byte;
      board.portWrite(base, *byte);
      return 0;
    case PPRSTATUS:
      ++device.reads;
      *byte = board.portRead(base + 1);
      return 0;
    case PPRDATA: *byte = board.dataLines(); return 0;
    case PPWCONTROL: device.control = *byte; return 0;
    case PPRCONTROL: *byte = device.control; return 0;
    case PPDATADIR: return 0;
    default: return failWith(ENOTTY);
  }
}

// The device node: root's, group lp (or root, where there is no lp group), mode 0660.
int deviceStatus(const char* path, struct stat* status) {
  if (std::strcmp(path, "/dev/parport0") != 0) return failWith(ENOENT);
  if (configuredError() == ENOENT) return failWith(ENOENT);
  *status = {};
  status->st_mode = S_IFCHR | 0660;
  status->st_rdev = makedev(99, 0);
  status->st_uid = 0;
  const group* lp = ::getgrnam("lp");
  status->st_gid = lp ? lp->gr_gid : 0;
  return 0;
}

mode_t modeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, unsigned int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  bool handled = false;
  const int fd = standIn(path, handled);
  if (handled) return fd;
  return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  bool handled = false;
  const int fd = standIn(path, handled);
  if (handled) return fd;
  return real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  bool handled = false;
  const int fd = path[0] == '/' ? standIn(path, handled) : -1;
  if (handled) return fd;
  return real<int (*)(int, const char*, int, ...)>("openat")(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  bool handled = false;
  const int fd = path[0] == '/' ? standIn(path, handled) : -1;
  if (handled) return fd;
  return real<int (*)(int, const char*, int, ...)>("openat64")(directory, path, flags, mode);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (fd >= 0 && fd == device.fd.load()) return deviceControl(request, argument);
  return real<int (*)(int, unsigned long, ...)>("ioctl")(fd, request, argument);
}

int stat(const char* path, struct stat* status) {
  if (startsWith(path, "/dev/parport")) return deviceStatus(path, status);
  return real<int (*)(const char*, struct stat*)>("stat")(path, status);
}

int stat64(const char* path, struct stat64* status) {
  if (startsWith(path, "/dev/parport")) return deviceStatus(path, reinterpret_cast<struct stat*>(status));
  return real<int (*)(const char*, struct stat64*)>("stat64")(path, status);
}

int faccessat(int directory, const char* path, int mode, int flags) {
  if (path[0] == '/' && startsWith(path, "/dev/parport")) {
    struct stat status {};
    if (deviceStatus(path, &status) != 0) return -1;
    return configuredError() == EACCES ? failWith(EACCES) : 0;
  }
  return real<int (*)(int, const char*, int, int)>("faccessat")(directory, path, mode, flags);
}

int close(int fd) {
  if (fd >= 0 && fd == device.fd.load()) {
    writeReport();
    device.fd.store(-1);
  }
  return real<int (*)(int)>("close")(fd);
}

}  // extern "C"
