// The data-file record reader on any bytes, as a file and as one line: it ends, reads nothing out
// of bounds, and every record it gives is one the reader itself would read back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/datafile/RecordReader.h"

namespace {

void checkRecord(const veltor::DataRecord& r, int channelCount) {
  using namespace veltor;
  FUZZ_CHECK(r.valueCount >= 0 && r.valueCount <= largestChannelCount);
  FUZZ_CHECK(r.stamped || r.cut);
  FUZZ_CHECK(r.cut || (r.valueCount >= 1 && r.valueCount == channelCount));
  if (!r.stamped) FUZZ_CHECK(r.valueCount == 0);
  int64_t seconds = 0;
  if (r.stamped) FUZZ_CHECK(parseTimeStamp(r.stampText, seconds) && seconds == r.elapsedSeconds);
  for (int i = 0; i < r.valueCount; ++i) {
    const auto index = static_cast<size_t>(i);
    FUZZ_CHECK(std::isfinite(r.millivolts[index]));
    FUZZ_CHECK(!r.values[index].empty() && r.values[index][0] != '+' && r.values[index][0] != '%');
    // The value's text, read again, is the same value.
    DataRecord again;
    std::string why;
    FUZZ_CHECK(parseRecordLine("0:00:00 " + std::string(r.values[index]), false, again, why) == LineKind::record);
    FUZZ_CHECK(again.valueCount == 1 && again.millivolts[0] == r.millivolts[index]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (bool cut : {false, true}) {
    DataRecord record;
    std::string why;
    if (parseRecordLine(input, cut, record, why) == LineKind::record) {
      checkRecord(record, record.valueCount);
    } else {
      FUZZ_CHECK(!why.empty());
    }
  }

  if (size == 0) return 0;
  std::string copy(input);
  std::FILE* file = fmemopen(copy.data(), copy.size(), "rb");
  FUZZ_CHECK(file != nullptr);
  {
    RecordReader reader(file);
    uint64_t line = 0;
    bool ended = false;
    for (uint64_t turns = 0; !ended; ++turns) {
      FUZZ_CHECK(turns <= size + 1);  // a line at least for every turn but the last
      switch (reader.next()) {
        case RecordReader::Result::end: ended = true; break;
        case RecordReader::Result::notRecord:
          FUZZ_CHECK(!reader.why().empty());
          FUZZ_CHECK(reader.record().line == ++line);
          break;
        case RecordReader::Result::record:
          FUZZ_CHECK(reader.record().line == ++line);
          checkRecord(reader.record(), reader.channelCount());
          break;
      }
    }
    FUZZ_CHECK(reader.bytesRead() == size);
  }
  std::fclose(file);
  return 0;
}
