/*
 * Reads the I/O port ranges the kernel lists for parallel ports and drives one port's registers
 * with x86 port instructions. The constructor does not consult the list, so a caller looks up the
 * base with listedParallelPort first. A DirectPort holds the right to its registers from
 * construction to destruction, and portWrite and portRead refuse an address outside them.
 */
#include "platform/port/DirectPort.h"

#include <sys/io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/port/PpdevPort.h"
#include "platform/port/HexText.h"
#include "platform/LastResort.h"
#include "platform/Unwind.h"

namespace veltor {

namespace {

constexpr int registers = 3;  // data, status, control

}  // namespace

std::vector<IoPortRange> parallelPortRanges(const std::string& procRoot) {
  std::vector<IoPortRange> ranges;
  std::optional<std::string> text = readKernelFile(procRoot + "/ioports");
  if (!text) return ranges;
  // Lines like "  0378-037a : parport0", indented by nesting.
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned first = 0, last = 0;
    char owner[64] = {};
    // All three fields must convert, or the line is skipped. The width 63 leaves room in owner for
    // the closing NUL. "  0378-037a : parport0" gives 0x378, 0x37a and "parport0".
    if (std::sscanf(line.c_str(), " %x-%x : %63[^\n]", &first, &last, owner) != 3) continue;
    if (std::strncmp(owner, "parport", 7) != 0) continue;
    ranges.push_back({first, last, owner});
  }
  return ranges;
}

std::optional<IoPortRange> listedParallelPort(const std::string& procRoot, int32_t base) {
  for (const IoPortRange& range : parallelPortRanges(procRoot)) {
    // A range of zeros is what a process without the right sees: no address is known then.
    if (range.last == 0) continue;
    // Both ends belong to the range: 0x378-0x37a holds 0x37a but not 0x37b.
    if (static_cast<uint32_t>(base) >= range.first && static_cast<uint32_t>(base) <= range.last) return range;
  }
  return std::nullopt;
}

DirectPort::DirectPort(int32_t base, std::unique_ptr<PortLock> lock) : base_(base), lock_(std::move(lock)) {
  // When this fails the destructor does not run, but lock_ is already built and is destroyed by
  // the throw, so the lock is not left held.
  if (::ioperm(static_cast<unsigned long>(base), registers, 1) != 0) {
    const int error = errno;
    throw DirectPortError{"direct port I/O at " + hexText(base) + ": " + std::strerror(error) +
                          (error == EPERM ? "; it needs root (CAP_SYS_RAWIO)" : "")};
  }
  // The last resort's way to the lines: one port instruction.
  lastResort::guardPort([](int data) { ::outb(0, static_cast<unsigned short>(data)); }, base);
}

DirectPort::~DirectPort() {
  // Withdrawn while the right to the registers still stands: a port instruction after ioperm takes
  // it away would fault.
  lastResort::releasePort();
  ::ioperm(static_cast<unsigned long>(base_), registers, 0);
}

void DirectPort::portWrite(int32_t address, uint8_t byte) {
  // With base 0x378 this lets 0x378 to 0x37a through. The constructor asked for no right beyond
  // them.
  if (address < base_ || address >= base_ + registers)
    throw FatalError("direct port I/O: " + hexText(address) + " is not a register of the port at " + hexText(base_),
                     exitStatus::hostError);
  ::outb(byte, static_cast<unsigned short>(address));
}

uint8_t DirectPort::portRead(int32_t address) {
  if (address < base_ || address >= base_ + registers)
    throw FatalError("direct port I/O: " + hexText(address) + " is not a register of the port at " + hexText(base_),
                     exitStatus::hostError);
  return ::inb(static_cast<unsigned short>(address));
}

}  // namespace veltor
