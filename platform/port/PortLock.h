#pragma once
// The lock on a port driven by direct port I/O, which nothing in the kernel guards as ppdev's
// claim guards its device: a record lock on the file LOCKDIR/LCK..port-0xBASE (in /run/lock, as
// serial tools keep theirs), held for as long as the port is driven and dropped by the kernel when
// the process ends, however it ends. Every logger and the set-up check look at it before they
// touch the port, so a second one is refused with the first one's pid.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace veltor {

// The lock file of the port at `base`.
std::string portLockPath(const std::string& lockDir, int32_t base);

// The pid of another process that holds the lock of the port at `base`; 0 for none.
pid_t portLockHolder(const std::string& lockDir, int32_t base);

// The message for a port whose lock `holder` holds.
std::string portInUse(int32_t base, pid_t holder);

struct PortLockError {
  std::string message;  // what failed, why and the fix
  pid_t holder = 0;     // the process that holds it, when that was the cause
};

class PortLock {
 public:
  // Takes the lock of the port at `base`, creating its file where there is none; throws
  // PortLockError.
  PortLock(const std::string& lockDir, int32_t base);
  ~PortLock();
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace veltor
