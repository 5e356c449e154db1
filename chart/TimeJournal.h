#pragma once
// The time journal beside the data file (platform/datafile/TimeJournalFormat.h): a set sink that
// writes an anchor only where the records stop following their last anchor by more than
// `tolerance`, so that its size grows with the restarts and the irregular sets, not with the
// records. Sets that keep to the interval but wander within a span of two tolerances (the wait
// ends in one hundredth or the next) move the anchor to the middle of that span instead; sets
// that follow one another without waiting have their step fitted as they come. A journal that cannot be written
// costs no record: it is said once on stderr, emptied as far as it can be, and the run goes on.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Host.h"
#include "run/SetSink.h"

namespace veltor {

class TimeJournal : public SetSink {
 public:
  // The recovered time of every record lies within this of its set pulse.
  static constexpr std::chrono::nanoseconds tolerance = std::chrono::milliseconds(8);

  // `wholeRecords` counts the data file's records that have their line end, as the run does.
  TimeJournal(Host& host, std::function<uint64_t()> wholeRecords)
      : host_(host), wholeRecords_(std::move(wholeRecords)) {}

  void dataFileCreated(const std::string& fileName, bool ordinary) override;
  void chartStarted(const ChartStart& start) override;
  void setStarted(const SetValues& set) override;
  void channelTaken(const SetValues& set, const ChannelValue& value) override;
  void setTaken(const SetValues& set) override;
  void runEnding(RunEnd end) override;

  // A write or the creation failed at some time of the run.
  bool failed() const { return failed_; }

 private:
  void take(const SetValues& set);
  void write(const std::string& line);
  void anchor(const SetValues& set, int64_t pulse);
  void writeAnchor();
  // Whether the set of `record` at `pulse` keeps to the anchor, moved or refitted if need be.
  bool follows(uint64_t record, int64_t pulse);
  void fail(const std::string& why);

  Host& host_;
  std::function<uint64_t()> wholeRecords_;  // the data file's records with their line end
  std::unique_ptr<FileSink> file_;          // the journal of the data file, while it is written
  std::string name_;
  bool failed_ = false;
  int32_t interval_ = 0;       // of the chart, in seconds
  uint64_t anchorRecord_ = 0;  // the record of the last anchor; 0 before the first
  std::string anchorStamp_;    // its time stamp
  uint32_t anchorHash_ = 0;    // and the hash of its bytes
  int64_t anchorNanos_ = 0;    // its pulse, to the microsecond
  int64_t shiftNanos_ = 0;     // what the anchor as written lies after anchorNanos_
  bool fittedStep_ = false;    // the step is the sets' pace, not the interval
  // Interval step: the least and the greatest lateness of the records since the anchor. Fitted
  // step: the least and the greatest step that keeps them all within the tolerance.
  int64_t lowest_ = 0;
  int64_t highest_ = 0;
  int64_t stepNanos_ = 0;        // from one record to the next, as written
  int32_t offset_ = 0;           // local time's offset from UTC at the last anchor
  int64_t checkedMinute_ = 0;    // the minute whose offset was looked at last
  int64_t previousNanos_ = 0;    // the pulse of the last set
  uint64_t previousRecord_ = 0;  // its record
  SetValues last_;               // the last set, for the end's hash
  // The set begun since: a run may end after its line end and before its setTaken.
  std::optional<SetValues> pending_;
};

}  // namespace veltor
