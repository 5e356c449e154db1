#pragma once
// A value-change dump of the port lines that the VELTOR board uses, for logic-analyser viewers
// and protocol decoders: one 1-bit signal per line, named as the link names them. The file is
// written as the run goes, in large blocks, and is complete once `close` has run (the destructor
// calls it).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace veltor {

class VcdTrace {
 public:
  // Creates `path` (emptying it) and writes the declarations. Throws std::runtime_error
  // ("PATH: reason") when the file cannot be created.
  explicit VcdTrace(const std::string& path);
  ~VcdTrace();
  VcdTrace(const VcdTrace&) = delete;
  VcdTrace& operator=(const VcdTrace&) = delete;

  // The levels of the data register and the status register at `at` (time since the board was
  // switched on). The first call dumps every line; later ones write a timestamp and the lines
  // that changed, if any did. Timestamps are microseconds and strictly increase: a change that
  // comes within the microsecond of the one before is moved on to the next microsecond.
  void record(std::chrono::nanoseconds at, uint8_t data, uint8_t status);

  // Hands what is buffered to the operating system.
  void flush();
  // Ends the dump with a last timestamp and closes the file; nothing is written after it.
  // False when a write failed somewhere; `error` then says what.
  bool close();
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  void writeOut(const std::string& text);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string buffer_;          // written, not yet handed over
  std::string error_;           // the first failure
  bool started_ = false;        // the initial values are dumped
  int64_t last_ = 0;            // the last timestamp written, in microseconds
  int64_t lastFlush_ = 0;       // the timestamp at the last hand-over
  uint8_t data_ = 0;            // the data register as last dumped
  uint8_t status_ = 0;          // the status register lines as last dumped
};

}  // namespace veltor
