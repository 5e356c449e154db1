#include "platform/port/PortLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/port/HexText.h"

namespace veltor {

namespace {

// The lock file, opened for a record lock. Never through a link, never a file with another name
// besides (a hard link to a file of root's would be written to): the directory is anybody's.
int openLockFile(const std::string& path, bool create, int& error) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENOENT && create) {
    // Its own, so it may open it for the lock without the sticky directory's rule.
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    // Any user's logger takes the same file: the lock, not the mode, keeps them apart.
    if (fd >= 0) ::fchmod(fd, 0666);
    if (fd < 0 && errno == EEXIST) return openLockFile(path, create, error);
  }
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    error = ELOOP;
    return -1;
  }
  return fd;
}

pid_t holderOf(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return 0;
  return lock.l_pid > 0 ? lock.l_pid : -1;
}

}  // namespace

std::string portLockPath(const std::string& lockDir, int32_t base) { return lockDir + "/LCK..port-" + hexText(base); }

pid_t portLockHolder(const std::string& lockDir, int32_t base) {
  int error = 0;
  const int fd = openLockFile(portLockPath(lockDir, base), false, error);
  if (fd < 0) return 0;  // no file: nobody holds it; a file that cannot be opened is taken up when locking
  const pid_t holder = holderOf(fd);
  ::close(fd);
  return holder;
}

PortLock::PortLock(const std::string& lockDir, int32_t base) {
  const std::string path = portLockPath(lockDir, base);
  int error = 0;
  fd_ = openLockFile(path, true, error);
  if (fd_ < 0) {
    throw PortLockError{
        "direct port I/O at " + hexText(base) + ": cannot take the port's lock " + path + ": " +
        (error == ELOOP ? "not a plain file of its own (a link?); fix: remove it" : std::string(std::strerror(error)))};
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd_, F_SETLK, &lock) == 0) return;
  const int lockError = errno;
  const pid_t holder = holderOf(fd_);
  ::close(fd_);
  fd_ = -1;
  if (holder != 0) throw PortLockError{portInUse(base, holder), holder};
  throw PortLockError{"direct port I/O at " + hexText(base) + ": cannot lock " + path + ": " +
                      std::strerror(lockError)};
}

PortLock::~PortLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string portInUse(int32_t base, pid_t holder) {
  const std::string who = holder > 0 ? "another veltor (pid " + std::to_string(holder) + ")" : "another veltor";
  return "the port at " + hexText(base) + " is in use by " + who +
         ", which drives it by direct port I/O; fix: end that one first";
}

}  // namespace veltor
