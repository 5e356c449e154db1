// Millivolt values, the readouts beside the chart and the data-file records.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "chart/Chart.h"
#include "chart/ChartSinks.h"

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

float computeMillivolts(int32_t inputReading, int32_t zeroReading, int32_t scale) {
  // The difference times the scale is a 32-bit integer product; then float, / 32768.
  const int64_t difference = static_cast<int64_t>(inputReading) - zeroReading;
  const auto product = static_cast<int32_t>(difference * scale);
  return static_cast<float>(product) / 32768.0f;
}

// The raw reading, not the zero-corrected one.
bool isSoftOverrange(int32_t inputReading) { return std::llabs(inputReading) > overrangeLimit; }

ChannelValue channelValue(int16_t channel, int32_t inputReading, int32_t zeroReading, int32_t scale) {
  return {channel, inputReading, zeroReading, computeMillivolts(inputReading, zeroReading, scale),
          isSoftOverrange(inputReading)};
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

void printReadout(Run& run, const ChannelValue& value) {
  ScreenServices& s = run.services;
  const ChannelStyleEntry& style = run.chart.channelStyle.at(static_cast<size_t>(value.channel));

  s.setCursor(style.readoutRow, 1);
  s.serviceKeyEvents();
  s.setTextColour(style.colour);
  s.serviceKeyEvents();
  s.consoleWriteNumber(value.channel, false);
  s.serviceKeyEvents();
  s.consoleWrite(" ", false);
  s.serviceKeyEvents();
  s.consoleWrite(formatMillivolts(value.millivolts), false);
  s.serviceKeyEvents();
  s.consoleWrite("mV  ", true);
  s.serviceKeyEvents();
  // 18 blanks erase an earlier note.
  if (value.softOverrange) {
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

std::string recordValueText(float millivolts) { return " " + formatMillivolts(millivolts); }

void writeRecordValue(Run& run, const ChannelValue& value) {
  if (!run.settings.logging) return;
  run.services.fileWrite(recordValueText(value.millivolts), false);
  run.services.serviceKeyEvents();
}

void writeRecordEnd(Run& run) {
  if (!run.settings.logging) return;
  run.services.fileWrite("", true);
  run.services.serviceKeyEvents();
}

void Readout::channelTaken(const SetValues&, const ChannelValue& value) {
  printReadout(run_, value);
  run_.services.serviceKeyEvents();
}

void Record::setStarted(const SetValues& set) {
  writeRecordStart(run_, set.elapsedText);
  run_.services.serviceKeyEvents();
}

void Record::channelTaken(const SetValues&, const ChannelValue& value) {
  writeRecordValue(run_, value);
  run_.services.serviceKeyEvents();
}

void Record::setTaken(const SetValues&) {
  writeRecordEnd(run_);
  run_.services.serviceKeyEvents();
}

}  // namespace veltor
