#pragma once
// The time journal: a plain text file beside the data file (its name with ".times" appended) that
// tells the wall-clock instant of every record's set pulse. One line per entry:
//
//   veltor-times 1
//   start 2026-12-26T00:20:31.123456+01:00 interval 5 channels 2
//   set 1 00:00:00 3fa2b1c0 2026-12-26T00:20:31.130021+01:00 step 5.000000000
//   end 120 9f8e7d6c
//
// "set" anchors record RECORD (its line in the data file), whose time stamp and record hash it
// names, at a clock time; each later record is one step later, until the next "set" line (a second
// line for the same record replaces the first: the writer moved the anchor). "end"
// gives the count of whole records and the hash of the last one when the run ended. Needs
// nothing beyond the standard library.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ClockTime.h"

namespace veltor {

inline constexpr std::string_view journalFormatLine = "veltor-times 1";

// The journal of a data file.
std::string journalName(const std::string& dataFile);

// A hash of a record's bytes without its line end (FNV-1a, 32 bits).
uint32_t recordHash(std::string_view record);

struct JournalStart {
  ClockTime clock;
  int32_t intervalSeconds = 0;
  int channelCount = 0;
};

struct JournalAnchor {
  uint64_t record = 0;    // 1 for the first record of the data file
  std::string stamp;      // the record's time stamp
  uint32_t hash = 0;      // recordHash of the record
  ClockTime pulse;        // its set pulse, to the microsecond
  int64_t stepNanos = 0;  // from one record to the next, until the next anchor
};

struct JournalEnd {
  uint64_t records = 0;  // whole records in the data file
  uint32_t hash = 0;     // recordHash of the last one; 0 without records
};

std::string startLine(const JournalStart& start);
std::string anchorLine(const JournalAnchor& anchor);
std::string endLine(const JournalEnd& end);

struct Journal {
  std::vector<JournalStart> starts;
  std::vector<JournalAnchor> anchors;
  std::optional<JournalEnd> end;
};

// Reads a whole journal; false with `why` ("line 3: ...") when it is not one. A last line without
// its line end (a run cut in the middle of a write) is left out.
bool parseJournal(std::string_view text, Journal& journal, std::string& why);

}  // namespace veltor
