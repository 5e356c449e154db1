#include "platform/PosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstring>

#include "platform/LoggerFiles.h"
#include "platform/Unwind.h"

namespace veltor {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& cause) { throw RunTimeError(path + ": " + cause); }
[[noreturn]] void failWith(const std::string& path, int error) { fail(path, std::strerror(error)); }

// A name as the reader can see it: a NUL byte shows as \0.
std::string shown(const std::string& path) {
  std::string text;
  for (char c : path) text += c == '\0' ? std::string("\\0") : std::string(1, c);
  return text;
}

// Something that is not a file and would stall or lose the records.
std::string refusedKind(const struct stat& st, const std::string& role) {
  if (S_ISFIFO(st.st_mode)) return "a named pipe cannot be " + role;
  if (S_ISSOCK(st.st_mode)) return "a socket cannot be " + role;
  return {};
}

// The whole file, for as long as the descriptor is open: a second logger on the same file is
// refused before it empties it. A record lock names its holder, which a lock of the whole open
// file does not; the file is never opened twice by this process, so nothing drops it early.
void lockWhole(int fd, const std::string& path) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (::fcntl(fd, F_SETLK, &lock) == 0) return;
  const int error = errno;
  // A file system without locks still takes the records.
  if (error == ENOLCK || error == EINVAL || error == EOPNOTSUPP) return;
  if (error != EAGAIN && error != EACCES) failWith(path, error);
  struct flock holder {};
  holder.l_type = F_WRLCK;
  holder.l_whence = SEEK_SET;
  if (::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && holder.l_pid > 0) {
    fail(path, "in use by another logger (pid " + std::to_string(holder.l_pid) + ")");
  }
  fail(path, "in use by another logger");
}

class PosixFile : public FileSink {
 public:
  PosixFile(std::string path, int fd, const struct stat& created, LoggerFiles* files)
      : path_(std::move(path)),
        files_(files),
        fd_(fd),
        regular_(S_ISREG(created.st_mode)),
        device_(created.st_dev),
        inode_(created.st_ino) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void write(std::string_view bytes) override {
    if (fd_ < 0) fail(path_, "the file is closed");
    const off_t start = checkedEnd();
    const char* at = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(fd_, at, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = n < 0 ? errno : EIO;
        // What the system took of a failed write goes again: the file keeps whole writes only.
        if (regular_ && left != bytes.size() && ::ftruncate(fd_, start) != 0) {
          // The write has failed all the same.
        }
        failWith(path_, error);
      }
      at += n;
      left -= static_cast<size_t>(n);
    }
  }

  void close() override {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (files_ && regular_) {
      // Still locked, for the same name created again (F2).
      files_->keepClosed(fd, path_);
      return;
    }
    // close is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(fd) != 0 && errno != EINTR) failWith(path_, errno);
  }

  bool ordinary() const override { return regular_; }
  void discard() noexcept override {
    if (fd_ >= 0 && regular_ && ::ftruncate(fd_, 0) != 0) {
      // Nothing more can be done about it.
    }
  }

 private:
  // The file's end before a write, after making sure that the name still leads to the file being
  // written: records that go to a file nobody can reach any more are lost.
  off_t checkedEnd() {
    if (!regular_) return 0;
    struct stat open {};
    if (::fstat(fd_, &open) != 0) failWith(path_, errno);
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) failWith(path_, errno);
      fail(path_, open.st_nlink == 0 ? "was deleted while logging" : "was moved away while logging");
    }
    if (named.st_dev != device_ || named.st_ino != inode_) fail(path_, "was replaced by another file while logging");
    return open.st_size;
  }

  std::string path_;
  LoggerFiles* files_;  // the run's files, which keep a closed data file's lock; none: a plain close
  int fd_;
  bool regular_;  // an ordinary file: locked, checked before each write, cut back after a failed one
  dev_t device_;  // the file created, as the name must still lead to it
  ino_t inode_;
};

}  // namespace

namespace {

// `files`, when given, open the file by their rules as `role`; `restarted` keeps it locked after a
// close for F2, as the data file is.
std::unique_ptr<FileSink> createFileAs(const std::string& path, LoggerFiles* files, const std::string& role,
                                       bool restarted) {
  // The C library would see only the part of the name before the byte.
  if (path.find('\0') != std::string::npos) fail(shown(path), "a file name cannot hold a NUL byte");
  // A file-size limit then shows as a failed write (EFBIG) instead of killing the program.
  ::signal(SIGXFSZ, SIG_IGN);
  // The file this run created, still locked: emptied in place, so no other logger slips in.
  const int kept = files && restarted ? files->reopenKept(path) : -1;
  // Not emptied yet (another logger may hold it), and without waiting: a named pipe would block
  // the open until a reader comes. Every record goes to the end, whoever cuts the file down.
  constexpr int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY;
  int fd = kept;
  try {
    if (fd < 0) fd = files ? files->openForWriting(path, flags, role) : openForLogger(path, flags);
  } catch (const RunTimeError&) {
    struct stat st {};
    // A named pipe with no reader, or a socket, refuses a non-blocking open (ENXIO).
    if (::stat(path.c_str(), &st) == 0 && !refusedKind(st, role).empty()) fail(path, refusedKind(st, role));
    throw;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    failWith(path, error);
  }
  // Closes the descriptor on a failure below.
  auto file = std::make_unique<PosixFile>(path, fd, st, restarted ? files : nullptr);
  if (const std::string refused = refusedKind(st, role); !refused.empty()) fail(path, refused);
  // Devices (/dev/null, a terminal) are written as before, blocking.
  if (::fcntl(fd, F_SETFL, O_APPEND) != 0) failWith(path, errno);
  if (S_ISREG(st.st_mode)) {
    if (kept < 0) lockWhole(fd, path);
    if (::ftruncate(fd, 0) != 0) failWith(path, errno);
  }
  return file;
}

}  // namespace

std::unique_ptr<FileSink> createPosixFile(const std::string& path, LoggerFiles* files) {
  return createFileAs(path, files, "the data file", true);
}

std::unique_ptr<FileSink> createPosixFileBeside(const std::string& path, LoggerFiles* files, const std::string& role) {
  return createFileAs(path, files, role, false);
}

std::unique_ptr<FileSink> createPosixFile(const std::string& path) { return createPosixFile(path, nullptr); }

}  // namespace veltor
