#include "platform/LoggerFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Unwind.h"

namespace veltor {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& cause) { throw RunTimeError(path + ": " + cause); }

// The directory that holds the name `path`.
std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Anybody may add a name there, and only its owner remove it: another user's name may be a trap.
bool sharedSticky(const struct stat& directory) {
  return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
}

int openRetrying(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string ownerText(uid_t uid) { return "uid " + std::to_string(uid); }

}  // namespace

int openForLogger(const std::string& path, int flags) {
  struct stat directory {};
  // Without the directory the open fails with the system's own cause.
  if (::stat(directoryOf(path).c_str(), &directory) != 0 || !sharedSticky(directory)) {
    const int fd = openRetrying(path.c_str(), flags | O_CREAT);
    if (fd < 0) fail(path, std::strerror(errno));
    return fd;
  }
  const uid_t user = ::geteuid();
  const auto trusted = [&](uid_t owner) { return owner == user || owner == directory.st_uid; };
  // Each round sees the name change under it; somebody who keeps changing it gets a refusal.
  for (int round = 0; round < 100; ++round) {
    // A new file is the run's own; O_EXCL also stops at a link, wherever it leads.
    int fd = openRetrying(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd >= 0) return fd;
    if (errno != EEXIST) fail(path, std::strerror(errno));
    struct stat there {};
    if (::lstat(path.c_str(), &there) != 0) {
      if (errno == ENOENT) continue;  // gone in between: try again
      fail(path, std::strerror(errno));
    }
    if (S_ISLNK(there.st_mode)) {
      if (!trusted(there.st_uid))
        fail(path, "a symbolic link of another user (" + ownerText(there.st_uid) +
                       ") in a directory anybody may write to; not followed: remove it or give another name");
      // Only its owner or the directory's could put another link in its place.
      fd = openRetrying(path.c_str(), flags | O_CREAT);
      if (fd < 0) fail(path, std::strerror(errno));
      return fd;
    }
    fd = openRetrying(path.c_str(), flags | O_NOFOLLOW);
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP) continue;  // removed, or a link put in its place
      fail(path, std::strerror(errno));
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
      const int error = errno;
      ::close(fd);
      fail(path, std::strerror(error));
    }
    if ((S_ISREG(opened.st_mode) || S_ISFIFO(opened.st_mode)) && !trusted(opened.st_uid)) {
      ::close(fd);
      fail(path, "a file of another user (" + ownerText(opened.st_uid) +
                     ") in a directory anybody may write to; not written: remove it or give another name");
    }
    return fd;
  }
  fail(path, "the name keeps changing while it is opened; give another name");
}

LoggerFiles::~LoggerFiles() {
  if (keptFd_ >= 0) ::close(keptFd_);
}

const LoggerFiles::Known* LoggerFiles::sameFile(const struct stat& st, const std::string& role) const {
  // Devices (/dev/null) may serve several at once; only a regular file is lost by sharing.
  if (!S_ISREG(st.st_mode)) return nullptr;
  for (const Known& k : known_) {
    if (k.role != role && k.device == st.st_dev && k.inode == st.st_ino) return &k;
  }
  return nullptr;
}

void LoggerFiles::note(const struct stat& st, const std::string& role, bool written) {
  std::erase_if(known_, [&](const Known& k) { return k.role == role; });
  if (S_ISREG(st.st_mode)) known_.push_back({st.st_dev, st.st_ino, role, written});
}

std::string LoggerFiles::noteInput(const std::string& path, const std::string& role) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};  // the reading says why
  // Two inputs may be one file: only a file written is lost to the reader.
  for (const Known& k : known_) {
    if (k.written && S_ISREG(st.st_mode) && k.device == st.st_dev && k.inode == st.st_ino)
      return path + ": the same file as " + k.role + "; give each its own file";
  }
  note(st, role, false);
  return {};
}

int LoggerFiles::openForWriting(const std::string& path, int flags, const std::string& role) {
  const int fd = openForLogger(path, flags);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    fail(path, std::strerror(error));
  }
  if (const Known* other = sameFile(st, role)) {
    const std::string cause = "the same file as " + other->role + "; give each its own file";
    ::close(fd);
    fail(path, cause);
  }
  note(st, role, true);
  return fd;
}

void LoggerFiles::keepClosed(int fd, const std::string& path) {
  if (keptFd_ >= 0) ::close(keptFd_);
  keptFd_ = fd;
  keptPath_ = path;
}

int LoggerFiles::reopenKept(const std::string& path) {
  if (keptFd_ < 0) return -1;
  int fd = keptFd_;
  keptFd_ = -1;
  struct stat kept {};
  struct stat named {};
  const bool sameName = path == keptPath_;
  if (sameName && ::fstat(fd, &kept) == 0 && ::stat(path.c_str(), &named) == 0) {
    if (named.st_dev == kept.st_dev && named.st_ino == kept.st_ino) return fd;
    ::close(fd);
    fail(path,
         "leads to another file than the one this run created; nothing written to it (was the file moved, "
         "replaced or a link put in its place?)");
  }
  const int error = errno;
  ::close(fd);
  if (sameName && error != ENOENT) fail(path, std::strerror(error));
  return -1;
}

}  // namespace veltor
