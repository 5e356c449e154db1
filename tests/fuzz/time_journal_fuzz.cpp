// The time journal's reader on any bytes: the input is a journal and a data file, split at its
// first NUL byte. The reader ends, reads nothing out of bounds, and a journal it takes gives a
// time to exactly the records it says it knows, each anchor written back as it was read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/datafile/RecordTimes.h"
#include "platform/datafile/TimeJournalFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = std::min(input.find('\0'), input.size());
  const std::string journalText(input.substr(0, split));
  std::string dataText(split < input.size() ? input.substr(split + 1) : std::string_view());

  Journal journal;
  std::string why;
  if (parseJournal(journalText, journal, why)) {
    for (const JournalAnchor& anchor : journal.anchors) {
      FUZZ_CHECK(anchor.record >= 1);
      // An anchor to the microsecond, with an offset of whole minutes, is written as it was read.
      if (anchor.pulse.utcNanos % 1000 != 0 || anchor.pulse.offsetSeconds % 60 != 0) continue;
      Journal again;
      std::string whyAgain;
      FUZZ_CHECK(parseJournal(std::string(journalFormatLine) + "\n" + anchorLine(anchor) + "\n", again, whyAgain));
      FUZZ_CHECK(again.anchors.size() == 1);
      FUZZ_CHECK(again.anchors[0].record == anchor.record && again.anchors[0].hash == anchor.hash);
      FUZZ_CHECK(again.anchors[0].pulse.utcNanos == anchor.pulse.utcNanos);
      FUZZ_CHECK(again.anchors[0].stepNanos == anchor.stepNanos);
    }
  } else {
    FUZZ_CHECK(!why.empty());
  }

  std::FILE* file = ::fmemopen(dataText.empty() ? nullptr : dataText.data(), dataText.size(), "rb");
  if (file == nullptr) file = ::fmemopen(nullptr, 1, "rb");
  if (file == nullptr) return 0;
  const RecordTimes times = RecordTimes::match(journalText, file);
  std::fclose(file);
  if (times.state() != RecordTimes::State::matched) {
    FUZZ_CHECK(!times.problem().empty());
    FUZZ_CHECK(!times.timeOf(1));
    return 0;
  }
  const uint64_t timed = times.timedRecords();
  for (uint64_t line = 0; line <= timed + 1 && line < 100000; ++line)
    FUZZ_CHECK(times.timeOf(line).has_value() == (line >= 1 && line <= timed));
  return 0;
}
