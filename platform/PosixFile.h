#pragma once
// The data file on disk: an ordinary file written with write(2), so every record handed to it
// is with the operating system when the call returns. Records are appended at the end whatever
// else cuts the file down; the file is locked for as long as it is open, and a record whose file
// has been deleted, moved or replaced is refused.
#include <memory>
#include <string>

#include "platform/Host.h"

namespace veltor {

// Creates `path` (mode 0666 less the umask) or empties an existing file that no other logger
// holds; a device such as /dev/null is opened as it is, a named pipe or a socket is refused.
// Every failure is a RunTimeError reading "PATH: cause".
std::unique_ptr<FileSink> createPosixFile(const std::string& path);

}  // namespace veltor
