#pragma once
// The clock times a command gives the records: those of the data file's time journal
// (FILE.times) when it belongs to the file; otherwise none, and the command says once, on stderr,
// that its times are elapsed only.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/datafile/RecordTimes.h"

namespace veltor::data {

class ClockTimes {
 public:
  // The journal of the data file `path` as the command line names it ("-": standard input, which
  // has none); `use` false (--no-journal) leaves it unread and says nothing. `command` names the
  // command in the note ("csv").
  ClockTimes(const std::string& path, bool use, const char* command, std::FILE* err);

  // A journal was found and belongs to the file.
  bool found() const { return times_.state() == RecordTimes::State::matched; }
  // The set pulse of the record on `line`, when the journal knows it.
  std::optional<ClockTime> of(uint64_t line) const { return times_.timeOf(line); }

  // For a file followed as it grows: it holds `records` whole records now, and `startedAgain`
  // when it was emptied and written again. The journal is read again when it changed or the file
  // started again; otherwise the records added take their times from it as it stands. True when
  // it was read again.
  bool follow(uint64_t records, bool startedAgain);

  // A record that does not follow the clock: more than `slack` later than the interval after
  // the record before, or more than a second and `slack` earlier (the clock is read in whole
  // seconds); for a negative interval, before it or more than a second after it.
  struct OffClock {
    uint64_t line;
    std::string text;  // "00:00:10 at TIME, 3.094 s on the clock after line 9 at TIME, not 1 s"
  };
  // Found from the journal alone, since between its anchors the records keep their step: the
  // first `most` in the file's order, and how many there are in all.
  std::vector<OffClock> offClock(size_t most, uint64_t& count) const;

 private:
  // What tells that the journal changed: its file, size and last change; all 0 where there is none.
  struct JournalKey {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t changed = 0;
    bool operator==(const JournalKey&) const = default;
  };
  static JournalKey keyOf(const std::string& journal);

  std::string path_;  // the data file; empty when the journal is not read
  JournalKey key_;    // of the journal as last read
  RecordTimes times_;
};

// The clock time in ISO 8601 with milliseconds: local time with its offset, or with `utc` UTC
// and "Z".
std::string isoTime(ClockTime time, bool utc);

}  // namespace veltor::data
