#pragma once
// Reads one line of a data file into a ScannedRecord. The logger's own layout (a time stamp of
// hours, minutes and seconds, values with two decimals after blanks, CR LF) is read in one pass
// that also finds the line's end; anything else goes to the reader's general line parser, so that
// both give the same records, values and reasons.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/datafile/ScannedRecord.h"

namespace veltor {

namespace scan {
inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline int digit(char c) { return c - '0'; }

// Bytes the scan may read past the line feed after the data: a field is taken 8 bytes at a time.
inline constexpr size_t readAhead = 16;

// A value in the picture of the logger's file, 8 bytes from the blank before it: " +123.45",
// "  -12.50", "   +0.00", the point at byte 5. Taken 8 bytes at once: its hundredths and the
// bytes of its text (from the sign when it is "-", else after it); false for anything else.
inline bool loggerField(const char* p, int64_t& hundredths, const char*& text) {
  constexpr uint64_t high = 0x8080808080808080ull;
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  const uint64_t low = v & 0x7F7F7F7F7F7F7F7Full;
  const uint64_t digits = ((low | high) - 0x3030303030303030ull) & ~(low + 0x4646464646464646ull) & ~v & high;
  // A blank, sign and digits in bytes 1 to 4 (the digits ending at byte 4), the point, two digits.
  if ((v & 0xFF) != ' ' || ((v >> 40) & 0xFF) != '.' || (digits & 0x8080008000000000ull) != 0x8080008000000000ull)
    return false;
  const auto whole = static_cast<uint32_t>(digits >> 8);     // bytes 1 to 4
  const int first = __builtin_ctz(whole | 0x80000000u) / 8;  // the sign's byte, before the first digit
  if (first == 0 || whole != (0x80808080u & (~0u << (8 * first)))) return false;
  const auto sign = static_cast<char>(v >> (8 * first));
  const uint64_t blanks = (uint64_t{1} << (8 * first)) - 256;  // bytes 1 to first-1
  if ((sign != '+' && sign != '-') || (v & blanks) != (0x2020202020202020ull & blanks)) return false;
  if (p[8] != ' ' && p[8] != '\r' && p[8] != '\n') return false;
  // The digits' values, the point left out: 0 0 d d d d d d, read as one eight-digit number.
  const uint64_t values = v & 0x0F0F0F0F0F0F0F0Full & ((digits >> 7) * 0xFF);
  uint64_t n = ((values & 0x000000FFFFFFFF00ull) << 8) | (values & 0xFFFF000000000000ull);
  n = (n * 2561) >> 8;
  n = ((n & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  n = ((n & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
  hundredths = sign == '-' ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
  text = sign == '-' ? p + first : p + first + 1;
  return true;
}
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
  while (isDigit(*p) && p - line <= 12) hours = hours * 10 + digit(*p++);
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
    if (count < largestChannelCount) {
      const char* text = nullptr;
      const auto index = static_cast<size_t>(count);
      if (scan::loggerField(p, r.hundredths[index], text)) {
        r.values[index] = std::string_view(text, static_cast<size_t>(p + 8 - text));
        ++count;
        p += 8;
        continue;
      }
    }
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
    while (isDigit(*p) && p - digits <= 10) value = value * 10 + digit(*p++);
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
