/*
 * Wraps a file descriptor for reads by position from a regular file, or for sequential reads from
 * anything else. describe() settles which at construction; the reads themselves change no member.
 */
#include "platform/datafile/DataSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veltor {

DataSource::DataSource(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    openError_ = std::strerror(errno);
    return;
  }
  owned_ = true;
  describe();
}

DataSource::DataSource(int fd) : fd_(fd) { describe(); }

DataSource::DataSource(int fd, bool byPosition, uint64_t size)
    : fd_(fd), regular_(byPosition), size_(byPosition ? size : 0) {}

DataSource::~DataSource() {
  if (owned_) ::close(fd_);
}

void DataSource::describe() {
  struct stat status {};
  if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return;
  // Positions count from here: with the descriptor at byte 100 of a 250-byte file, start_ is 100
  // and size_ 150. If lseek fails, the source stays a stream.
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return;
  regular_ = true;
  start_ = static_cast<uint64_t>(at);
  const auto total = static_cast<uint64_t>(status.st_size);
  size_ = total > start_ ? total - start_ : 0;
}

long DataSource::readAt(char* into, size_t count, uint64_t offset) const {
  if (offset >= size_) return 0;
  // Subtracting avoids the overflow that offset + count could have; the check above keeps the
  // difference above zero.
  if (count > size_ - offset) count = static_cast<size_t>(size_ - offset);
  for (;;) {
    const ssize_t got = ::pread(fd_, into, count, static_cast<off_t>(start_ + offset));
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

long DataSource::readNext(char* into, size_t count) const {
  for (;;) {
    const ssize_t got = ::read(fd_, into, count);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

}  // namespace veltor
