/*
 * Decides whether a time journal fits a data file, then works out clock times from it. load reads
 * the journal and opens the data file; match parses the one, walks the other once through
 * readFacts and compares the two. Only a matched state lets timeOf answer, and it counts steps
 * from the nearest anchor at or before the record. `timedRecords_` bounds those answers, and grown
 * can raise it while the journal has no end.
 */
#include "platform/datafile/RecordTimes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace veltor {

namespace {

// What the journal needs of the data file: its whole records (lines with their line end), and the
// hash and stamp of the ones it names.
struct RecordFacts {
  uint64_t records = 0;
  uint32_t lastHash = 0;
  std::vector<uint32_t> hashes;     // of the named records, in the journal's order
  std::vector<std::string> stamps;  // their time stamps
};

// Walks file and anchors side by side, so anchors must rise by record number: one that is out of
// order, repeated or past the file's end is never met, and `hashes` stays shorter than `anchors`.
// False means a read error, not a short file.
bool readFacts(std::FILE* file, const Journal& journal, RecordFacts& facts) {
  char* line = nullptr;
  size_t capacity = 0;
  size_t named = 0;
  for (ssize_t length; (length = ::getline(&line, &capacity, file)) > 0;) {
    if (line[length - 1] != '\n') break;  // a cut record: no set of the journal's
    // The hash covers the record without its LF or CR LF.
    size_t size = static_cast<size_t>(length) - 1;
    if (size > 0 && line[size - 1] == '\r') --size;
    const std::string_view record(line, size);
    ++facts.records;
    facts.lastHash = recordHash(record);
    if (named < journal.anchors.size() && journal.anchors[named].record == facts.records) {
      facts.hashes.push_back(facts.lastHash);
      // Without a blank, find gives npos and the whole record counts as the stamp.
      facts.stamps.emplace_back(record.substr(0, record.find(' ')));
      ++named;
    }
  }
  std::free(line);
  return std::ferror(file) == 0;
}

}  // namespace

RecordTimes RecordTimes::load(const std::string& dataFile) {
  const std::string name = journalName(dataFile);
  RecordTimes times;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    // Only a missing journal leaves the state absent; other stat failures refuse it.
    if (errno == ENOENT) return times;
    times.state_ = State::refused;
    times.problem_ = std::strerror(errno);
    return times;
  }
  if (!S_ISREG(st.st_mode)) {
    times.state_ = State::refused;
    times.problem_ = "not an ordinary file";
    return times;
  }
  std::ifstream in(name, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    times.state_ = State::refused;
    times.problem_ = "read error";
    return times;
  }
  std::FILE* data = std::fopen(dataFile.c_str(), "rb");
  if (!data) {
    times.state_ = State::refused;
    times.problem_ = "the data file: " + std::string(std::strerror(errno));
    return times;
  }
  times = match(text, data);
  std::fclose(data);
  return times;
}

// The state starts as refused, so each early return carries it, and only the last lines turn it to
// matched. Reading begins at the file's current position, which has to be the start for record
// numbers to agree.
RecordTimes RecordTimes::match(const std::string& journalText, std::FILE* dataFile) {
  RecordTimes times;
  times.state_ = State::refused;
  auto refuse = [&](const std::string& why) {
    times.problem_ = why;
    return times;
  };
  std::string why;
  if (!parseJournal(journalText, times.journal_, why)) return refuse("not a time journal: " + why);
  const Journal& j = times.journal_;
  RecordFacts facts;
  if (!readFacts(dataFile, j, facts)) return refuse("the data file could not be read to its end");
  const std::string other = "it does not belong to this data file (";
  if (!j.anchors.empty() && j.anchors.front().record != 1)
    return refuse(other + "its first set is not the first record)");
  // The count of hashes is also the index of the first anchor not met: with anchors 1, 50 and 90
  // and 60 records, two hashes are found and record 90 is reported.
  if (facts.hashes.size() != j.anchors.size()) {
    return refuse(other + "it names record " + std::to_string(j.anchors[facts.hashes.size()].record) +
                  ", the data file holds " + std::to_string(facts.records) + ")");
  }
  for (size_t i = 0; i < j.anchors.size(); ++i) {
    if (facts.hashes[i] != j.anchors[i].hash || facts.stamps[i] != j.anchors[i].stamp) {
      return refuse(other + "record " + std::to_string(j.anchors[i].record) + " differs)");
    }
  }
  // Records it never anchored have no time: a journal that names some is not this file's.
  const uint64_t named = j.end ? j.end->records : facts.records;
  if (j.anchors.empty() && named > 0) {
    return refuse(other + "it names no record, the data file holds " + std::to_string(facts.records) + ")");
  }
  times.timedRecords_ = facts.records;
  // With an end at record 100, a file of 100 records must also have the same last hash; 101
  // records pass, but only the first 100 get times; 99 or 102 are refused.
  if (j.end) {
    // A run ended between a record's line end and its entry here leaves one record more.
    const bool sameEnd = facts.records == j.end->records && (facts.records == 0 || facts.lastHash == j.end->hash);
    if (!sameEnd && facts.records != j.end->records + 1) {
      return refuse(other + "it ends at record " + std::to_string(j.end->records) + ", the data file holds " +
                    std::to_string(facts.records) + ")");
    }
    if (!sameEnd) times.timedRecords_ = j.end->records;
  }
  times.state_ = State::matched;
  return times;
}

// An ended journal keeps its limit, and a smaller count never lowers it.
void RecordTimes::grown(uint64_t records) {
  if (state_ == State::matched && !journal_.end) timedRecords_ = std::max(timedRecords_, records);
}

// upper_bound finds the first anchor past the record, so the one before it applies: with anchors
// at 1 and 50, record 60 lies 10 steps after anchor 50, and record 50 itself takes zero steps.
std::optional<ClockTime> RecordTimes::timeOf(uint64_t record) const {
  if (state_ != State::matched || record == 0 || record > timedRecords_) return std::nullopt;
  const auto& anchors = journal_.anchors;
  auto after = std::upper_bound(anchors.begin(), anchors.end(), record,
                                [](uint64_t r, const JournalAnchor& a) { return r < a.record; });
  // Reached when a journal without anchors matched an empty file that has since grown.
  if (after == anchors.begin()) return std::nullopt;
  const JournalAnchor& anchor = *std::prev(after);
  const auto steps = static_cast<int64_t>(record - anchor.record);
  // A time past what nanoseconds hold is none.
  int64_t utc = 0;
  if (__builtin_mul_overflow(steps, anchor.stepNanos, &utc) || __builtin_add_overflow(utc, anchor.pulse.utcNanos, &utc))
    return std::nullopt;
  return ClockTime{utc, anchor.pulse.offsetSeconds};
}

}  // namespace veltor
