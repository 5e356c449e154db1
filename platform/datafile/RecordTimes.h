#pragma once
// The clock times of a data file's records, from the time journal beside it: the journal is read
// whole and checked against the records it names (their count, stamps and hashes), so a journal
// of another run, or of a data file re-created or edited since, is refused rather than used. Needs
// nothing beyond the standard library.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/datafile/TimeJournalFormat.h"

namespace veltor {

class RecordTimes {
 public:
  enum class State : uint8_t {
    absent,   // no journal beside the data file
    refused,  // a journal that is not one, or not this data file's: problem() says why
    matched,  // timeOf gives the times
  };

  // Looks for the journal of `dataFile` (journalName) and checks it against the file.
  static RecordTimes load(const std::string& dataFile);
  // The same from a journal's text and the data file, read from where it stands.
  static RecordTimes match(const std::string& journalText, std::FILE* dataFile);

  State state() const { return state_; }
  // Why the journal was refused ("it does not belong to this data file (record 1 differs)").
  const std::string& problem() const { return problem_; }
  // The set pulse of the record on line `record` (1 for the first), when the journal knows it.
  std::optional<ClockTime> timeOf(uint64_t record) const;
  // The journal as read, and the records that have a time: the first ones, up to this count.
  const Journal& journal() const { return journal_; }
  uint64_t timedRecords() const { return state_ == State::matched ? timedRecords_ : 0; }
  // The data file has grown to `records` whole records while the journal stayed as it was read,
  // still without its end: the records added take their times from its last set, as a new
  // match would find.
  void grown(uint64_t records);

 private:
  State state_ = State::absent;
  std::string problem_;
  Journal journal_;
  uint64_t timedRecords_ = 0;  // records that have a time: the first ones, up to this count
};

}  // namespace veltor
