/*
 * Covers the lines that the header's fast scan turns away. scanGeneralLine has parseRecordLine
 * split the line, copies the outcome into the ScannedRecord and lets exactHundredths convert each
 * value, while scanLoggerLineCalled wraps the inline scan in an ordinary call.
 */
#include "platform/datafile/RecordScan.h"

namespace veltor {

const char* scanLoggerLineCalled(const char* p, ScannedRecord& r) { return scanLoggerLine(p, r); }

// Digits gather in one integer and missing decimals are padded with zeros: "-12.5" gives 125, then
// 1250, then -1250. On false, `hundredths` is untouched.
bool exactHundredths(std::string_view text, int64_t& hundredths) {
  size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++at;
  int64_t value = 0;
  int whole = 0;
  for (; at < text.size() && scan::isDigit(text[at]); ++at) {
    if (++whole > 10) return false;
    value = value * 10 + scan::digit(text[at]);
  }
  int decimals = 0;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && scan::isDigit(text[at]); ++at, ++decimals) {
      if (decimals == 2) return false;
      value = value * 10 + scan::digit(text[at]);
    }
  }
  if (at != text.size() || whole == 0) return false;
  for (; decimals < 2; ++decimals) value *= 10;
  hundredths = negative ? -value : value;
  return true;
}

LineKind scanGeneralLine(std::string_view line, bool cut, ScannedRecord& record, std::string& why) {
  DataRecord parsed;
  if (parseRecordLine(line, cut, parsed, why) == LineKind::notRecord) return LineKind::notRecord;
  record.stamped = parsed.stamped;
  record.cut = parsed.cut;
  record.elapsedSeconds = parsed.elapsedSeconds;
  record.stampText = parsed.stampText;
  record.valueCount = parsed.valueCount;
  record.inexact = 0;
  // A pointer left from a line read four values at once would make value() ignore `texts`.
  record.fields = nullptr;
  for (int c = 0; c < parsed.valueCount; ++c) {
    const auto i = static_cast<size_t>(c);
    record.texts[i] = parsed.values[i];
    if (!exactHundredths(parsed.values[i], record.hundredths[i])) {
      record.inexact |= 1u << c;
      record.inexactMillivolts[i] = parsed.millivolts[i];
    }
  }
  return LineKind::record;
}

}  // namespace veltor
