/*
 * Gives records the clock times of a data file's journal, keeps them current while the file grows,
 * and finds the records that stray from the interval. The constructor loads the times and keeps a
 * key made from the journal's file status. follow compares that key with a fresh one to choose
 * between loading again and extending the times it holds. offClock walks the journal's anchors and
 * takes the times it prints from the loaded records.
 */
#include "tools/veltor-data/ClockTimes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/datafile/TimeJournalFormat.h"
#include "tools/veltor-data/ShownText.h"

namespace veltor::data {

ClockTimes::ClockTimes(const std::string& path, bool use, const char* command, std::FILE* err) {
  // This return and the one for standard input leave path_ empty, which makes every later follow
  // return false at once.
  if (!use) return;
  const std::string prefix = std::string("veltor-data ") + command + ": ";
  if (path == "-") {
    std::fprintf(err, "%sstandard input has no time journal: times are elapsed only\n", prefix.c_str());
    return;
  }
  path_ = path;
  // Taken before the load: if the journal changes between the two, the next follow sees a
  // different key and reads it again.
  key_ = keyOf(journalName(path));
  times_ = RecordTimes::load(path);
  const std::string journal = escapedForTerminal(journalName(path));
  switch (times_.state()) {
    case RecordTimes::State::matched: break;
    case RecordTimes::State::absent:
      std::fprintf(err, "%s%s: no time journal beside it (%s): times are elapsed only\n", prefix.c_str(),
                   escapedForTerminal(path).c_str(), journal.c_str());
      break;
    case RecordTimes::State::refused:
      std::fprintf(err, "%s%s: %s; not used: times are elapsed only\n", prefix.c_str(), journal.c_str(),
                   escapedForTerminal(times_.problem()).c_str());
      break;
  }
}

ClockTimes::JournalKey ClockTimes::keyOf(const std::string& journal) {
  struct stat status {};
  // The zero key lets follow notice a journal that appears later or goes away, as it differs from
  // the key of a file that exists.
  if (::stat(journal.c_str(), &status) != 0) return {};
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<uint64_t>(status.st_size), status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec};
}

bool ClockTimes::follow(uint64_t records, bool startedAgain) {
  if (path_.empty()) return false;
  const JournalKey key = keyOf(journalName(path_));

  // A journal with its end is read again too: more records than it ends at are refused there.
  if (key == key_ && !startedAgain && !times_.journal().end) {
    times_.grown(records);
    return false;
  }
  key_ = key;
  times_ = RecordTimes::load(path_);
  return true;
}

std::string isoTime(ClockTime time, bool utc) { return clockText(time, 3, utc); }

namespace {

constexpr int64_t nanosPerSecond = 1'000'000'000;
constexpr int64_t slack = 50'000'000;  // the wait ending in one hundredth or the next is well inside it

// From one time to a later one, in nanoseconds; a double, which no two times can overflow.
double between(const ClockTime& before, const ClockTime& at) {
  return static_cast<double>(at.utcNanos) - static_cast<double>(before.utcNanos);
}

// Whether a step of `taken` nanoseconds suits an interval in seconds. An interval of 10 accepts
// 8.95 s to 10.05 s: a second less for whole-second readings, and the slack at both ends.
bool followsClock(double taken, int64_t interval) {
  constexpr double second = nanosPerSecond;
  if (interval <= 0) return taken >= 0 && taken <= second;
  const auto i = static_cast<double>(interval);
  return taken <= i * second + slack && taken >= (i - 1) * second - slack;
}

std::string secondsText(double nanos) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", nanos / nanosPerSecond);
  return text;
}

}  // namespace

std::vector<ClockTimes::OffClock> ClockTimes::offClock(size_t most, uint64_t& count) const {
  std::vector<OffClock> found;
  count = 0;
  const Journal& journal = times_.journal();
  // Without a start there is no interval to judge by, and without an anchor no step to check.
  if (journal.starts.empty() || journal.anchors.empty()) return found;
  const int64_t interval = journal.starts.back().intervalSeconds;
  const uint64_t timed = times_.timedRecords();
  // Counts before it looks at the room left, so `count` goes on rising after `found` has reached
  // `most`.
  auto note = [&](uint64_t line, const std::string& stamp) {
    ++count;
    if (found.size() >= most) return;
    const std::optional<ClockTime> atTime = of(line), beforeTime = of(line - 1);
    if (!atTime || !beforeTime) return;
    const ClockTime at = *atTime, before = *beforeTime;
    found.push_back({line, (stamp.empty() ? std::string() : stamp + " ") + "at " + isoTime(at, false) + ", " +
                               secondsText(between(before, at)) + " s on the clock after line " +
                               std::to_string(line - 1) + " at " + isoTime(before, false) +
                               (interval > 0 ? ", not " + std::to_string(interval) + " s" : std::string())});
  };
  for (size_t i = 0; i < journal.anchors.size(); ++i) {
    const JournalAnchor& a = journal.anchors[i];
    // An anchor covers the records before the next anchor; the last one runs through the final
    // timed record, hence the one added.
    const uint64_t end = i + 1 < journal.anchors.size() ? journal.anchors[i + 1].record : timed + 1;
    if (a.record > timed) break;
    const std::optional<ClockTime> at = of(a.record), before = of(a.record - 1);
    // The step onto an anchor is measured from the record before it, which belongs to the previous
    // anchor and may be at any distance. Record 1 has none before it.
    if (a.record >= 2 && at && before && !followsClock(between(*before, *at), interval)) note(a.record, a.stamp);
    // The records after the anchor keep its step: all of them follow the clock, or none.
    if (!followsClock(static_cast<double>(a.stepNanos), interval)) {
      // The next anchor may lie past the last timed record, so the stretch is cut off there.
      const uint64_t last = std::min(end - 1, timed);
      uint64_t line = a.record + 1;
      for (; line <= last && found.size() < most; ++line) note(line, "");
      if (line <= last) count += last + 1 - line;  // counted, not listed
    }
  }
  return found;
}

}  // namespace veltor::data
