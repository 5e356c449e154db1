/*
 * Copies each record a RecordReader parses into one reused ViewRecord, its millivolts rounded to
 * hundredths, so a later next() overwrites what record() refers to.
 */
#include "tools/veltor-data/ViewRecords.h"

#include <cmath>

namespace veltor::data {

int32_t hundredthsOf(double millivolts) {
  const double h = std::nearbyint(millivolts * 100);
  // Negated so that NaN is caught here too: casting it to an integer would be undefined.
  if (!(h > -2147483647.0)) return -2147483647;
  if (!(h < 2147483647.0)) return 2147483647;
  return static_cast<int32_t>(h);
}

ViewRecordSpan::Result ViewRecordSpan::next() {
  switch (reader_.next()) {
    case RecordReader::Result::end: return Result::end;
    case RecordReader::Result::notRecord:
      // Only line and offset are set; the other fields keep the previous record's values.
      record_.line = reader_.record().line;
      record_.offset = reader_.lineOffset();
      return Result::notRecord;
    case RecordReader::Result::record: break;
  }
  const DataRecord& parsed = reader_.record();
  record_.offset = reader_.lineOffset();
  record_.line = parsed.line;
  record_.stamped = parsed.stamped;
  record_.stamp = parsed.elapsedSeconds;
  record_.valueCount = parsed.valueCount;
  // Slots past valueCount are zeroed, or they would keep an earlier record's values.
  for (size_t i = 0; i < largestChannelCount; ++i)
    record_.hundredths[i] = i < static_cast<size_t>(parsed.valueCount) ? hundredthsOf(parsed.millivolts[i]) : 0;
  record_.cut = parsed.cut;
  return Result::record;
}

}  // namespace veltor::data
