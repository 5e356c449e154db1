#pragma once
// The data file on disk: an ordinary file written with write(2), so every record handed to it
// is with the operating system when the call returns. Records are appended at the end whatever
// else cuts the file down; the file is locked for as long as it is open, and a record whose file
// has been deleted, moved or replaced is refused.
#include <memory>
#include <string>

#include "platform/Host.h"
#include "platform/LoggerFiles.h"

namespace veltor {

// Creates `path` (mode 0666 less the umask) or empties an existing file that no other logger
// holds; a device such as /dev/null is opened as it is, a named pipe or a socket is refused; in a
// sticky directory such as /tmp, another user's link or file is refused (LoggerFiles).
// Every failure is a RunTimeError reading "PATH: cause".
std::unique_ptr<FileSink> createPosixFile(const std::string& path);
// The same as the data file of a run with `files`: opened by their rules, and after a close kept
// locked for F2, which creates it again only where the name still leads to it or to nothing.
std::unique_ptr<FileSink> createPosixFile(const std::string& path, LoggerFiles* files);
// A file kept beside the data file (the time journal, as `role`): opened by the same rules, never
// the same file as another of the run's, and closed for good.
std::unique_ptr<FileSink> createPosixFileBeside(const std::string& path, LoggerFiles* files, const std::string& role);

}  // namespace veltor
