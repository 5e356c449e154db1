#pragma once
// The records view reads: a stretch of a data file's bytes, from a line's start, read with pread
// so that many stretches of one file can be read in any order, each record with the byte offset
// of its line. The first pass reads the whole file; a deep zoom reads again the few it shows.
#include <array>
#include <cstdint>
#include <string>

#include "platform/datafile/RecordReader.h"

namespace veltor::data {

// One record as the view keeps it: each value in hundredths of a millivolt, as the logger writes
// them (two decimals), so that what the view shows is what the file holds.
struct ViewRecord {
  uint64_t offset = 0;  // of its line in the file
  uint64_t line = 0;    // 1 for the first line of the file
  bool stamped = false;
  int64_t stamp = 0;  // elapsed seconds
  int valueCount = 0;
  std::array<int32_t, largestChannelCount> hundredths{};
  bool cut = false;  // the last line, without its line end
};

// Hundredths of a millivolt of a value, within what 32 bits hold.
int32_t hundredthsOf(double millivolts);

class ViewRecordSpan {
 public:
  enum class Result : uint8_t { record, notRecord, end };

  // Bytes `from` (a line's start: the file's start, or just after a line end) to `to` of the
  // open file `descriptor`. `line` is the number of the first line; `channelCount` the first
  // record's count when the span is not the file's start (0: taken from the first record).
  ViewRecordSpan(int descriptor, uint64_t from, uint64_t to, uint64_t line, int channelCount)
      : reader_(descriptor, from, to, line, channelCount) {}

  Result next();
  const ViewRecord& record() const { return record_; }
  const std::string& why() const { return reader_.why(); }
  int channelCount() const { return reader_.channelCount(); }
  const std::string& readError() const { return reader_.readError(); }
  // The offset of the first byte not yet handed out.
  uint64_t offset() const { return reader_.offset(); }

 private:
  RecordReader reader_;
  ViewRecord record_;
};

}  // namespace veltor::data
