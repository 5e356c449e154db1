// Millivolt values, the readouts beside the chart and the data-file records.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "chart/Chart.h"

namespace veltor {

namespace {

constexpr int64_t overrangeLimit = 34880;  // |InputReading| above this is soft overrange

// |v| in hundredths, rounded to nearest with halves away from zero, taken exactly from the binary
// value of v (|v| below 2^24, where a float can have a fraction).
uint64_t hundredths(float magnitude) {
  int exponent = 0;
  const float fraction = std::frexp(magnitude, &exponent);  // magnitude = fraction * 2^exponent
  // magnitude = mantissa / 2^shift exactly, mantissa below 2^24.
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 24));
  const int shift = 24 - exponent;
  if (shift <= 0) return (mantissa << -shift) * 100;
  // Below 2^-36 the value is far from 0.005; the shift would not fit.
  if (shift > 60) return 0;
  return (mantissa * 100 + (uint64_t{1} << (shift - 1))) >> shift;
}

}  // namespace

void computeMillivolts(Run& run, int16_t channel) {
  // The difference times the scale is a 32-bit integer product; then float, / 32768.
  const int64_t difference = static_cast<int64_t>(run.board.inputReading) - run.board.zeroReading;
  const auto product = static_cast<int32_t>(difference * run.settings.scale);
  run.chart.channelMillivolts.at(static_cast<size_t>(channel)) = static_cast<float>(product) / 32768.0f;
}

std::string formatMillivolts(float value) {
  // The sign is the value's own, before rounding; zero (and -0) shows "+".
  std::string text = value < 0 ? "-" : "+";
  const float magnitude = std::fabs(value);
  if (!(magnitude < 0x1p24f)) {
    // Whole numbers (or not numbers at all): no rounding to do, the decimals are 00.
    char digits[64];
    auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<double>(magnitude), std::chars_format::fixed, 0).ptr;
    text.append(digits, end);
    text += ".00";
  } else {
    const uint64_t cents = hundredths(magnitude);
    text += std::to_string(cents / 100);
    text += '.';
    text += static_cast<char>('0' + cents % 100 / 10);
    text += static_cast<char>('0' + cents % 10);
  }
  if (text.size() <= 7) return std::string(7 - text.size(), ' ') + text;
  return "%" + text;
}

void printReadout(Run& run, int16_t channel) {
  ScreenServices& s = run.services;
  const ChannelStyleEntry& style = run.chart.channelStyle.at(static_cast<size_t>(channel));
  const float millivolts = run.chart.channelMillivolts.at(static_cast<size_t>(channel));

  s.setCursor(style.readoutRow, 1);
  s.serviceKeyEvents();
  s.setTextColour(style.colour);
  s.serviceKeyEvents();
  s.consoleWriteNumber(channel, false);
  s.serviceKeyEvents();
  s.consoleWrite(" ", false);
  s.serviceKeyEvents();
  s.consoleWrite(formatMillivolts(millivolts), false);
  s.serviceKeyEvents();
  s.consoleWrite("mV  ", true);
  s.serviceKeyEvents();
  // The raw reading, not the zero-corrected one; 18 blanks erase an earlier note.
  const bool overrange = std::llabs(run.board.inputReading) > overrangeLimit;
  run.chart.softOverrange.at(static_cast<size_t>(channel)) = overrange;
  if (overrange) {
    s.consoleWrite("    SOFT OVERRANGE", true);
  } else {
    s.consoleWrite("                  ", true);
  }
  s.serviceKeyEvents();
}

void writeRecordStart(Run& run, std::string_view text) {
  if (!run.settings.logging) return;
  run.services.fileWrite(text, false);
  run.services.serviceKeyEvents();
}

void writeRecordValue(Run& run, int16_t channel) {
  if (!run.settings.logging) return;
  run.services.fileWrite(" " + formatMillivolts(run.chart.channelMillivolts.at(static_cast<size_t>(channel))), false);
  run.services.serviceKeyEvents();
}

void writeRecordEnd(Run& run) {
  if (!run.settings.logging) return;
  run.services.fileWrite("", true);
  run.services.serviceKeyEvents();
}

}  // namespace veltor
