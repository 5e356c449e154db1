#include "platform/export/MetricsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace veltor {

namespace {

std::string failure(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// Creates `temporary` holding `text`; the error or nothing. A failed file is removed.
std::string writeWhole(const std::string& temporary, std::string_view text) {
  // Readable by everyone: the exporter usually runs as a user of its own.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return failure(temporary, errno);
  int error = 0;
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? errno : ENOSPC;
      break;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0) return {};
  ::unlink(temporary.c_str());
  return failure(temporary, error);
}

}  // namespace

MetricsFile::MetricsFile(std::string path) : path_(std::move(path)) {
  const size_t slash = path_.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  temporary_ = path_.substr(0, base) + "." + path_.substr(base) + ".tmp";
}

std::string MetricsFile::replace(std::string_view text) const {
  // A new hidden file each time: the one left from the last exchange holds the text before.
  ::unlink(temporary_.c_str());
  if (std::string error = writeWhole(temporary_, text); !error.empty()) return error;
  // Exchanged rather than renamed over: ext4 writes a file renamed over another out at once and
  // waits for the disk, where an exchange leaves it to the usual write-back. Renamed when there is
  // nothing to exchange with yet, or the file system cannot exchange.
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) return {};
  if (::rename(temporary_.c_str(), path_.c_str()) == 0) return {};
  const int error = errno;
  ::unlink(temporary_.c_str());
  return failure(path_, error);
}

std::string MetricsFile::problem() const {
  if (path_.empty() || path_.back() == '/') return "'" + path_ + "' names a folder, not a file";
  if (path_.find('\0') != std::string::npos) return "a file name cannot hold a NUL byte";
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path_ + ": is a folder, not a file";
  if (std::string error = writeWhole(temporary_, ""); !error.empty()) return error;
  ::unlink(temporary_.c_str());
  return {};
}

}  // namespace veltor
