/*
 * Settles in the constructor how the output is reached, makes its checks against the input before
 * anything is created or truncated, and then sends all bytes through one stream. The first failure
 * is kept and stops every later write, so a caller may go on calling and learn of it at the
 * commit. Until the commit has renamed the temporary file, its name stays set, and the destructor
 * takes that as the order to delete it.
 */
#include "tools/veltor-data/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/WriteOut.h"
#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/DataTool.h"
#include "tools/veltor-data/ShownText.h"

namespace veltor::data {

namespace {

// Works on the text alone: "a.png" gives ".", "/a.png" gives "/", "x/y/a.png" gives "x/y".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel's own files: /dev/stdout and /proc/self/fd/1 lead to whatever descriptor 1 is,
// which only an opening of that name writes to.
bool inKernelFolder(const std::string& path) {
  // Only the folder is resolved: resolving /dev/stdout whole would follow the link out of /dev.
  char resolved[PATH_MAX];
  if (!::realpath(folderOf(path).c_str(), resolved)) return false;
  const std::string_view folder(resolved);
  return folder == "/dev" || folder.starts_with("/dev/") || folder == "/proc" || folder.starts_with("/proc/");
}

// The data file written into itself would be read as it is overwritten, or grow for ever.
bool isInput(const struct stat& status, const DataInput& input) {
  // Other kinds, such as a terminal or /dev/null, may be input and output at once.
  return (S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode)) && status.st_dev == input.device() &&
         status.st_ino == input.inode();
}

mode_t newFileMode() {
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& name, std::FILE* standardOutput, const DataInput& input)
    : shownName_(name.empty() || name == "-" ? "standard output" : escapedForTerminal(name)) {
  // A file size limit reached is then a write that fails with EFBIG, reported and cleaned up.
  std::signal(SIGXFSZ, SIG_IGN);
  struct stat status {};
  if (name.empty() || name == "-") {
    if (::fstat(::fileno(standardOutput), &status) == 0 && isInput(status, input))
      throw FileError("standard output is the data file " + input.shownName() + " itself");
    stream_ = standardOutput;
    return;
  }
  // stat follows links, so a dangling one also ends in ENOENT here and is told apart by lstat
  // below.
  const bool exists = ::stat(name.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) throw FileError(shownName_ + ": " + std::strerror(errno));
  if (exists && isInput(status, input))
    throw FileError(shownName_ + " is the data file " + input.shownName() + " itself");
  if (exists && S_ISDIR(status.st_mode)) throw FileError(shownName_ + ": is a folder");
  if (exists && (!S_ISREG(status.st_mode) || inKernelFolder(name))) {
    // A regular file gets here only through a kernel folder, as when /dev/stdout leads to one; it
    // is then emptied first.
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | (S_ISREG(status.st_mode) ? O_TRUNC : 0));
    if (descriptor < 0) throw FileError(shownName_ + ": " + std::strerror(errno));
    owned_.reset(::fdopen(descriptor, "wb"));
    if (!owned_) {
      ::close(descriptor);
      throw FileError(shownName_ + ": " + std::strerror(errno));
    }
    stream_ = owned_.get();
    return;
  }
  struct stat link {};
  if (!exists && ::lstat(name.c_str(), &link) == 0)
    throw FileError(shownName_ + ": a symbolic link that leads nowhere; give the file it should lead to");
  if (exists) {
    char resolved[PATH_MAX];
    // A rename onto the link's own name would replace the link, not the file it leads to.
    if (!::realpath(name.c_str(), resolved)) throw FileError(shownName_ + ": " + std::strerror(errno));
    target_ = resolved;
  } else {
    target_ = name;
  }
  const std::string folder = folderOf(target_);
  // Named after the file, within the longest name a folder holds.
  const size_t slash = target_.rfind('/');
  const std::string base = target_.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
  std::string pattern = folder + "/." + base + ".XXXXXX";
  // Fills in the X's of `pattern` with the name it chose, and creates the file open to its owner
  // only, hence the mode set below.
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) {
    const int error = errno;
    throw FileError(shownName_ + ": cannot be written (" +
                    (error == ENOENT ? "there is no folder " + folder : std::strerror(error)) + ")");
  }
  temporary_ = pattern;
  // The file keeps the mode (and, where allowed, the owner) it had, or gets the usual one.
  ::fchmod(descriptor, exists ? status.st_mode & 07777 : newFileMode());
  if (exists && (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) &&
      ::fchown(descriptor, status.st_uid, status.st_gid) != 0) {
    // Only root may give a file away: the new one is then the user's.
  }
  owned_.reset(::fdopen(descriptor, "wb"));
  if (!owned_) {
    // No destructor runs when a constructor throws, so the cleanup is done here, with the error
    // saved before these calls can change it.
    const int error = errno;
    ::close(descriptor);
    ::unlink(temporary_.c_str());
    throw FileError(shownName_ + ": " + std::strerror(error));
  }
  stream_ = owned_.get();
}

OutputFile::~OutputFile() {
  owned_.reset();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::fail(int error) noexcept {
  // An error of 0, from a call that failed without setting errno, is reported as EIO.
  if (failure_.empty()) failure_ = shownName_ + ": " + std::strerror(error != 0 ? error : EIO);
}

bool OutputFile::tryWrite(std::string_view bytes) noexcept {
  if (!failure_.empty()) return false;
  errno = 0;
  // The stream buffers, so a full disk may show only at a later write or at the commit's flush.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) fail(errno);
  return failure_.empty();
}

void OutputFile::write(std::string_view bytes) {
  if (!tryWrite(bytes)) throw FileError(failure_);
}

void OutputFile::commit() {
  if (failure_.empty()) {
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) fail(errno);
  }
  // Synced before the rename, so that the name does not come to stand for contents not yet on the
  // disk. Pipes and terminals, which cannot be synced, have no temporary file.
  if (failure_.empty() && !temporary_.empty() && ::fsync(::fileno(stream_)) != 0) fail(errno);
  if (owned_ && failure_.empty()) {
    errno = 0;
    // Released first, so that the stream is not closed again by the destructor even if this fails;
    // nothing may be written after it.
    if (std::fclose(owned_.release()) != 0) fail(errno);
  }
  if (!failure_.empty()) throw FileError(failure_);
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    fail(errno);
    throw FileError(failure_);
  }
  temporary_.clear();
}

}  // namespace veltor::data
