/*
 * Turns a set's values, times and the logger's name into the text that other programs read. The
 * number and time functions only format what they are given. The name is either given or built
 * from host and port, and loggerNameProblem checks it byte by byte through utf8Length.
 */
#include "chart/ExportValues.h"

#include "chart/Chart.h"
#include "platform/ClockTime.h"
#include "platform/port/LptBase.h"

namespace veltor {

namespace {

struct SplitTime {
  int64_t seconds;       // since 1970, rounded down
  int64_t milliseconds;  // 0 to 999
};

SplitTime split(WallClock time) {
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  // Division truncates toward zero, so a negative remainder takes one second more off: -1 ms gives
  // second -1 and 999 ms, which keeps the milliseconds in 0 to 999.
  const int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  return {seconds, ms - seconds * 1000};
}

// Takes 0 to 999 only; a longer text would make the unsigned pad count wrap. 7 becomes "007".
std::string threeDigits(int64_t value) {
  std::string text = std::to_string(value);
  return std::string(3 - text.size(), '0') + text;
}

// One valid UTF-8 sequence starts at `at`: its length, or 0.
size_t utf8Length(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 0;
  // Tested before the loop below, so a sequence cut off by the end of the text is refused without
  // reading past it.
  if (length == 0 || at + length > text.size()) return 0;
  // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    point = point << 6 | (byte(at + i) & 0x3F);
  }
  static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, surrogates and points beyond Unicode; the bytes C0 80 decode to 0,
  // below the 0x80 that two bytes must reach.
  if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string plainMillivolts(float millivolts) {
  std::string text;
  for (char c : formatMillivolts(millivolts))
    if (c != ' ' && c != '%' && c != '+') text += c;
  return text;
}

std::string epochSecondsText(WallClock time) {
  const SplitTime t = split(time);
  return std::to_string(t.seconds) + "." + threeDigits(t.milliseconds);
}

std::string isoTimeText(WallClock time) {
  const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return clockText(ClockTime{nanos, 0}, 3, true);
}

std::string LoggerName::forPort(int32_t portBase) const {
  if (!given.empty()) return given;
  if (simulated) return hostName + "-sim";
  // A base other than that of LPT2 counts as LPT1.
  return hostName + (portBase == lptBase(2) ? "-lpt2" : "-lpt1");
}

std::string loggerNameProblem(const std::string& name) {
  if (name.empty()) return "the name is empty";
  for (size_t at = 0; at < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[at]);
    // '/' divides topics and '+' and '#' are a subscription's wildcards.
    if (c == '/' || c == '+' || c == '#') return std::string("the name cannot hold '") + name[at] + "'";
    if (c < 0x20 || c == 0x7F) return "the name cannot hold control characters";
    const size_t length = utf8Length(name, at);
    if (length == 0) return "the name is not UTF-8 text";
    // U+0080 to U+009F, the second set of control characters.
    if (c == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0) return "the name cannot hold control characters";
    at += length;
  }
  return {};
}

}  // namespace veltor
