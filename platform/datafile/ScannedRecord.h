#pragma once
// One line of a data file as the scan of the whole file gives it: the time stamp and each value
// as views into the scan's buffer, and each value as an exact count of hundredths of a millivolt
// where it has at most two decimals (every value the logger writes).
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/datafile/RecordReader.h"

namespace veltor {

struct ScannedRecord {
  uint64_t line = 0;                                          // within its part of the file, from 1
  uint64_t offset = 0;                                        // of its line in the file
  bool stamped = false;                                       // false only for a record cut inside its time stamp
  bool cut = false;                                           // the file's last line, without its line end
  int64_t elapsedSeconds = 0;                                 // the time stamp
  std::string_view stampText;                                 // the time stamp as written
  int valueCount = 0;                                         // values held, 0 to 4
  std::array<std::string_view, largestChannelCount> texts{};  // each value as written, unless `fields`
  const char* fields = nullptr;                               // four values read at once: their 8-byte fields
  // The scan's last hours read at once: their bytes as written and the one after them (the low
  // `hoursCount` + 1 of the word, the others 0; at first none, which no word matches), and as a number.
  uint64_t hoursBytes = 1, hoursMask = 0;
  int hoursCount = 0;
  int64_t hours = 0;
  std::array<int64_t, largestChannelCount> hundredths{};        // each value in 0.01 mV, where exact
  unsigned inexact = 0;                                         // bit c: value c is not whole hundredths
  std::array<double, largestChannelCount> inexactMillivolts{};  // such a value: the nearest double

  bool exact(int c) const { return ((inexact >> c) & 1u) == 0; }
  // Value c as written, no "%" or "+": of a line read four values at once, its field from the
  // first byte past the blanks and the "+", found when it is asked for.
  std::string_view value(int c) const {
    if (fields == nullptr) return texts[static_cast<size_t>(c)];
    const char* field = fields + 8 * c;
    uint64_t bytes;
    std::memcpy(&bytes, field, sizeof bytes);
    const int from = textFrom(bytes);
    return std::string_view(field + from, static_cast<size_t>(8 - from));
  }
  // Where the text of a field read four values at once begins, the field's 8 bytes as a word:
  // at the first byte above "+" (a "-" or a digit).
  static int textFrom(uint64_t field) {
    return __builtin_ctzll((field + 0x5454545454545454ull) & 0x8080808080808080ull) / 8;
  }
  // The nearest double to value c, as the file's text gives it.
  double millivolts(int c) const {
    const auto i = static_cast<size_t>(c);
    return exact(c) ? static_cast<double>(hundredths[i]) / 100.0 : inexactMillivolts[i];
  }
};

}  // namespace veltor
