// The data-file record reader: every line the logger writes, cut records, lines that are not
// records, and files larger than the reader's buffer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "chart/Chart.h"
#include "platform/datafile/RecordReader.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

struct LineCase {
  const char* line;
  bool cut;
  bool stamped;
  int64_t seconds;
  std::vector<std::string> values;  // as the record holds them
  std::vector<double> millivolts;
};

TEST(RecordLine, ReadsWhatTheLoggerWritesAndWhatACutLeaves) {
  const LineCase cases[] = {
      {"00:00:05  +12.50   -0.13", false, true, 5, {"12.50", "-0.13"}, {12.5, -0.13}},
      {"00:01:40 +123.45   +0.00   -5.02 %+1024.00",
       false,
       true,
       100,
       {"123.45", "0.00", "-5.02", "1024.00"},
       {123.45, 0, -5.02, 1024}},
      {"00:00:00   +0.00\r", false, true, 0, {"0.00"}, {0}},
      {"00:00:00 %-2047.98", false, true, 0, {"-2047.98"}, {-2047.98}},
      {"123:04:05  +1.00", false, true, 123 * 3600 + 4 * 60 + 5, {"1.00"}, {1}},
      {"0-1:59:55  +1.00", false, true, -5, {"1.00"}, {1}},
      {"0-12:00:00  +1.00", false, true, -12 * 3600, {"1.00"}, {1}},
      // Typed by hand: other blanks, tabs, fewer or more decimals, no sign.
      {"1:00:00\t7 -0.0078125  ", false, true, 3600, {"7", "-0.0078125"}, {7, -0.0078125}},
      // Cut by F1 after a piece: the whole values stay.
      {"00:00:01", true, true, 1, {}, {}},
      {"00:00:01  +12.50", true, true, 1, {"12.50"}, {12.5}},
      {"00:00:01  +12.50   -0.13 %+1000.00", true, true, 1, {"12.50", "-0.13", "1000.00"}, {12.5, -0.13, 1000}},
      {"00:00:01  +12.50\r", true, true, 1, {"12.50"}, {12.5}},
      // Cut inside a piece: the piece is dropped.
      {"00:00:01  +12.5", true, true, 1, {}, {}},
      {"00:00:01  +12.50  +1", true, true, 1, {"12.50"}, {12.5}},
      {"00:00:01 %", true, true, 1, {}, {}},
      {"00:00:01   -", true, true, 1, {}, {}},
      {"00:00:01  +12.", true, true, 1, {}, {}},
      {"00:00:0", true, false, 0, {}, {}},
      {"0-", true, false, 0, {}, {}},
      {"", true, false, 0, {}, {}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    DataRecord record;
    std::string why;
    ASSERT_EQ(parseRecordLine(c.line, c.cut, record, why), LineKind::record) << why;
    EXPECT_EQ(record.stamped, c.stamped);
    EXPECT_EQ(record.elapsedSeconds, c.seconds);
    EXPECT_EQ(record.cut, c.cut);
    ASSERT_EQ(record.valueCount, static_cast<int>(c.values.size()));
    for (size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(record.values[i], c.values[i]);
      EXPECT_DOUBLE_EQ(record.millivolts[i], c.millivolts[i]);
    }
  }
}

TEST(RecordLine, RefusesWhatIsNotARecord) {
  const struct {
    const char* line;
    bool cut;
    const char* why;  // a part of the reason
  } cases[] = {
      {"", false, "empty"},
      {"hello", false, "time stamp"},
      {"00:00:00", false, "without values"},
      {"00:00", false, "time stamp"},
      {"00:60:00  +1.00", false, "time stamp"},
      {"00:00:60  +1.00", false, "time stamp"},
      {"00:0a:00  +1.00", false, "time stamp"},
      {"10-1:00:00  +1.00", false, "time stamp"},
      {"00:00:00+1.00", false, "time stamp"},
      {"1234567890123:00:00  +1.00", false, "time stamp"},
      {"00:00:00  +1.00  abc", false, "value 2"},
      {"00:00:00  +1.0x", false, "value 1"},
      {"00:00:00  %", false, "value 1"},
      {"00:00:00  +12.", false, "value 1"},
      {"00:00:00  .5", false, "value 1"},
      {"00:00:00  1.2.3", false, "value 1"},
      {"00:00:00  +1.00 +2.00 +3.00 +4.00 +5.00", false, "more than 4"},
      // A cut line is refused too when what it holds is wrong, not merely short.
      {"00:00:01  +1.00  x", true, "value 2"},
      {"garbage", true, "time stamp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    DataRecord record;
    std::string why;
    EXPECT_EQ(parseRecordLine(c.line, c.cut, record, why), LineKind::notRecord);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(RecordLine, EveryValueTheLoggerCanWriteGivesBackItsCount) {
  // Every zero-corrected difference the board can give, through the logger's own picture.
  for (int32_t counts = -131071; counts <= 131071; ++counts) {
    const std::string line = "00:00:00 " + formatMillivolts(static_cast<float>(counts) / 64.0f);
    DataRecord record;
    std::string why;
    ASSERT_EQ(parseRecordLine(line, false, record, why), LineKind::record) << line;
    ASSERT_EQ(nearestCounts(record.millivolts[0]), counts) << line;
  }
}

TEST(RecordLine, TypedValuesGoToTheNearestCount) {
  EXPECT_EQ(nearestCounts(0.13), 8);  // 8.32 counts
  EXPECT_EQ(nearestCounts(-0.13), -8);
  EXPECT_EQ(nearestCounts(0.0078125), 0);  // half a count: to even
  EXPECT_EQ(nearestCounts(0.0234375), 2);
  EXPECT_EQ(nearestCounts(1e300), int64_t{1} << 62);
}

// Reads all of `file`: each line as "R<line>:<seconds>:<values>" or "X<line>:<why>".
// The line the reader just gave as "R<line>:<seconds> <value> ...", "C..." when cut, "X<line>:<why>".
std::string readAll(const RecordReader& reader, RecordReader::Result result) {
  const DataRecord& r = reader.record();
  if (result == RecordReader::Result::notRecord) return "X" + std::to_string(r.line) + ":" + reader.why();
  std::string text = (r.cut ? "C" : "R") + std::to_string(r.line) + ":" + std::to_string(r.elapsedSeconds);
  for (int i = 0; i < r.valueCount; ++i) text += " " + std::string(r.values[static_cast<size_t>(i)]);
  return text;
}

std::vector<std::string> readAll(RecordReader& reader) {
  std::vector<std::string> seen;
  for (RecordReader::Result result; (result = reader.next()) != RecordReader::Result::end;)
    seen.push_back(readAll(reader, result));
  return seen;
}

TEST(RecordReader, ReadsAFileLineByLineAndGoesOnAfterALineThatIsNotARecord) {
  testing::TempDir dir;
  const std::string file = dir.write("run.dat",
                                     "00:00:00   +0.28  -12.50\r\n"
                                     "00:00:01  +12.84  -12.50\r\n"
                                     "oops\r\n"
                                     "00:00:02  +65.48\r\n"
                                     "00:00:03  +65.48 %+1023.98\n"
                                     "00:00:04  +12.84");
  RecordReader reader(file);
  ASSERT_TRUE(reader.opened());
  EXPECT_EQ(readAll(reader), (std::vector<std::string>{
                                 "R1:0 0.28 -12.50",
                                 "R2:1 12.84 -12.50",
                                 "X3:the time stamp is not HH:MM:SS",
                                 "X4:it holds 1 values, the first record 2",
                                 "R5:3 65.48 1023.98",
                                 "C6:4 12.84",
                             }));
  EXPECT_EQ(reader.channelCount(), 2);
  EXPECT_TRUE(reader.readError().empty());

  ASSERT_TRUE(reader.rewind());
  EXPECT_EQ(readAll(reader).size(), 6u);
}

TEST(RecordReader, EmptyAndMissingFiles) {
  testing::TempDir dir;
  RecordReader empty(dir.write("empty.dat", ""));
  EXPECT_EQ(empty.next(), RecordReader::Result::end);
  EXPECT_EQ(empty.channelCount(), 0);

  RecordReader missing((dir.path / "none.dat").string());
  EXPECT_FALSE(missing.opened());
  EXPECT_EQ(missing.openError(), "No such file or directory");
}

TEST(RecordReader, LinesAcrossTheBufferAndOverlongLines) {
  testing::TempDir dir;
  // Some 3 MB of records and a 3 MiB line, so that lines straddle every refill, with an overlong line inside.
  std::string bytes;
  const int records = 100000;
  for (int i = 0; i < records; ++i) {
    if (i == 50000) bytes += std::string(size_t{3} << 20, '0') + "\r\n";  // beyond the buffer
    bytes += formatElapsed(i) + " " + formatMillivolts(static_cast<float>(i % 4096) / 64.0f) + " " +
             formatMillivolts(-static_cast<float>(i % 131071) / 64.0f) + "\r\n";
  }
  RecordReader reader(dir.write("long.dat", bytes));
  int seen = 0;
  uint64_t overlong = 0;
  for (;;) {
    const RecordReader::Result result = reader.next();
    if (result == RecordReader::Result::end) break;
    if (result == RecordReader::Result::notRecord) {
      overlong = reader.record().line;
      EXPECT_EQ(reader.why(), "the line is longer than 4096 bytes");
      continue;
    }
    const DataRecord& r = reader.record();
    ASSERT_EQ(r.elapsedSeconds, seen) << "line " << r.line;
    ASSERT_EQ(nearestCounts(r.millivolts[0]), seen % 4096);
    ASSERT_EQ(nearestCounts(r.millivolts[1]), -(seen % 131071));
    ++seen;
  }
  EXPECT_EQ(seen, records);
  EXPECT_EQ(overlong, 50001u);
  EXPECT_EQ(reader.bytesRead(), bytes.size());
}

TEST(RecordReader, LineEndsOfEveryKindAndAByteOrderMark) {
  const struct {
    const char* bytes;
    std::vector<std::string> seen;
  } cases[] = {
      {"00:00:00  +1.00\r00:00:01  +2.00\r", {"R1:0 1.00", "R2:1 2.00"}},
      {"00:00:00  +1.00\r\n00:00:01  +2.00\n00:00:02  +3.00\r00:00:03  +4.00",
       {"R1:0 1.00", "R2:1 2.00", "R3:2 3.00", "C4:3 4.00"}},
      // A CR LF is one line end; a CR and then a CR LF are two.
      {"00:00:00  +1.00\r\r\n00:00:01  +2.00\r\n", {"R1:0 1.00", "X2:the line is empty", "R3:1 2.00"}},
      {"\xEF\xBB\xBF"
       "00:00:00  +1.00\r\n",
       {"R1:0 1.00"}},
      {"\xEF\xBB\xBF", {}},
      // Only at the start of the file.
      {"00:00:00  +1.00\r\n\xEF\xBB\xBF"
       "00:00:01  +2.00\r\n",
       {"R1:0 1.00", "X2:the time stamp is not HH:MM:SS"}},
      {"\xEF\xBB"
       "00:00:00  +1.00\r\n",
       {"X1:the time stamp is not HH:MM:SS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    testing::TempDir dir;
    RecordReader reader(dir.write("run.dat", c.bytes));
    EXPECT_EQ(readAll(reader), c.seen);
    // Read again, the same.
    ASSERT_TRUE(reader.rewind());
    EXPECT_EQ(readAll(reader), c.seen);
  }
}

TEST(RecordReader, ALineEndAtTheEdgeOfTheBuffer) {
  // Records up to the reader's first fill of 1 MiB, the last padded with blanks so that its CR is
  // the last byte of the fill; what follows the CR is read only with the next.
  for (const std::string end : {"\r\n", "\r"}) {
    SCOPED_TRACE(end == "\r" ? "CR" : "CR LF");
    const size_t fill = size_t{1} << 20;
    std::string bytes;
    int records = 0;
    for (; bytes.size() + 2 * 40 < fill; ++records) bytes += formatElapsed(records) + "   +1.00" + end;
    bytes += formatElapsed(records++) + std::string(fill - bytes.size() - 14, ' ') + "+2.00" + end;
    ASSERT_EQ(bytes.size(), fill + end.size() - 1);
    bytes += formatElapsed(records++) + "   +3.00" + end;
    testing::TempDir dir;
    RecordReader reader(dir.write("run.dat", bytes));
    const std::vector<std::string> seen = readAll(reader);
    ASSERT_EQ(seen.size(), static_cast<size_t>(records));
    EXPECT_EQ(seen[seen.size() - 2], "R" + std::to_string(records - 1) + ":" + std::to_string(records - 2) + " 2.00");
    EXPECT_EQ(seen.back(), "R" + std::to_string(records) + ":" + std::to_string(records - 1) + " 3.00");
  }
}

TEST(RecordReader, ReadsNoFurtherThanItsLimit) {
  testing::TempDir dir;
  const std::string file = dir.write("run.dat", "00:00:00  +1.00\r\n00:00:01  +2.00\r\n00:00:02  +3.00\r\n");
  std::FILE* opened = std::fopen(file.c_str(), "rb");
  ASSERT_NE(opened, nullptr);
  {
    // The limit inside the second record's last value: it is a cut record without that value.
    RecordReader reader(opened, 17 + 14);
    EXPECT_EQ(readAll(reader), (std::vector<std::string>{"R1:0 1.00", "C2:1"}));
    EXPECT_EQ(reader.bytesRead(), 31u);
    ASSERT_TRUE(reader.rewind());
    EXPECT_EQ(readAll(reader).size(), 2u);
  }
  std::fclose(opened);
}

TEST(RecordReader, EachLinesOffsetAndAStretchReadFromAnyLine) {
  // Every kind of line end, a byte-order mark, a line that is not a record, an overlong line
  // and a cut last record.
  std::string bytes =
      "\xEF\xBB\xBF"
      "00:00:00  +1.00\r\n00:00:01  +2.00\n00:00:02  +3.00\r00:00:03  +4.00\r\r\n";
  bytes += "x\r\n" + std::string(5000, ' ') + "\r\n00:00:04  +5.00  +6.00\r\n00:00:05  +7.00\r\n00:00:06  +8.0";
  testing::TempDir dir;
  const std::string path = dir.write("run.dat", bytes);
  // The whole file: each line's text and start, and where the line after it starts.
  RecordReader whole(path);
  std::vector<std::string> seen;
  std::vector<uint64_t> starts, ends;
  int channelCount = 0;
  for (RecordReader::Result result; (result = whole.next()) != RecordReader::Result::end;) {
    seen.push_back(readAll(whole, result));
    starts.push_back(whole.lineOffset());
    ends.push_back(whole.offset());
    if (channelCount == 0) channelCount = whole.channelCount();
  }
  EXPECT_EQ(starts, (std::vector<uint64_t>{3, 20, 36, 52, 68, 70, 73, 5075, 5099, 5116}));
  EXPECT_EQ(ends.back(), bytes.size());
  // A stretch from each line's start to the end, or to the next line's end, gives the same lines.
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  for (size_t first = 0; first < starts.size(); ++first) {
    for (const size_t last : {first, starts.size() - 1}) {
      SCOPED_TRACE("lines " + std::to_string(first + 1) + " to " + std::to_string(last + 1));
      const uint64_t from = first == 0 ? 0 : starts[first];
      RecordReader stretch(descriptor, from, ends[last], first + 1, first == 0 ? 0 : channelCount);
      for (size_t line = first; line <= last; ++line) {
        const RecordReader::Result result = stretch.next();
        ASSERT_NE(result, RecordReader::Result::end);
        EXPECT_EQ(readAll(stretch, result), seen[line]);
        EXPECT_EQ(stretch.lineOffset(), starts[line]);
        EXPECT_EQ(stretch.offset(), ends[line]);
      }
      EXPECT_EQ(stretch.next(), RecordReader::Result::end);
      EXPECT_TRUE(stretch.readError().empty());
    }
  }
  ::close(descriptor);
}

}  // namespace
}  // namespace veltor
