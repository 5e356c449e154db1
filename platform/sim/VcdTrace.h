#pragma once
// A value-change dump of the port lines that the VELTOR board uses, for logic-analyser viewers
// and protocol decoders: one 1-bit signal per line, named as the link names them. The file is
// written as the run goes, in large blocks, and is complete once `close` has run (the destructor
// calls it).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/LoggerFiles.h"

namespace veltor {

class VcdTrace {
 public:
  // Creates `path` (emptying it) and writes the declarations. `zero`, when given, is the wall-clock
  // time of timestamp 0, written as the dump's date. The file is opened as one of the run's
  // `files` (LoggerFiles) where given. Throws std::runtime_error ("PATH: reason") when the file
  // cannot be created or is refused.
  explicit VcdTrace(const std::string& path, std::optional<std::chrono::system_clock::time_point> zero = {},
                    LoggerFiles* files = nullptr);
  ~VcdTrace();
  VcdTrace(const VcdTrace&) = delete;
  VcdTrace& operator=(const VcdTrace&) = delete;

  // The levels of the data register and the status register at `at` (time since the board was
  // switched on). The first call dumps every line; later ones write a timestamp and the lines
  // that changed, if any did. Timestamps are nanoseconds, each change stamped with its own `at`;
  // changes in the same nanosecond share one timestamp, and a time before the last one written
  // (a clock that went back) is stamped with the last one.
  void record(std::chrono::nanoseconds at, uint8_t data, uint8_t status);
  // The dump ends at `at` (or a nanosecond after the last change, if that is later).
  void endAt(std::chrono::nanoseconds at) { end_ = at.count(); }

  // Hands what is buffered to the operating system.
  void flush();
  // Ends the dump with a last timestamp and closes the file; nothing is written after it.
  // False when a write failed somewhere; `error` then says what.
  bool close();
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // `tell` hears of the first failure ("PATH: reason") when it happens, not only at the close.
  void onFailure(std::function<void(const std::string&)> tell) { tell_ = std::move(tell); }

 private:
  void writeOut(const std::string& text);
  void failed(int error);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string buffer_;                            // written, not yet handed over
  std::string error_;                             // the first failure
  std::function<void(const std::string&)> tell_;  // hears of it at once
  bool started_ = false;                          // the initial values are dumped
  int64_t last_ = 0;                              // the last timestamp written, in nanoseconds
  int64_t end_ = 0;                               // where the dump ends, if later than last_
  int64_t lastFlush_ = 0;                         // the timestamp at the last hand-over
  uint8_t data_ = 0;                              // the data register as last dumped
  uint8_t status_ = 0;                            // the status register lines as last dumped
};

}  // namespace veltor
