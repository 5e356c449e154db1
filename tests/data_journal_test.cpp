// veltor-data with a time journal beside the data file: csv's time column, stats' clock times and
// the records that do not follow the clock, plot's clock axis, and a journal that is missing, not
// this file's, or left unread.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/datafile/TimeJournalFormat.h"
#include "support/DataToolRun.h"
#include "support/TempDir.h"
#include "tools/veltor-data/ClockAxis.h"
#include "tools/veltor-data/PlotDrawing.h"

namespace veltor {
namespace {

using testing::runDataTool;
using testing::TempDir;

// Four sets at interval 5 across the start of daylight-saving time in Central Europe; the third
// set is late: the wait saw the clock jump an hour forward, and its conversions took a while.
const std::vector<std::string> records = {"00:00:00  +12.50", "00:00:05   -0.13", "00:00:10  +12.50",
                                          "00:00:15 %+1000.00"};

std::string dataFile() {
  std::string text;
  for (const std::string& r : records) text += r + "\r\n";
  return text;
}

std::string hashOf(size_t record) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", recordHash(records.at(record - 1)));
  return text;
}

std::string journal(const std::string& end = "end 4 " + hashOf(4) + "\n") {
  return "veltor-times 1\n"
         "start 2026-03-29T01:59:49.990000+01:00 interval 5 channels 1\n"
         "set 1 00:00:00 " +
         hashOf(1) +
         " 2026-03-29T01:59:50.000000+01:00 step 5.000000000\n"
         "set 3 00:00:10 " +
         hashOf(3) + " 2026-03-29T03:00:07.250000+02:00 step 5.000000000\n" + end;
}

TEST(DataJournal, CsvGivesEachRecordItsClockTime) {
  TempDir dir;
  const std::string file = dir.write("run1.dat", dataFile());
  dir.write("run1.dat.times", journal());
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string out;
  } cases[] = {
      {"local time with its offset",
       {},
       "time,elapsed_s,ch1_mV\n"
       "2026-03-29T01:59:50.000+01:00,0,12.50\n"
       "2026-03-29T01:59:55.000+01:00,5,-0.13\n"
       "2026-03-29T03:00:07.250+02:00,10,12.50\n"
       "2026-03-29T03:00:12.250+02:00,15,1000.00\n"},
      {"--utc",
       {"--utc"},
       "time,elapsed_s,ch1_mV\n"
       "2026-03-29T00:59:50.000Z,0,12.50\n"
       "2026-03-29T00:59:55.000Z,5,-0.13\n"
       "2026-03-29T01:00:07.250Z,10,12.50\n"
       "2026-03-29T01:00:12.250Z,15,1000.00\n"},
      {"--no-journal", {"--no-journal"}, "elapsed_s,ch1_mV\n0,12.50\n5,-0.13\n10,12.50\n15,1000.00\n"},
      {"--start: counted from it, the journal unread",
       {"--start", "2026-03-29 01:59:50"},
       "time,elapsed_s,ch1_mV\n"
       "2026-03-29T01:59:50,0,12.50\n"
       "2026-03-29T01:59:55,5,-0.13\n"
       "2026-03-29T02:00:00,10,12.50\n"
       "2026-03-29T02:00:05,15,1000.00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"csv", file};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto result = runDataTool(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.elapsedOnly, "");
  }
  EXPECT_EQ(runDataTool({"csv", file, "--utc", "--start", "2026-03-29 01:59:50"}).status, 2);
}

// Records of four values in the logger's fields, which csv writes the short way without a time
// column, take their clock times too.
TEST(DataJournal, CsvGivesRecordsOfFourValuesTheirClockTimes) {
  const std::vector<std::string> lines = {"00:00:00  +12.50   -0.13 +300.00 -999.99",
                                          "00:00:05  +12.75   -0.12 +300.00 -999.98",
                                          "00:00:10  +13.00   -0.11 +300.00 -999.97"};
  std::string data;
  for (const std::string& line : lines) data += line + "\r\n";
  char first[9], last[9];
  std::snprintf(first, sizeof first, "%08x", recordHash(lines.front()));
  std::snprintf(last, sizeof last, "%08x", recordHash(lines.back()));
  TempDir dir;
  const std::string file = dir.write("run1.dat", data);
  dir.write("run1.dat.times",
            "veltor-times 1\n"
            "start 2026-03-29T01:59:49.990000+01:00 interval 5 channels 4\n"
            "set 1 00:00:00 " +
                std::string(first) +
                " 2026-03-29T01:59:50.000000+01:00 step 5.000000000\n"
                "end 3 " +
                last + "\n");
  const auto result = runDataTool({"csv", file});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "time,elapsed_s,ch1_mV,ch2_mV,ch3_mV,ch4_mV\n"
            "2026-03-29T01:59:50.000+01:00,0,12.50,-0.13,300.00,-999.99\n"
            "2026-03-29T01:59:55.000+01:00,5,12.75,-0.12,300.00,-999.98\n"
            "2026-03-29T02:00:00.000+01:00,10,13.00,-0.11,300.00,-999.97\n");
}

// A journal that is not there or not this file's gives no time at all, and says so once.
TEST(DataJournal, WithoutItsOwnJournalTimesAreElapsedOnly) {
  std::string edited = dataFile();
  edited.replace(edited.find("00:00:10  +12.50"), 16, "00:00:10  +12.51");
  std::string lastGone = dataFile();
  lastGone.erase(lastGone.rfind("00:00:15"));
  const std::string elapsedOnly = "; not used: times are elapsed only\n";
  struct Case {
    const char* name;
    std::string data;
    bool journal;
    std::string note;  // after "veltor-data csv: ", DIR for the folder
  } cases[] = {
      {"none", dataFile(), false,
       "DIR/run1.dat: no time journal beside it (DIR/run1.dat.times): times are elapsed only\n"},
      {"a record it names edited", edited, true,
       "DIR/run1.dat.times: it does not belong to this data file (record 3 differs)" + elapsedOnly},
      {"a record less than it ends with", lastGone, true,
       "DIR/run1.dat.times: it does not belong to this data file (it ends at record 4, the data file holds 3)" +
           elapsedOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.write("run1.dat", c.data);
    if (c.journal) dir.write("run1.dat.times", journal());
    const auto result = runDataTool({"csv", file});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "elapsed_s,ch1_mV");
    std::string note = c.note;
    for (size_t at; (at = note.find("DIR")) != std::string::npos;) note.replace(at, 3, dir.path.string());
    EXPECT_EQ(result.elapsedOnly, "veltor-data csv: " + note);
    EXPECT_EQ(result.err, "");
  }
}

TEST(DataJournal, StatsGivesClockTimesAndTheRecordsThatDoNotFollowTheClock) {
  TempDir dir;
  const std::string file = dir.write("run1.dat", dataFile());
  // The second set 0.6 s early, as the clock read in whole seconds allows; the third 7.85 s
  // late; the fourth 3 s early, as a clock set back makes it.
  dir.write("run1.dat.times",
            "veltor-times 1\n"
            "start 2026-03-29T01:59:49.990000+01:00 interval 5 channels 1\n"
            "set 1 00:00:00 " +
                hashOf(1) +
                " 2026-03-29T01:59:50.000000+01:00 step 5.000000000\n"
                "set 2 00:00:05 " +
                hashOf(2) +
                " 2026-03-29T01:59:54.400000+01:00 step 5.000000000\n"
                "set 3 00:00:10 " +
                hashOf(3) +
                " 2026-03-29T03:00:07.250000+02:00 step 5.000000000\n"
                "set 4 00:00:15 " +
                hashOf(4) + " 2026-03-29T03:00:09.250000+02:00 step 5.000000000\nend 4 " + hashOf(4) + "\n");
  const auto result = runDataTool({"stats", file});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("first      00:00:00 (0 s)  2026-03-29T01:59:50.000+01:00\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("last       00:00:15 (15 s)  2026-03-29T03:00:09.250+02:00\n"), std::string::npos);
  EXPECT_NE(result.out.find("clock span 19.250 s\n"), std::string::npos);
  EXPECT_NE(result.out.find("irregular  \n  line 3: 00:00:10 at 2026-03-29T03:00:07.250+02:00, 12.850 s on the clock "
                            "after line 2 at 2026-03-29T01:59:54.400+01:00, not 5 s\n  line 4: 00:00:15 at "
                            "2026-03-29T03:00:09.250+02:00, 2.000 s on the clock after line 3 at "
                            "2026-03-29T03:00:07.250+02:00, not 5 s\n"),
            std::string::npos)
      << result.out;
  // Read in parts of a few bytes by four threads, the same.
  EXPECT_EQ(runDataTool({"stats", file}, ScanSettings{4, 7}).out, result.out);
  const auto unread = runDataTool({"stats", file, "--no-journal"});
  EXPECT_EQ(unread.out.find("clock span"), std::string::npos);
  EXPECT_NE(unread.out.find("irregular  none\n"), std::string::npos) << unread.out;
}

TEST(DataJournal, PlotDrawsOverTheClockWhereTheJournalIs) {
  TempDir dir;
  const std::string file = dir.write("run1.dat", dataFile());
  const std::string picture = (dir.path / "run1.png").string();
  struct Case {
    const char* name;
    bool journal;
    std::vector<std::string> options;
    int status;
    const char* said;  // in the messages
  } cases[] = {
      {"clock time by default", true, {}, 0, ""},
      {"--time elapsed", true, {"--time", "elapsed"}, 0, ""},
      {"--time clock without a journal", false, {"--time", "clock"}, 1, "--time clock needs its time journal"},
      {"--time clock with --no-journal", true, {"--time", "clock", "--no-journal"}, 2, "--no-journal leaves unread"},
      {"--time of another kind", true, {"--time", "local"}, 2, "--time takes clock or elapsed, not 'local'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.path / "run1.dat.times");
    if (c.journal) dir.write("run1.dat.times", journal());
    std::vector<std::string> arguments = {"plot", file, "-o", picture};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto result = runDataTool(arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
  }
}

// The clock axis' last label falls on the right end of the frame, where half of it centred on its
// tick would lie beyond the picture: it stands whole inside, ending short of the edge.
TEST(DataJournal, PlotsLastClockLabelStandsWholeInsideThePicture) {
  TempDir dir;
  const std::string file = dir.write("run1.dat", dataFile());
  dir.write("run1.dat.times", journal());
  const std::string png = (dir.path / "run1.png").string();
  for (const auto& [width, height] : {std::pair{1000, 560}, {700, 400}, {1600, 500}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    ASSERT_EQ(runDataTool({"plot", file, "-o", png, "--size", size}).status, 0);
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const auto at = [&](int x, int y) {
      return *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x) & 0xFFFFFF;
    };
    // The rows of the time labels, below the frame and above the axis title.
    const int bottom = static_cast<int>(data::plotArea(width, height, file, {1, 2, 3, 4}).bottom);
    int rightmost = -1;  // the last column with ink of a label
    for (int y = bottom + 4; y < bottom + 22; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y) != at(0, 0)) rightmost = std::max(rightmost, x);
    cairo_surface_destroy(image);
    EXPECT_LT(rightmost, width - 2) << "a label reaches the picture's edge";
    EXPECT_GT(rightmost, width - 24) << "the label of the frame's right end is missing";
  }
}

// Ticks on round clock values, labelled as a clock shows them.
TEST(DataJournal, ClockAxisTicksOnRoundClockValues) {
  // 2026-12-26 00:00:00 as seconds of local time since 1970.
  const double day = 20813.0 * 86400;
  struct Case {
    double low, high;
    double step;
    std::vector<std::string> labels;  // the first ones
    const char* title;
  } cases[] = {
      {day + 14 * 3600 + 7, day + 14 * 3600 + 200, 30, {"14:00:00", "14:00:30"}, "time of day, 2026-12-26 (UTC+01:00)"},
      {day + 9 * 3600 + 1000, day + 12 * 3600 - 5, 1800, {"09:00", "09:30"}, "time of day, 2026-12-26 (UTC+01:00)"},
      {day + 22 * 3600 + 10, day + 26 * 3600, 1800, {"12-26 22:00", "12-26 22:30"}, "date and time (UTC+01:00)"},
      {day + 100, day + 6 * 86400, 86400, {"2026-12-26", "2026-12-27"}, "date and time (UTC+01:00)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels.front());
    const data::Axis axis = data::clockAxis(c.low, c.high, 9, true);
    EXPECT_EQ(axis.step, c.step);
    EXPECT_LE(axis.low, c.low);
    EXPECT_GE(axis.high, c.high);
    ASSERT_GE(axis.ticks.size(), c.labels.size());
    EXPECT_LE(axis.ticks.size(), 10u);
    for (size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(data::clockTickLabel(axis, axis.ticks[i]), c.labels[i]);
    EXPECT_EQ(data::clockAxisTitle(axis, 3600), c.title);
  }
}

}  // namespace
}  // namespace veltor
