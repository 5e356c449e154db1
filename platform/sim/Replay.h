#pragma once
// A data file played on one input of the simulated board: one record per set, the next at each
// set pulse, from the start again after the last. The file is read as a stream, opened at the
// first pulse; cut records and lines that are not records are passed over.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/datafile/RecordReader.h"

namespace veltor {

class Replay {
 public:
  // Plays the values of `column` (1 to 4) of the data file at `path`.
  Replay(std::string path, int column);

  // Moves to the next whole record that holds the column.
  void advance();
  // The value of the current record at the board's resolution, 1/64 mV (0 before the first).
  double millivolts() const { return static_cast<double>(counts_) / 64.0; }

 private:
  std::string path_;
  int column_;
  std::unique_ptr<RecordReader> reader_;
  int64_t counts_ = 0;
};

// Why `path` cannot be replayed from `column`: it cannot be read, or holds no whole record with
// that many values before its first line that is not a record. Empty when it can be.
std::string replayProblem(const std::string& path, int column);

}  // namespace veltor
