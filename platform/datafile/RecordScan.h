#pragma once
// Reads one line of a data file into a ScannedRecord. The logger's own layout (a time stamp of
// hours, minutes and seconds, values with two decimals after blanks, CR LF) is read in one pass
// that also finds the line's end; anything else goes to the reader's general line parser, so that
// both give the same records, values and reasons.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datafile/ScannedRecord.h"

namespace veltor {

namespace scan {
inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline int digit(char c) { return c - '0'; }
}  // namespace scan

// The line at `p` in the logger's layout, read up to and including its line feed: the record is
// set and the byte after the line feed returned. Anything else gives nullptr, the record left in
// any state. The bytes from `p` on must hold a line feed (a sentinel after the data will do): the
// reading stops at the first one.
inline const char* scanLoggerLine(const char* p, ScannedRecord& r) {
  using scan::digit;
  using scan::isDigit;
  const char* const line = p;
  int64_t hours = 0;
  while (isDigit(*p)) hours = hours * 10 + digit(*p++);
  if (p == line || p - line > 12 || *p != ':') return nullptr;
  if (!isDigit(p[1]) || !isDigit(p[2]) || p[3] != ':' || !isDigit(p[4]) || !isDigit(p[5])) return nullptr;
  const int minutes = digit(p[1]) * 10 + digit(p[2]);
  const int seconds = digit(p[4]) * 10 + digit(p[5]);
  if (minutes > 59 || seconds > 59) return nullptr;
  p += 6;
  r.stamped = true;
  r.cut = false;
  r.elapsedSeconds = hours * 3600 + minutes * 60 + seconds;
  r.stampText = std::string_view(line, static_cast<size_t>(p - line));
  r.inexact = 0;
  int count = 0;
  while (*p == ' ') {
    while (*p == ' ') ++p;
    if (*p == '\r' || *p == '\n') break;
    if (count == largestChannelCount) return nullptr;
    if (*p == '%') ++p;
    bool negative = false;
    const char* text = p;
    if (*p == '+') {
      text = ++p;
    } else if (*p == '-') {
      negative = true;
      ++p;
    }
    const char* digits = p;
    int64_t value = 0;
    while (isDigit(*p)) value = value * 10 + digit(*p++);
    // Ten whole digits at most keep every sum of a part of the file inside 64 bits.
    if (p == digits || p - digits > 10) return nullptr;
    if (p[0] != '.' || !isDigit(p[1]) || !isDigit(p[2])) return nullptr;
    value = value * 100 + digit(p[1]) * 10 + digit(p[2]);
    p += 3;
    if (*p != ' ' && *p != '\r' && *p != '\n') return nullptr;
    const auto index = static_cast<size_t>(count++);
    r.hundredths[index] = negative ? -value : value;
    r.values[index] = std::string_view(text, static_cast<size_t>(p - text));
  }
  if (*p == '\r') ++p;
  if (*p != '\n' || count == 0) return nullptr;
  r.valueCount = count;
  return p + 1;
}

// Any line, its line end removed (`cut`: it had none), through the general parser; the values
// as hundredths where they are whole hundredths. On notRecord, `why` says what is wrong.
LineKind scanGeneralLine(std::string_view line, bool cut, ScannedRecord& record, std::string& why);

// A value's text ("-12.5", "7", "0.0078125") as whole hundredths: false when it has more than
// two decimals or more than ten whole digits.
bool exactHundredths(std::string_view text, int64_t& hundredths);

}  // namespace veltor
