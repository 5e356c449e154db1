#pragma once
// The data file on disk: an ordinary file written with write(2), so every record handed to it
// is with the operating system when the call returns.
#include <memory>
#include <string>

#include "platform/Host.h"

namespace veltor {

// Creates `path` (mode 0666 less the umask) or empties an existing file; throws RunTimeError
// naming the path and the cause.
std::unique_ptr<FileSink> createPosixFile(const std::string& path);

}  // namespace veltor
