// The scan of a whole data file against the record reader, its plain reference: over a table of
// files, read in one part and cut into parts at every byte (on, just before and just after each
// line end) with one to four threads, every line gives the same record, value and reason, and
// the same number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "chart/Chart.h"
#include "platform/datafile/DataFileScan.h"
#include "platform/datafile/RecordReader.h"
#include "support/DataToolRun.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

std::string bitsOf(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return std::to_string(bits);
}

// A record as "R<line>:<stamp>=<seconds> <value>/<bits of its double> ...", "C..." for a cut one,
// "X<line>:<why>" for a line that is not a record.
std::string recordText(char kind, uint64_t line, bool stamped, std::string_view stamp, int64_t seconds, int count,
                       auto value, auto millivolts) {
  std::string text = kind + std::to_string(line) + ":";
  if (stamped) text += std::string(stamp) + "=" + std::to_string(seconds);
  for (int c = 0; c < count; ++c) text += " " + std::string(value(c)) + "/" + bitsOf(millivolts(c));
  return text;
}

std::vector<std::string> referenceLines(const std::string& path) {
  RecordReader reader(path);
  std::vector<std::string> seen;
  for (;;) {
    const RecordReader::Result result = reader.next();
    if (result == RecordReader::Result::end) break;
    const DataRecord& r = reader.record();
    if (result == RecordReader::Result::notRecord) {
      seen.push_back("X" + std::to_string(r.line) + ":" + reader.why());
      continue;
    }
    seen.push_back(recordText(
        r.cut ? 'C' : 'R', r.line, r.stamped, r.stampText, r.elapsedSeconds, r.valueCount,
        [&](int c) { return r.values[static_cast<size_t>(c)]; },
        [&](int c) { return r.millivolts[static_cast<size_t>(c)]; }));
  }
  if (!reader.readError().empty()) seen.push_back("error " + reader.readError());
  return seen;
}

// Each part's lines, numbered within the part until the merge places them.
struct TraceSink {
  std::vector<std::string> lines;
  std::vector<uint64_t> numbers;
  void record(const ScannedRecord& r, const FileStart&) {
    lines.push_back(recordText(
        r.cut ? 'C' : 'R', 0, r.stamped, r.stampText, r.elapsedSeconds, r.valueCount, [&](int c) { return r.value(c); },
        [&](int c) { return r.millivolts(c); }));
    numbers.push_back(r.line);
  }
  void notRecord(uint64_t line, std::string_view why) {
    lines.push_back("X0:" + std::string(why));
    numbers.push_back(line);
  }
  void keep() {}
};

std::vector<std::string> scannedLines(const DataSource& source, const ScanSettings& settings) {
  std::vector<std::string> seen;
  const std::string error = scanDataFile(
      source, settings, [](const FileStart&) { return TraceSink{}; },
      [&](TraceSink&& part, const PartEnd& end) {
        for (size_t i = 0; i < part.lines.size(); ++i) {
          EXPECT_LE(part.numbers[i], end.lines);
          std::string line = part.lines[i];
          line.replace(1, 1, std::to_string(end.linesBefore + part.numbers[i]));
          seen.push_back(line);
        }
      });
  if (!error.empty()) seen.push_back("error " + error);
  return seen;
}

std::vector<std::string> scannedLines(const std::string& path, const ScanSettings& settings) {
  DataSource source(path);
  EXPECT_TRUE(source.opened());
  return scannedLines(source, settings);
}

// The same bytes through a pipe, a stream read once in order.
std::vector<std::string> scannedFromPipe(const std::string& bytes, const ScanSettings& settings) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t wrote = ::write(ends[1], bytes.data() + at, std::min<size_t>(bytes.size() - at, 7));
      if (wrote <= 0) break;
      at += static_cast<size_t>(wrote);
    }
    ::close(ends[1]);
  });
  std::vector<std::string> seen;
  {
    DataSource source(ends[0]);
    EXPECT_FALSE(source.regular());
    seen = scannedLines(source, settings);
  }
  writer.join();
  ::close(ends[0]);
  return seen;
}

std::string loggerRecord(int seconds, std::initializer_list<int> counts) {
  std::string line = formatElapsed(seconds);
  for (int c : counts) line += " " + formatMillivolts(static_cast<float>(c) / 64.0f);
  return line + "\r\n";
}

TEST(DataFileScan, EveryValueTheLoggerWritesIsReadInOnePass) {
  // Every zero-corrected difference the board can give, through the logger's own picture, in
  // each place of a four-channel line.
  for (int32_t counts = -131071; counts <= 131071; ++counts) {
    const std::string value = formatMillivolts(static_cast<float>(counts) / 64.0f);
    const std::string line = "12:34:56 " + value + "   +0.00 " + value + " " + value + "\r\n";
    const std::string window = line + std::string(scan::readAhead, '\n');
    ScannedRecord r;
    const char* end = scanLoggerLine(window.data(), r);
    ASSERT_EQ(end, window.data() + line.size()) << line;
    ASSERT_EQ(r.valueCount, 4);
    int64_t expected = 0;
    ASSERT_TRUE(exactHundredths(r.value(0), expected));
    std::string text = value.substr(value.find_first_not_of(" %"));
    if (text[0] == '+') text.erase(0, 1);
    for (size_t c : {0, 2, 3}) {
      ASSERT_EQ(r.value(static_cast<int>(c)), text) << line;
      ASSERT_EQ(r.hundredths[c], expected) << line;
    }
    ASSERT_EQ(r.hundredths[1], 0);
    ASSERT_EQ(r.elapsedSeconds, 12 * 3600 + 34 * 60 + 56);
  }
  // What is not in the picture is left to the general parser.
  for (const char* odd : {"00:00:00  +1.0x\r\n", "00:00:00 +-1.00\r\n", "00:00:00  1+1.00\r\n", "00:00:00 \t+1.00\r\n",
                          "00:00:00   +1.001\r\n", "00:00:00 + 12.00\r\n", "00:00:00 +1.00\r\r\n",
                          "88888888888888888888:00:00  +1.00\r\n", "0:00:00 +88888888888888888888.00\r\n"}) {
    // As in the scan's window: the bytes the scan may read past the line feed are there.
    const std::string line = odd + std::string(scan::readAhead, '\n');
    ScannedRecord r;
    EXPECT_EQ(scanLoggerLine(line.data(), r), nullptr) << odd;
  }
}

// The minutes and seconds are checked 8 bytes at once, where a byte below '0' borrows from the
// one after it: any one byte, and any two side by side, of ":34:56" as any others (line ends
// left out) read as the general parser reads them, in a line of one value and of four.
TEST(DataFileScan, MinutesAndSecondsOfAnyBytesReadAsTheGeneralParserReadsThem) {
  for (const std::string line : {"12:34:56  +52.27\r\n", "12:34:56  +52.27 +300.00 -440.00   -2.64\r\n"}) {
    const auto check = [&](const std::string& odd) {
      const std::string window = odd + std::string(scan::readAhead, '\n');
      ScannedRecord fast, general;
      std::string why;
      const char* end = scanLoggerLine(window.data(), fast);
      const LineKind kind = scanGeneralLine(std::string_view(odd).substr(0, odd.size() - 2), false, general, why);
      ASSERT_EQ(end != nullptr, kind == LineKind::record) << odd;
      if (end != nullptr) {
        ASSERT_EQ(fast.elapsedSeconds, general.elapsedSeconds) << odd;
      }
    };
    for (size_t at = 2; at < 8; ++at)
      for (int a = 0; a < 256; ++a) {
        if (a == '\r' || a == '\n') continue;
        std::string odd = line;
        odd[at] = static_cast<char>(a);
        check(odd);
        if (at == 7) continue;
        for (int b = 0; b < 256; ++b) {
          if (b == '\r' || b == '\n') continue;
          odd[at + 1] = static_cast<char>(b);
          check(odd);
        }
      }
  }
}

// The scan keeps the hours of the line before in the record it reads into: after any line, a
// line reads as it does into a fresh record, whether its hours are the same, longer, shorter,
// one of them the other's start, or not hours at all.
TEST(DataFileScan, ALineReadsTheSameAfterAnyLineBeforeIt) {
  const std::vector<std::string> stamps = {"0:00:00",       "12:34:56",       "12:34:57", "1:34:56",       "123:34:56",
                                           "1234567:00:00", "12345678:00:00", "12:4:56",  "12x34:56",      "012:34:56",
                                           "12::34:56",     "2:34:56",        "12:34",    "1234567x00:00", ":12:34:56"};
  for (const std::string& before : stamps)
    for (const std::string& stamp : stamps)
      for (const std::string values : {"  +52.27 +300.00 -440.00   -2.64\r\n", "   +1.25\n"}) {
        const std::string first = before + values, line = stamp + values;
        const std::string window = first + line + std::string(scan::readAhead, '\n');
        SCOPED_TRACE(first + line);
        ScannedRecord kept, fresh;
        const char* next = scanLoggerLine(window.data(), kept);
        if (next == nullptr) next = window.data() + first.size();
        const char* end = scanLoggerLine(next, kept);
        const char* freshEnd = scanLoggerLine(next, fresh);
        ASSERT_EQ(end, freshEnd);
        if (end == nullptr) continue;
        EXPECT_EQ(kept.elapsedSeconds, fresh.elapsedSeconds);
        EXPECT_EQ(kept.stampText, fresh.stampText);
        EXPECT_EQ(kept.valueCount, fresh.valueCount);
      }
}

// A line of four values in the logger's picture, read 32 bytes at once, with each byte of its
// values and its line end in turn something else: whatever the one pass reads is what the
// general parser reads, and a file of all of them gives what the record reader gives. (No value
// is one byte from "-0.00", which the scan holds as 0 hundredths and the reader as -0.0.)
TEST(DataFileScan, FourValuesOutOfThePictureAtAnyByteReadAsTheReaderReadsThem) {
  std::string bytes;
  for (const std::string line :
       {"1234:56:07  +52.27 +300.00 -440.00   -2.64\r\n", "00:00:00   +1.25   -0.37 +999.99 -999.99\r\n"}) {
    const std::string window = line + std::string(scan::readAhead, '\n');
    ScannedRecord r;
    ASSERT_EQ(scanLoggerLine(window.data(), r), window.data() + line.size());
    EXPECT_NE(r.fields, nullptr) << "not read four values at once: " << line;
    bytes += line;
    for (size_t at = line.find(' '); at < line.size() - 1; ++at)
      for (const char other : std::string_view(" +-.09%x\t:\r\n\0", 13)) {
        if (line[at] == other) continue;
        std::string odd = line;
        odd[at] = other;
        bytes += odd;
        const std::string oddWindow = odd + std::string(scan::readAhead, '\n');
        ScannedRecord fast, general;
        const char* end = scanLoggerLine(oddWindow.data(), fast);
        if (end == nullptr) continue;
        std::string_view read(oddWindow.data(), static_cast<size_t>(end - oddWindow.data()));
        SCOPED_TRACE(std::string(read));
        read.remove_suffix(read.ends_with("\r\n") ? 2 : 1);
        std::string why;
        ASSERT_EQ(scanGeneralLine(read, false, general, why), LineKind::record);
        ASSERT_EQ(fast.elapsedSeconds, general.elapsedSeconds);
        ASSERT_EQ(fast.valueCount, general.valueCount);
        for (int c = 0; c < fast.valueCount; ++c) {
          EXPECT_EQ(fast.value(c), general.value(c));
          EXPECT_EQ(fast.hundredths[static_cast<size_t>(c)], general.hundredths[static_cast<size_t>(c)]);
        }
      }
  }
  testing::TempDir dir;
  const std::string path = dir.write("run.dat", bytes);
  const std::vector<std::string> reference = referenceLines(path);
  EXPECT_EQ(scannedLines(path, ScanSettings{1, size_t{1} << 20}), reference);
  EXPECT_EQ(scannedLines(path, ScanSettings{4, 61}), reference);
}

// csv's rows of lines read four values at once (all within the fields' picture of up to 999.99):
// each value's text as the record reader gives it, after elapsed seconds of every width.
TEST(DataFileScan, CsvRowsOfFourValuesAtOnceHoldTheTextsTheReaderGives) {
  std::string bytes;
  int turn = 0;
  for (const int seconds : {0, 9, 10, 3599, 360000, 9999999, 99999999, 100000000, 123456789})
    for (int i = 0; i < 3; ++i, ++turn)
      bytes += loggerRecord(seconds + i, {turn * 6397 % 127997 - 63998, -turn, turn * 64, 63999 - turn * 977});
  testing::TempDir dir;
  const std::string path = dir.write("run.dat", bytes);
  std::string expected = "elapsed_s,ch1_mV,ch2_mV,ch3_mV,ch4_mV\n";
  RecordReader reader(path);
  while (reader.next() == RecordReader::Result::record) {
    const DataRecord& r = reader.record();
    expected += std::to_string(r.elapsedSeconds);
    for (int c = 0; c < r.valueCount; ++c) expected += "," + std::string(r.values[static_cast<size_t>(c)]);
    expected += "\n";
  }
  const testing::DataToolOutcome csv = testing::runDataTool({"csv", path}, ScanSettings{1, size_t{1} << 20});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, expected);
}

struct FileCase {
  const char* name;
  std::string bytes;
};

// A line in the logger's layout of values given in hundredths, each in its field of 8 bytes.
std::string loggerFields(int seconds, std::initializer_list<int> hundredths) {
  std::string line = formatElapsed(seconds);
  for (int h : hundredths) {
    char field[16];
    std::snprintf(field, sizeof field, " %+7.2f", h / 100.0);
    line += field;
  }
  return line + "\r\n";
}

std::vector<FileCase> fileTable() {
  std::string four, one, overrange, irregular, negative, erratic, steps;
  for (int t = 0; t < 6; ++t) four += loggerRecord(t, {t * 97 - 300, -t * 8, 65535 - t, -131071 + t});
  // Four values read at once, each channel's extremes met again, then passed by a hundredth in a
  // record of its own; below, after values beyond 32 bits, a new extreme in each of those
  // channels in a record of its own.
  for (int second = 0; second < 20; ++second) {
    int h[4];
    for (int c = 0; c < 4; ++c) h[c] = second == 3 + 2 * c ? 1 : second == 12 + 2 * c ? -1 : 0;
    steps += loggerFields(second, {h[0], 5000 + h[1], -99996 + h[2], 99996 + h[3]});
  }
  for (int t = 0; t < 8; ++t) one += loggerRecord(t * 5, {t * 8});
  for (int t = 0; t < 4; ++t) overrange += loggerRecord(t, {65536 + t * 64, -131071, 63999});
  for (int t : {0, 1, 2, 4, 5, 5, 3, 9}) irregular += loggerRecord(t, {t, -t});
  for (int t = 0; t < 5; ++t) negative += loggerRecord(-t * 3 - 1, {t * 100});
  // More irregular lines than stats names, and lines that are not records among them.
  for (int t = 0; t < 30; ++t) erratic += t % 7 == 3 ? "x\r\n" : loggerRecord(t * t % 11, {t * 64, -t});
  return {
      {"four channels", four},
      {"four values read at once, their extremes a hundredth apart", steps},
      {"values beyond 32 bits, then four values read at once",
       "00:00:00 -42949672.91 42949672.91 42949672.96 -42949672.96\r\n00:00:01 0 0 42949672.96 -42949672.96\r\n" +
           loggerFields(2, {0, 0, 5, -5}) + loggerFields(3, {10, 0, 10, -10}) + loggerFields(4, {0, -10, 10, -10})},
      {"one channel, five seconds apart", one},
      {"overrange values", overrange},
      {"irregular stamps", irregular},
      {"erratic stamps and bad lines", erratic},
      {"negative stamps", negative},
      {"long hours", "99:59:59   +1.00\r\n100:00:00   +2.00\r\n123456789012:00:00   -3.00\r\n"},
      {"cut inside a value", four + "00:00:06  +12.50   -0.1"},
      {"cut after a value", four + "00:00:06  +12.50   -0.13"},
      {"cut after its stamp", four + "00:00:06"},
      {"cut inside its stamp", four + "00:0"},
      {"cut before its line feed", four + "00:00:06   +0.00   +0.00   +0.00   +0.00\r"},
      {"bad lines", "hello\r\n" + one + "00:00:99   +1.00\r\n\r\n00:00:01   +1.00   +2.00\r\n" + one},
      {"bad lines only", "x\r\ny\r\n\r\n"},
      {"typed by hand",
       "0:00:00\t7 -0.0078125  \n0:00:01 12.5 %+3\n0:00:02 -00000000000012.50 1e3\n"
       "0:00:03 123456789012.25 +0.001\n0:00:04 5555555555555555555555 -555555555555555555555.5\n"},
      {"line feeds alone", "00:00:00   +1.00\n00:00:01   +2.00\n00:00:02   +3.00"},
      {"carriage returns alone", "00:00:00   +1.00\r00:00:01   +2.00\r\r00:00:02   +3.00\r"},
      {"mixed line ends", "00:00:00   +1.00\r\r\n00:00:01   +2.00\n\r00:00:02   +3.00\r\n"},
      {"a byte-order mark", "\xEF\xBB\xBF" + one},
      {"a byte-order mark and carriage returns alone",
       "\xEF\xBB\xBF"
       "00:00:00   +1.00\r00:00:01   +2.00\r"},
      {"a byte-order mark alone", "\xEF\xBB\xBF"},
      {"a byte-order mark not at the start", one + "\xEF\xBB\xBF" + one},
      {"an overlong line", one + std::string(5000, '1') + "\r\n" + one + std::string(4097, ' ')},
      {"more than four values", "00:00:00 +1.00 +2.00 +3.00 +4.00 +5.00\r\n" + four},
      {"empty", ""},
      {"one line feed", "\n"},
  };
}

TEST(DataFileScan, GivesWhatTheRecordReaderGivesInPartsCutAtEveryByte) {
  testing::TempDir dir;
  for (const FileCase& file : fileTable()) {
    SCOPED_TRACE(file.name);
    const std::string path = dir.write("run.dat", file.bytes);
    const std::vector<std::string> reference = referenceLines(path);
    EXPECT_EQ(scannedLines(path, ScanSettings{1, size_t{1} << 20}), reference);
    EXPECT_EQ(scannedFromPipe(file.bytes, ScanSettings{4, 5}), reference);
    // Every part size up to some lines, and a few parts of the whole.
    std::vector<size_t> partSizes;
    for (size_t bytes = 1; bytes <= std::min<size_t>(file.bytes.size() + 1, 40); ++bytes) partSizes.push_back(bytes);
    for (size_t share : {2, 3, 4}) partSizes.push_back(file.bytes.size() / share + 1);
    for (unsigned jobs : {1u, 2u, 4u})
      for (size_t partBytes : partSizes) {
        SCOPED_TRACE("jobs " + std::to_string(jobs) + ", parts of " + std::to_string(partBytes) + " bytes");
        ASSERT_EQ(scannedLines(path, ScanSettings{jobs, partBytes}), reference);
      }
  }
}

// Every figure, irregular line with its number, message and CSV byte of the commands, and every
// byte of the picture, the same from one thread reading the whole file as from several reading
// it in small parts.
TEST(DataFileScan, CommandsGiveTheSameInPartsAsInOne) {
  testing::TempDir dir;
  const std::string png = (dir.path / "run.png").string();
  for (const FileCase& file : fileTable()) {
    SCOPED_TRACE(file.name);
    const std::string path = dir.write("run.dat", file.bytes);
    const std::vector<std::vector<std::string>> commands = {
        {"stats", path}, {"csv", path}, {"csv", "--start", "2026-12-31 23:59:58", path}};
    std::vector<testing::DataToolOutcome> whole;
    for (const auto& command : commands)
      whole.push_back(testing::runDataTool(command, ScanSettings{1, size_t{1} << 20}));
    const testing::DataToolOutcome picture =
        testing::runDataTool({"plot", path, "-o", png}, ScanSettings{1, size_t{1} << 20});
    const std::string pixels = picture.status == 0 ? testing::TempDir::read(png) : "";
    for (size_t partBytes : {size_t{1}, size_t{2}, size_t{5}, size_t{17}, size_t{18}, size_t{19}, size_t{20},
                             size_t{37}, file.bytes.size() / 2 + 1}) {
      SCOPED_TRACE("parts of " + std::to_string(partBytes) + " bytes");
      for (size_t i = 0; i < commands.size(); ++i) {
        const testing::DataToolOutcome parts = testing::runDataTool(commands[i], ScanSettings{4, partBytes});
        EXPECT_EQ(parts.status, whole[i].status) << commands[i][0];
        EXPECT_EQ(parts.out, whole[i].out) << commands[i][0];
        EXPECT_EQ(parts.err, whole[i].err) << commands[i][0];
      }
      const testing::DataToolOutcome drawn =
          testing::runDataTool({"plot", path, "-o", png}, ScanSettings{3, partBytes});
      EXPECT_EQ(drawn.status, picture.status);
      EXPECT_EQ(drawn.err, picture.err);
      if (drawn.status == 0) {
        EXPECT_TRUE(testing::TempDir::read(png) == pixels) << "the picture differs";
      }
    }
  }
}

}  // namespace
}  // namespace veltor
