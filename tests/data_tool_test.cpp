// veltor-data's csv and stats commands on small data files, and its command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/DataToolRun.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

using testing::runDataTool;
using testing::TempDir;

// The example of the README's data-file section: three channels, one set a second.
constexpr char readmeRecords[] =
    "00:00:00   +0.28  -12.50 %+1023.98\r\n"
    "00:00:01  +12.84  -12.50 %+1023.98\r\n"
    "00:00:02  +65.48  -12.50 %+1023.98\r\n";

// Runs csv twice on the same file: without a start, when the first column is the elapsed seconds,
// then with --start, which puts a dated time column in front and leaves the others as they were.
TEST(DataCsv, TheReadmeRecordsWithAndWithoutStartTime) {
  TempDir dir;
  const std::string file = dir.write("run1.dat", readmeRecords);
  // The values lose their padding, plus sign and % on the way into the csv, while a minus and both
  // decimals stay: %+1023.98 becomes 1023.98.
  auto plain = runDataTool({"csv", file});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out,
            "elapsed_s,ch1_mV,ch2_mV,ch3_mV\n"
            "0,0.28,-12.50,1023.98\n"
            "1,12.84,-12.50,1023.98\n"
            "2,65.48,-12.50,1023.98\n");
  EXPECT_EQ(plain.err, "");

  // Across a midnight and a year's end; the output to a file of its own.
  const std::string csv = (dir.path / "run1.csv").string();
  // The options stand on both sides of the file name here, so this run also holds the command line
  // to taking them in either place.
  auto timed = runDataTool({"csv", "--start", "2026-12-31 23:59:59", file, "-o", csv});
  EXPECT_EQ(timed.status, 0) << timed.err;
  EXPECT_EQ(timed.out, "");
  // Each time is the start plus the row's elapsed seconds: 23:59:59 on 31 December plus 1 s gives
  // 2027-01-01T00:00:00. The start is given with a blank and written with a T.
  EXPECT_EQ(TempDir::read(csv),
            "time,elapsed_s,ch1_mV,ch2_mV,ch3_mV\n"
            "2026-12-31T23:59:59,0,0.28,-12.50,1023.98\n"
            "2027-01-01T00:00:00,1,12.84,-12.50,1023.98\n"
            "2027-01-01T00:00:01,2,65.48,-12.50,1023.98\n");
}

// Three stamps in one file: a plain one, one before the start and one with three-digit hours. The
// hours of a negative stamp are rounded down and its minutes and seconds count forward, so
// 0-1:59:55 is -3600 + 3595 = -5 s. 123:00:00 is 442800 s, or 5 days and 3 hours, which leads from
// noon on 29 February to 15:00 on 5 March.
TEST(DataCsv, StampsOfEveryKindAndLineFeedsAlone) {
  TempDir dir;
  const std::string file = dir.write("odd.dat",
                                     "00:00:00   +0.00\n"
                                     "0-1:59:55   -1.00\r\n"
                                     "123:00:00 %-2047.98\r\n");
  auto result = runDataTool({"csv", file, "--start=2024-02-29T12:00:00"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "time,elapsed_s,ch1_mV\n"
            "2024-02-29T12:00:00,0,0.00\n"
            "2024-02-29T11:59:55,-5,-1.00\n"
            "2024-03-05T15:00:00,442800,-2047.98\n");
}

// Each row's elapsed seconds follow from the row before's where the last digit takes the step:
// steps of 0 to 9 onto every last digit, carries into a longer number, numbers of more than
// eight digits, stamps that go back, and seconds before the start (their "-" kept).
TEST(DataCsv, ElapsedSecondsAfterEveryStepFromTheRowBefore) {
  // Every start value is followed by itself plus 0 to 11, giving 16 x 12 pairs, or 384 rows.
  // Returning to the start value for the next pair makes the backward steps: after 5 and 16 comes
  // 5 again. Steps 10 and 11 go past what a change of the last digit alone can express.
  std::vector<int64_t> seconds;
  // The element type is spelled out because the list mixes int literals with 4000000000, which
  // does not fit a 32-bit int; without it the braces would have no single type to deduce.
  for (const int64_t from : std::initializer_list<int64_t>{-15, -10, -9, -5, -1, 0, 5, 9, 10, 18, 99, 995, 99999989,
                                                           99999999, 100000000, 4000000000})
    for (int64_t step = 0; step <= 11; ++step) {
      seconds.push_back(from);
      seconds.push_back(from + step);
    }
  std::string records, expected = "elapsed_s,ch1_mV\n";
  for (int64_t s : seconds) {
    // Hours rounded down, as the logger writes a time before its start: -1:59:55 for -5 s.
    const int64_t hours = s >= 0 ? s / 3600 : -((3599 - s) / 3600);
    // With the hours rounded down, the rest lies between 0 and 3599 for negative times too, so
    // minutes and seconds print without a sign. For -5 s the hours are -(3604 / 3600) = -1 and the
    // rest is -5 + 3600 = 3595, or 59:55.
    const int64_t rest = s - hours * 3600;
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(rest / 60), static_cast<long long>(rest % 60));
    records += std::string(stamp) + "   +1.00\r\n";
    // The expected number is formatted afresh from s, not from the row before, so an error carried
    // from one row to the next shows up as a difference.
    expected += std::to_string(s) + ",1.00\n";
  }
  TempDir dir;
  auto result = runDataTool({"csv", dir.write("steps.dat", records)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, expected);
}

TEST(DataCsv, ARecordCutByF1KeepsItsWholeValues) {
  const std::string whole = "00:00:00  +12.50   -0.13 %+1000.00 -300.00\r\n";
  const struct {
    const char* cut;      // what follows the whole record, without a line end
    const char* lastRow;  // the row it gives, or "" for none
    const char* note;
  } cases[] = {
      {"00:00:01", "1,,,,\n", "cut after its time stamp"},
      {"00:00:01  +12.50", "1,12.50,,,\n", "cut after 1 of 4 values"},
      {"00:00:01  +12.50   -0.13 %+1000.00", "1,12.50,-0.13,1000.00,\n", "cut after 3 of 4 values"},
      // A write cut inside a value: the part is not a value.
      {"00:00:01  +12.50   -0.1", "1,12.50,,,\n", "cut after 1 of 4 values"},
      {"00:00:0", "", "cut inside its time stamp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut);
    TempDir dir;
    const std::string file = dir.write("mid.dat", whole + c.cut);
    auto result = runDataTool({"csv", file});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              std::string("elapsed_s,ch1_mV,ch2_mV,ch3_mV,ch4_mV\n0,12.50,-0.13,1000.00,-300.00\n") + c.lastRow);
    EXPECT_EQ(result.err,
              "veltor-data csv: " + file + ":2: the last record is " + c.note + "; its whole values are kept\n");
  }
}

// The fourth line has its line end, so its missing values make it a bad record and not a cut one.
// csv then ends with status 1, and the file named by -o must not exist afterwards, even though
// three good records came first.
TEST(DataCsv, ALineThatIsNotARecordStopsWithItsNumberAndLeavesNoHalfFile) {
  TempDir dir;
  const std::string file = dir.write("bad.dat", std::string(readmeRecords) + "00:00:03  +1.00\r\n");
  const std::string csv = (dir.path / "bad.csv").string();
  auto result = runDataTool({"csv", file, "-o", csv});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "veltor-data csv: " + file + ":4: not a record (it holds 1 values, the first record 3)\n");
  EXPECT_FALSE(std::filesystem::exists(csv));
}

TEST(DataStats, FiguresIrregularStampsAndACutRecord) {
  TempDir dir;
  const std::string file = dir.write("run.dat",
                                     "00:00:00   +1.00   +0.00\r\n"
                                     "00:00:05   +2.00   +0.00\r\n"
                                     "00:00:15   +4.00   +3.00\r\n"
                                     "00:00:20   +8.00");
  auto result = runDataTool({"stats", file});
  EXPECT_EQ(result.status, 0) << result.err;
  // Channel 1: 1, 2, 4, 8: mean 3.75, sum of squared deviations 28.75, over 3: 3.096.
  // Channel 2: 0, 0, 3: mean 1, squares 6, over 2: 1.732.
  EXPECT_EQ(result.out, file +
                            "\n"
                            "records    3\n"
                            "channels   2\n"
                            "first      00:00:00 (0 s)\n"
                            "last       00:00:20 (20 s)\n"
                            "interval   5 s\n"
                            "\n"
                            "channel      values     min mV     max mV      mean mV   std dev mV\n"
                            "1                 4       1.00       8.00        3.750        3.096\n"
                            "2                 3       0.00       3.00        1.000        1.732\n"
                            "\n"
                            "irregular  \n"
                            "  line 3: 00:00:15 follows 00:00:05, not by the interval of 5 s\n"
                            "  line 4: the last record has no line end: cut after 1 of 2 values\n");
}

// Unlike csv, stats goes on past a line that is not a record: it reports the other four, names the
// line on both streams and ends with status 1. The empty line counts in the numbering but not in
// the steps, so -3 to -6 s around it is a regular step of -3 s. The mean is 1.00 / 4 = 0.250.
TEST(DataStats, NegativeIntervalsAndLinesThatAreNotRecords) {
  TempDir dir;
  const std::string file = dir.write("minus.dat",
                                     "00:00:00 %-1024.00\r\n"
                                     "0-1:59:57   +0.50\r\n"
                                     "\r\n"
                                     "0-1:59:54   +0.50\r\n"
                                     "0-1:59:51 %+1024.00\r\n");
  auto result = runDataTool({"stats", file});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "veltor-data stats: " + file + ":3: not a record (the line is empty)\n");
  EXPECT_EQ(result.out, file +
                            "\n"
                            "records    4\n"
                            "channels   1\n"
                            "first      00:00:00 (0 s)\n"
                            "last       0-1:59:51 (-9 s)\n"
                            "interval   -3 s\n"
                            "\n"
                            "channel      values     min mV     max mV      mean mV   std dev mV\n"
                            "1                 4   -1024.00    1024.00        0.250      836.093\n"
                            "\n"
                            "irregular  \n"
                            "  line 3: not a record (the line is empty)\n");
}

// With no records, the first, last and interval lines and the channel table are left out, and the
// status is still 0. A single value has no deviation, since the divisor is one less than the
// count, and the column shows a dash.
TEST(DataStats, AnEmptyFileAndASingleRecord) {
  TempDir dir;
  auto empty = runDataTool({"stats", dir.write("empty.dat", "")});
  EXPECT_EQ(empty.status, 0);
  EXPECT_NE(empty.out.find("records    0\nchannels   0\n\nirregular  none\n"), std::string::npos) << empty.out;
  auto one = runDataTool({"stats", dir.write("one.dat", "00:00:00  -12.50\r\n")});
  EXPECT_EQ(one.status, 0);
  EXPECT_NE(one.out.find("1                 1     -12.50     -12.50      -12.500            -\n"), std::string::npos)
      << one.out;
}

// Status 2 stands for a command line that cannot be accepted, 1 for a run that fails on its files
// or finds nothing to draw. Long options may be shortened, as --vers and --fr=0:00:01 show.
TEST(DataCommandLine, StatusesAndMessages) {
  TempDir dir;
  // Three channels, at 0 to 2 s, decide several cases below: channel 4 is within the option's
  // range but not in this file, channel 5 is outside the range, and --from 10 lies after the last
  // record, which is status 1 and not 2.
  const std::string good = dir.write("good.dat", readmeRecords);
  const std::string bad = dir.write("bad.dat", "00:00:00  +1.00\r\nnoise\r\n");
  const std::string missing = (dir.path / "none.dat").string();
  const std::string png = (dir.path / "out.png").string();
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string said;  // a part of stderr, or of stdout when the status is 0
  } cases[] = {
      {{}, 2, "veltor-data: no command given\nusage: veltor-data plot"},
      {{"draw", good}, 2, "unknown command 'draw'"},
      {{"--bogus"}, 2, "veltor-data: unknown option '--bogus'"},
      {{"-V"}, 0, "veltor-data " VELTOR_VERSION "\n"},
      {{"--vers"}, 0, "veltor-data " VELTOR_VERSION "\n"},
      {{"-h"}, 0, "Exit status: 0 done"},
      {{"plot", "--help"}, 0, "usage: veltor-data plot FILE -o"},
      {{"csv", "-h"}, 0, "usage: veltor-data csv FILE"},
      {{"stats", "--he"}, 0, "usage: veltor-data stats FILE"},
      {{"stats"},
       2,
       "veltor-data stats: give one data file\nusage: veltor-data stats FILE [--no-journal] [--jobs N]\n"},
      {{"csv", good, good}, 2, "give one data file"},
      {{"csv", good, "--start", "2026-02-29 00:00:00"}, 2, "--start takes the start of the run as"},
      {{"csv", good, "--start", "2026-01-01 24:00:00"}, 2, "--start takes"},
      {{"csv", good, "--output"}, 2, "--output needs a value"},
      {{"plot", good}, 2, "give the picture to write with -o"},
      {{"plot", good, "-o", "out.gif"}, 2, "must end in .png, .svg or .pdf"},
      {{"plot", good, "-o", png, "--size", "100x100"}, 2, "--size takes WIDTHxHEIGHT"},
      {{"plot", good, "-o", png, "--size", "800"}, 2, "--size takes WIDTHxHEIGHT"},
      {{"plot", good, "-o", png, "--channels", "1,5"}, 2, "--channels takes channels 1 to 4"},
      {{"plot", good, "-o", png, "--channels", "1,1"}, 2, "--channels takes"},
      {{"plot", good, "-o", png, "--channels", "4"}, 2, "holds 3 channels; there is no channel 4"},
      {{"plot", good, "-o", png, "--from", "soon"}, 2, "--from takes an elapsed time"},
      {{"plot", good, "-o", png, "--from", "5", "--to", "0:00:05"}, 2, "--to must lie after --from"},
      {{"plot", good, "-o", png, "--from", "10"}, 1, "no records to draw in that time"},
      {{"plot", good, "--ch=2", "--fr=0:00:01", "--si=300x200", "--out=" + png}, 0, ""},
      {{"stats", missing}, 1, "veltor-data stats: " + missing + ": No such file or directory\n"},
      {{"csv", bad}, 1, "veltor-data csv: " + bad + ":2: not a record (the time stamp is not HH:MM:SS)\n"},
      {{"plot", bad, "-o", png}, 1, bad + ":2: not a record"},
      {{"plot", good, "-o", (dir.path / "no" / "such.svg").string()}, 1, "such.svg: cannot be written"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    auto result = runDataTool(c.arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    // Help and version text is looked for on stdout, complaints on stderr, so a message sent to
    // the wrong stream fails its case.
    const std::string& said = c.status == 0 ? result.out : result.err;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // This holds for the failures in this table, not for every failure: stats prints its report
    // and still ends with status 1 when a line in the middle is not a record.
    if (c.status != 0) {
      EXPECT_EQ(result.out, "");
    }
  }
}

}  // namespace
}  // namespace veltor
