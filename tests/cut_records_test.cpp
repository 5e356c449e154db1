// The logger's own data files read back: whatever point of a set F1 cuts the run at, the reader
// takes every record, the cut last one with the values written whole, and calls nothing in the
// file "not a record".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/datafile/RecordReader.h"
#include "support/SimulatedRun.h"

namespace veltor {
namespace {

using testing::SimulatedRun;

TEST(CutRecords, EveryCutOfASetReadsBackWithItsWholeValues) {
  const std::vector<std::string> written = {"100.00", "-200.00", "300.00", "-400.00"};
  size_t cutWithAllValues = 0;
  testing::cutAtEveryEventPoint(4, 2, 3, [&](SimulatedRun& r, uint64_t at) {
    std::string contents = r.host.files["data.txt"].contents;
    std::FILE* file = fmemopen(contents.data(), contents.size(), "r");
    ASSERT_NE(file, nullptr);
    RecordReader reader(file);
    std::vector<std::vector<std::string>> records;
    bool lastCut = false;
    for (RecordReader::Result result; (result = reader.next()) != RecordReader::Result::end;) {
      ASSERT_EQ(result, RecordReader::Result::record) << "F1 at event point " << at << ": " << reader.why() << "\n"
                                                      << contents;
      const DataRecord& record = reader.record();
      records.emplace_back(record.values.begin(), record.values.begin() + record.valueCount);
      lastCut = record.cut;
    }
    std::fclose(file);
    // What the file holds: a whole first record, then the second as far as it was written.
    const size_t lineEnd = contents.find("\r\n");
    ASSERT_NE(lineEnd, std::string::npos);
    const std::string second = contents.substr(lineEnd + 2);
    const size_t wholeValues = second.size() < 8 ? 0 : (second.size() - (second.ends_with("\r\n") ? 2 : 0) - 8) / 8;
    ASSERT_EQ(records.size(), second.size() < 8 ? 1u : 2u) << "F1 at event point " << at;
    EXPECT_EQ(records[0], written);
    if (records.size() == 2) {
      EXPECT_EQ(records[1], std::vector<std::string>(written.begin(), written.begin() + static_cast<long>(wholeValues)))
          << "F1 at event point " << at;
      EXPECT_EQ(lastCut, !second.ends_with("\r\n"));
      cutWithAllValues += lastCut && wholeValues == 4;
    }
  });
  EXPECT_GT(cutWithAllValues, 0u);  // cut after the last value, before the line end
}

}  // namespace
}  // namespace veltor
