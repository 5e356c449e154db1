#pragma once
// The parallel port by direct port I/O (x86 only): for a process with the right to it, where the
// kernel lists a parallel port at the address. Never used blind.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/port/PortAccess.h"
#include "platform/port/PortLock.h"

namespace veltor {

// One range of I/O ports that PROC/ioports gives to a parallel port driver.
struct IoPortRange {
  uint32_t first = 0;
  uint32_t last = 0;
  std::string owner;  // "parport0"
  bool operator==(const IoPortRange&) const = default;
};

// The parport ranges of PROC/ioports (all zero when the process may not see the addresses).
std::vector<IoPortRange> parallelPortRanges(const std::string& procRoot);
// The listed range that holds `base`, if any.
std::optional<IoPortRange> listedParallelPort(const std::string& procRoot, int32_t base);

class DirectPort : public PortAccess {
 public:
  // Gains the three registers at `base` (ioperm), holding `lock` for as long as it drives them;
  // throws DirectPortError saying why it cannot.
  explicit DirectPort(int32_t base, std::unique_ptr<PortLock> lock = nullptr);
  ~DirectPort() override;
  DirectPort(const DirectPort&) = delete;
  DirectPort& operator=(const DirectPort&) = delete;

  void portWrite(int32_t address, uint8_t byte) override;
  uint8_t portRead(int32_t address) override;

 private:
  int32_t base_;
  std::unique_ptr<PortLock> lock_;  // the port's lock, given up after the registers
};

struct DirectPortError {
  std::string message;
};

}  // namespace veltor
