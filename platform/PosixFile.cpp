#include "platform/PosixFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/Unwind.h"

namespace veltor {

namespace {

[[noreturn]] void fail(const char* what, const std::string& path, int error) {
  throw RunTimeError(std::string(what) + " " + path + ": " + std::strerror(error));
}

class PosixFile : public FileSink {
 public:
  PosixFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void write(std::string_view bytes) override {
    if (fd_ < 0) throw RunTimeError("cannot write " + path_ + ": the file is closed");
    const char* at = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(fd_, at, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = n < 0 ? errno : EIO;
        // What the system took of a failed write goes again: the file keeps whole writes only.
        if (left != bytes.size() && ::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
          // A device cannot be cut back; the write has failed all the same.
        }
        fail("cannot write", path_, error);
      }
      at += n;
      left -= static_cast<size_t>(n);
    }
    size_ += bytes.size();
  }

  void close() override {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    // close is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(fd) != 0 && errno != EINTR) fail("cannot close", path_, errno);
  }

 private:
  std::string path_;
  int fd_;
  uint64_t size_ = 0;  // bytes of whole writes so far
};

}  // namespace

std::unique_ptr<FileSink> createPosixFile(const std::string& path) {
  // A file-size limit then shows as a failed write (EFBIG) instead of killing the program.
  ::signal(SIGXFSZ, SIG_IGN);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail("cannot create", path, errno);
  return std::make_unique<PosixFile>(path, fd);
}

}  // namespace veltor
