/*
 * Settles how a file may be read: again from its start up to a fixed size, or straight through
 * once. The constructor opens or borrows the file and sets seekable_ and byteLimit_ from its
 * status and position. keepCopy, called before anything is read, swaps a stream for a temporary
 * copy and sets the same two fields, so file() and source() must be asked again after it.
 */
#include "tools/veltor-data/DataInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/veltor-data/DataTool.h"
#include "tools/veltor-data/ShownText.h"

namespace veltor::data {

DataInput::DataInput(const std::string& name, std::FILE* standardInput)
    : shownName_(name == "-" ? "standard input" : escapedForTerminal(name)),
      title_(name == "-" ? "standard input" : withReplacementCharacters(name)) {
  if (name == "-") {
    file_ = standardInput;
  } else {
    owned_.reset(std::fopen(name.c_str(), "rb"));
    if (!owned_) throw FileError(shownName_ + ": " + std::strerror(errno));
    file_ = owned_.get();
  }
  struct stat status {};
  if (::fstat(::fileno(file_), &status) != 0) throw FileError(shownName_ + ": " + std::strerror(errno));
  if (S_ISDIR(status.st_mode)) throw FileError(shownName_ + ": is a folder, not a data file");
  device_ = status.st_dev;
  inode_ = status.st_ino;
  // Standard input may stand anywhere in a plain file: what lies before it is not read.
  const off_t at = S_ISREG(status.st_mode) ? ::lseek(::fileno(file_), 0, SEEK_CUR) : -1;
  // A plain file handed over at offset 100 counts as a stream, as a second pass from the start
  // would take in bytes the first did not.
  seekable_ = at == 0;
  if (seekable_) byteLimit_ = static_cast<uint64_t>(status.st_size);
}

void DataInput::keepCopy() {
  if (seekable_) return;
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/veltor-data-XXXXXX";
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0)
    throw FileError("cannot keep a copy of " + shownName_ + " in " + pattern + ": " + std::strerror(errno));
  ::unlink(pattern.c_str());
  std::FILE* copy = ::fdopen(descriptor, "w+b");
  if (!copy) {
    ::close(descriptor);
    throw FileError("cannot keep a copy of " + shownName_ + ": " + std::strerror(errno));
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> kept(copy, std::fclose);
  constexpr size_t chunk = size_t{1} << 20;
  std::unique_ptr<char[]> buffer(new char[chunk]);
  uint64_t size = 0;
  for (;;) {
    const size_t got = std::fread(buffer.get(), 1, chunk, file_);
    if (got > 0 && std::fwrite(buffer.get(), 1, got, copy) != got)
      throw FileError("cannot keep a copy of " + shownName_ + " in " + pattern + ": " + std::strerror(errno));
    size += got;
    // A short read is the end or an error; ferror below tells which.
    if (got < chunk) break;
  }
  if (std::ferror(file_)) throw FileError(shownName_ + ": " + std::strerror(errno));
  // source() reads through the descriptor, so buffered bytes must reach the file first.
  if (std::fflush(copy) != 0 || std::fseek(copy, 0, SEEK_SET) != 0)
    throw FileError("cannot keep a copy of " + shownName_ + " in " + pattern + ": " + std::strerror(errno));
  // Closes a stream opened by name; standard input was not in owned_ and stays open.
  owned_ = std::move(kept);
  file_ = copy;
  seekable_ = true;
  byteLimit_ = size;
}

}  // namespace veltor::data
