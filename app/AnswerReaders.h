#pragma once
// The dialogue's answer readers. Parsing a typed line is a pure function, so every rule can be
// tested on its own; the readers around it take a line from the console and, for a malformed
// answer or an overflow, report it and take another line until the answer is well formed.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ScreenServices.h"

namespace veltor {

enum class AnswerKind {
  value,      // well formed; `value` holds it
  malformed,  // "Redo from start"
  overflow,   // "Overflow", then "Redo from start"
};

template <typename T>
struct Answer {
  AnswerKind kind = AnswerKind::value;
  T value{};
  bool operator==(const Answer&) const = default;
};

// A number: decimal with an optional E or D exponent and blanks ignored inside it, &H hex, &O or &
// octal; an empty answer is 0; only blanks may follow. Rounded half to even from the exact value;
// outside -32768 to 32767, or a hex or octal value above 32767, is an overflow.
Answer<int16_t> parseIntegerAnswer(std::string_view line);
// The same forms, rounded once to the nearest single-precision float; beyond its range is an
// overflow.
Answer<float> parseSingleAnswer(std::string_view line);
// The interval: a single answer taken down to its floor, which must lie in the 32-bit signed range.
Answer<int32_t> parseIntervalAnswer(std::string_view line);
// Text: leading blanks skipped; either "quoted" (only blanks after the closing quote) or the rest
// of the line without trailing spaces and without a comma. Never an overflow.
Answer<std::string> parseTextAnswer(std::string_view line);

// Take lines with consoleReadLine until one is well formed and return its value.
int16_t readIntegerAnswer(ScreenServices& services);
float readSingleAnswer(ScreenServices& services);
int32_t readIntervalAnswer(ScreenServices& services);
std::string readTextAnswer(ScreenServices& services);

}  // namespace veltor
