/*
 * Writes and flushes in one step, so that a failure held back by buffering shows here, as a cause
 * or an exit status.
 */
#include "platform/WriteOut.h"

#include <cerrno>
#include <cstring>

#include "platform/Unwind.h"

namespace veltor {

std::string writeOut(std::FILE* stream, std::string_view text) {
  errno = 0;
  // ferror also reports an error left by earlier writes; errno may then still be 0, and EIO stands
  // in.
  if (std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0 &&
      !std::ferror(stream))
    return "";
  return std::strerror(errno != 0 ? errno : EIO);
}

int showOnStandardOutput(std::string_view program, std::string_view text) {
  const std::string failure = writeOut(stdout, text);
  if (failure.empty()) return exitStatus::ok;
  std::fprintf(stderr, "%.*s: standard output: %s\n", static_cast<int>(program.size()), program.data(),
               failure.c_str());
  return exitStatus::diskError;
}

}  // namespace veltor
