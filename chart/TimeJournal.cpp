#include "chart/TimeJournal.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "chart/Chart.h"
#include "platform/Clock.h"
#include "platform/datafile/TimeJournalFormat.h"
#include "platform/Unwind.h"

namespace veltor {

namespace {

constexpr int64_t nanosPerSecond = 1'000'000'000;
constexpr int64_t nanosPerMinute = 60 * nanosPerSecond;

int64_t floorDivide(int64_t value, int64_t by) { return value / by - (value % by < 0 ? 1 : 0); }

int64_t nanosOf(WallClock at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// The record's bytes as the data file holds them, without the line end.
std::string recordOf(const SetValues& set) {
  std::string record = set.elapsedText;
  for (int i = 0; i < set.channelCount; ++i)
    record += recordValueText(set.channels.at(static_cast<size_t>(i)).millivolts);
  return record;
}

}  // namespace

void TimeJournal::dataFileCreated(const std::string& fileName, bool ordinary) {
  if (file_) {
    try {
      file_->close();
    } catch (const RunTimeError& error) {
      fail(error.what());
    }
    file_.reset();
  }
  anchorRecord_ = 0;
  last_ = {};
  pending_.reset();
  // A device has nothing beside it to keep a journal in.
  if (!ordinary) return;
  name_ = journalName(fileName);
  try {
    file_ = host_.createFileBeside(name_, "the time journal");
  } catch (const RunTimeError& error) {
    fail(error.what());
    return;
  }
  write(std::string(journalFormatLine));
}

void TimeJournal::chartStarted(const ChartStart& start) {
  if (!file_ || !start.logging) return;
  interval_ = start.intervalSeconds;
  anchorRecord_ = 0;
  write(startLine({localClockTime(start.clock), start.intervalSeconds, start.channelCount}));
}

void TimeJournal::setStarted(const SetValues& set) {
  if (file_) pending_ = set;
}

void TimeJournal::channelTaken(const SetValues&, const ChannelValue& value) {
  if (pending_) pending_->channels.at(static_cast<size_t>(value.channel - 1)) = value;
}

void TimeJournal::setTaken(const SetValues& set) {
  pending_.reset();
  take(set);
}

void TimeJournal::take(const SetValues& set) {
  if (!file_ || set.records == 0) return;
  // A regular set costs this arithmetic and no system call.
  const int64_t pulse = nanosOf(set.pulseTime);
  bool irregular = anchorRecord_ == 0 || !follows(set.records, pulse);
  // Local time changes its offset only on a whole minute.
  const int64_t minute = floorDivide(pulse, nanosPerMinute);
  if (minute != checkedMinute_) {
    checkedMinute_ = minute;
    if (localOffsetAt(set.pulseTime) != offset_) irregular = true;
  }
  if (irregular) anchor(set, pulse);
  previousNanos_ = pulse;
  previousRecord_ = set.records;
  last_ = set;
}

bool TimeJournal::follows(uint64_t record, int64_t pulse) {
  const int64_t tol = tolerance.count();
  const auto steps = static_cast<int64_t>(record - anchorRecord_);
  if (fittedStep_) {
    // The steps that keep this record within the tolerance, from the anchor as written.
    const int64_t since = pulse - anchorNanos_;
    const int64_t least = -floorDivide(-(since - tol), steps);
    const int64_t most = floorDivide(since + tol, steps);
    const int64_t lowest = std::max(lowest_, least);
    const int64_t highest = std::min(highest_, most);
    if (lowest > highest) return false;
    lowest_ = lowest;
    highest_ = highest;
    if (stepNanos_ < least || stepNanos_ > most) {
      // A step that keeps every record since the anchor within the tolerance, this one too.
      stepNanos_ = lowest + (highest - lowest) / 2;
      writeAnchor();
    }
    return true;
  }
  const int64_t late = pulse - anchorNanos_ - steps * stepNanos_;
  const int64_t lowest = std::min(lowest_, late);
  const int64_t highest = std::max(highest_, late);
  const bool kept = std::llabs(late - shiftNanos_) <= tol;
  if (!kept && highest - lowest > 2 * tol - 2000) return false;
  lowest_ = lowest;
  highest_ = highest;
  if (!kept) {
    // The middle, to the microsecond, is within the tolerance of every record since the anchor.
    shiftNanos_ = floorDivide(lowest + highest, 2000) * 1000;
    writeAnchor();
  }
  return true;
}

void TimeJournal::anchor(const SetValues& set, int64_t pulse) {
  // The step the sets that follow are likely to keep: the interval after a late set; when two sets
  // in a row come later than the interval, or the sets follow one another without waiting, the
  // pace they show, fitted as they come.
  const int64_t interval = int64_t{interval_} * nanosPerSecond;
  bool fitted = interval <= 0;
  int64_t step = fitted ? 0 : interval;
  if (anchorRecord_ != 0 && anchorRecord_ == previousRecord_) {
    const int64_t pace = pulse - previousNanos_;
    if (fitted || pace > interval + tolerance.count()) {
      step = pace;
      fitted = true;
    }
  } else if (anchorRecord_ != 0 && fittedStep_) {
    step = stepNanos_;
    fitted = true;
  }
  // As the journal writes it, so that what the writer expects is what a reader computes.
  anchorNanos_ = floorDivide(pulse, 1000) * 1000;
  shiftNanos_ = 0;
  fittedStep_ = fitted;
  lowest_ = fitted ? std::numeric_limits<int64_t>::min() : 0;
  highest_ = fitted ? std::numeric_limits<int64_t>::max() : 0;
  stepNanos_ = step;
  offset_ = localOffsetAt(set.pulseTime);
  anchorRecord_ = set.records;
  anchorStamp_ = set.elapsedText;
  anchorHash_ = recordHash(recordOf(set));
  writeAnchor();
}

void TimeJournal::writeAnchor() {
  write(anchorLine({anchorRecord_, anchorStamp_, anchorHash_, {anchorNanos_ + shiftNanos_, offset_}, stepNanos_}));
}

void TimeJournal::runEnding(RunEnd) {
  if (!file_) return;
  // The data file, closed by now, may hold the begun set's record whole: it gets its entry here.
  // A record cut short, or whose line end failed, is not counted and gets none.
  if (pending_ && wholeRecords_() == last_.records + 1) {
    pending_->records = last_.records + 1;
    take(*pending_);
  }
  pending_.reset();
  write(endLine({last_.records, last_.records > 0 ? recordHash(recordOf(last_)) : 0}));
  if (!file_) return;
  try {
    file_->close();
  } catch (const RunTimeError& error) {
    fail(error.what());
  }
  file_.reset();
}

void TimeJournal::write(const std::string& line) {
  if (!file_) return;
  try {
    file_->write(line + "\n");
  } catch (const RunTimeError& error) {
    fail(error.what());
  }
}

void TimeJournal::fail(const std::string& why) {
  if (!failed_) {
    host_.hostReport("veltor: the time journal stops: " + why +
                     "; the data file goes on, its records without clock times\n");
  }
  failed_ = true;
  if (!file_) return;
  // Half a journal would give the records after the failure wrong times.
  file_->discard();
  try {
    file_->close();
  } catch (const RunTimeError&) {
  }
  file_.reset();
}

}  // namespace veltor
