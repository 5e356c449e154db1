// veltor-data view: the cursor's readout gives each column's records their local clock time from
// the data file's time journal, a column of many records from its first to its last, at every
// level of the pyramid and from parts read on many threads; a journal that is missing or not the
// file's gives elapsed times only, as csv and plot do; a followed file whose journal grows keeps
// its times right.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/datafile/TimeJournalFormat.h"
#include "support/TempDir.h"
#include "tools/veltor-data/ClockTimes.h"
#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/PyramidBuild.h"
#include "tools/veltor-data/ViewPicture.h"
#include "tools/veltor-data/ViewState.h"

namespace veltor {
namespace {

using testing::TempDir;

std::string stampOf(int64_t t) {
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(t / 3600),
                static_cast<long long>(t / 60 % 60), static_cast<long long>(t % 60));
  return text;
}

// The records of stamps `from` to `to`, a second apart: channel 1 the stamp's seconds, as mV.
std::string records(int64_t from, int64_t to) {
  std::string text;
  for (int64_t t = from; t <= to; ++t) text += stampOf(t) + " " + std::to_string(t % 60) + ".00\r\n";
  return text;
}

std::string recordOf(int64_t t) { return stampOf(t) + " " + std::to_string(t % 60) + ".00"; }

ClockTime at(const char* text) {
  ClockTime t;
  EXPECT_TRUE(parseClockText(text, t)) << text;
  return t;
}

// A journal as the logger writes it: a set on record 1 at `first`, a step of a second, and where
// `jumpRecord` is given a set there at `jump`; `end` names the last of `count` records.
std::string journal(const char* first, uint64_t jumpRecord, const char* jump, uint64_t count, bool end) {
  std::string text = std::string(journalFormatLine) + "\n" + startLine({at(first), 1, 1}) + "\n";
  text += anchorLine({1, stampOf(0), recordHash(recordOf(0)), at(first), 1'000'000'000}) + "\n";
  if (jumpRecord != 0) {
    const auto t = static_cast<int64_t>(jumpRecord - 1);
    text += anchorLine({jumpRecord, stampOf(t), recordHash(recordOf(t)), at(jump), 1'000'000'000}) + "\n";
  }
  if (end) text += endLine({count, recordHash(recordOf(static_cast<int64_t>(count) - 1))}) + "\n";
  return text;
}

struct Opened {
  std::string path;
  std::unique_ptr<data::DataInput> input;
  data::MinMaxPyramid pyramid;
  std::unique_ptr<data::ClockTimes> clock;
  std::string note;  // what the journal's reading said on stderr
  Opened(const TempDir& dir, const std::string& text, const ScanSettings& settings = {})
      : path(dir.write("run.dat", text)) {
    input = std::make_unique<data::DataInput>(path, stdin);
    pyramid = data::buildPyramid(*input, stderr, settings);
    std::FILE* err = std::tmpfile();
    clock = std::make_unique<data::ClockTimes>(path, true, "view", err);
    std::rewind(err);
    for (int c; (c = std::fgetc(err)) != EOF;) note += static_cast<char>(c);
    std::fclose(err);
  }
  data::ViewPicture picture(int width, double zoom = 1, double anchor = 0) const {
    data::ViewState state(pyramid.lowStamp(), pyramid.highStamp(), pyramid.channelCount());
    if (zoom != 1) state.zoom(zoom, anchor);
    return data::viewPicture(state, pyramid, ::fileno(input->file()), width, 320, "run.dat", clock.get());
  }
  // The readout of the column that holds the record stamped `t`.
  std::string readoutAt(const data::ViewPicture& v, int64_t t) const {
    for (size_t c = 0; c < v.columns.records.size(); ++c)
      if (v.columns.records[c] > 0 && v.columns.lowStamp[c] <= t && v.columns.highStamp[c] >= t)
        return data::cursorReadout(v, c);
    return "no column holds " + stampOf(t);
  }
};

TEST(ViewClockReadout, GivesTheClockTimeOfTheRecordsUnderTheCursor) {
  TempDir dir;
  // 600 records; the clock jumps at record 301 (stamp 00:05:00) to the last second before midnight.
  dir.write("run.dat.times", journal("2026-12-26T14:30:00.250+01:00", 301, "2026-12-26T23:59:59.900+01:00", 600, true));
  const Opened timed(dir, records(0, 599));
  ASSERT_TRUE(timed.clock->found()) << timed.note;
  EXPECT_EQ(timed.note, "");
  const data::ViewPicture wide = timed.picture(800);    // 698 columns: a record each
  const data::ViewPicture narrow = timed.picture(400);  // 298 columns: two records in some
  struct Case {
    const data::ViewPicture& picture;
    int64_t stamp;
    std::string readout;
  } cases[] = {
      {wide, 0, "00:00:00  2026-12-26 14:30:00  ch1 0.00 mV"},
      {wide, 299, "00:04:59  2026-12-26 14:34:59  ch1 59.00 mV"},
      {wide, 300, "00:05:00  2026-12-26 23:59:59  ch1 0.00 mV"},
      {wide, 302, "00:05:02  2026-12-27 00:00:01  ch1 2.00 mV"},
      {wide, 599, "00:09:59  2026-12-27 00:04:58  ch1 59.00 mV"},
      {narrow, 300,
       "00:05:00 to 00:05:01 (2 records)  2026-12-26 23:59:59 to 2026-12-27 00:00:00  ch1 0.00 to 1.00 mV"},
      {narrow, 4, "00:00:03 to 00:00:04 (2 records)  2026-12-26 14:30:03 to 14:30:04  ch1 3.00 to 4.00 mV"},
  };
  for (const Case& c : cases) EXPECT_EQ(timed.readoutAt(c.picture, c.stamp), c.readout) << stampOf(c.stamp);
}

TEST(ViewClockReadout, ColumnsOfManyRecordsRunFromTheFirstRecordsTimeToTheLasts) {
  TempDir dir;
  // 200000 records: 218 columns take buckets of the pyramid's first and second levels, and parts
  // read on four threads end their stretches with buckets cut short.
  constexpr int64_t count = 200000;
  dir.write("run.dat.times", journal("2026-12-26T14:30:00.000+01:00", 0, "", count, true));
  const std::string written = records(0, count - 1);
  for (const ScanSettings settings : {ScanSettings{}, ScanSettings{4, 77777}}) {
    const Opened file(dir, written, settings);
    ASSERT_TRUE(file.clock->found()) << file.note;
    // Local time of a stamp: 14:30:00 on 2026-12-26 and as many seconds on.
    const auto clockOf = [](int64_t t) {
      const int64_t s = 14 * 3600 + 30 * 60 + t;
      char text[64];
      std::snprintf(text, sizeof text, "2026-12-%02lld %s", static_cast<long long>(26 + s / 86400),
                    stampOf(s % 86400).c_str());
      return std::string(text);
    };
    for (const double zoom : {1.0, 0.2, 0.01}) {
      const data::ViewPicture v = file.picture(320, zoom, 0.5);
      size_t seen = 0;
      for (size_t c = 0; c < v.columns.records.size(); ++c) {
        if (v.columns.records[c] == 0) continue;
        ++seen;
        const int64_t low = v.columns.lowStamp[c], high = v.columns.highStamp[c];
        std::string clock = clockOf(low);
        if (high > low) {
          const std::string later = clockOf(high);
          clock += " to " + (later.substr(0, 10) == clock.substr(0, 10) ? later.substr(11) : later);
        }
        const std::string readout = data::cursorReadout(v, c);
        EXPECT_NE(readout.find("  " + clock + "  ch1 "), std::string::npos)
            << "zoom " << zoom << ", column " << c << ": " << readout;
      }
      EXPECT_GT(seen, 100u);
    }
  }
}

TEST(ViewClockReadout, AJournalMissingOrNotTheFilesGivesElapsedTimesOnly) {
  const std::string other = journal("2026-12-26T14:30:00.000+01:00", 0, "", 100, true);
  struct Case {
    const char* what;
    std::string journalText;  // empty: none
    std::string note;
  } cases[] = {
      {"missing", "", "no time journal beside it"},
      {"another file's", other, "it does not belong to this data file (it ends at record 100"},
      {"not a journal", "veltor-times 1\nset x\n", "not a time journal"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.journalText.empty()) dir.write("run.dat.times", c.journalText);
    const Opened file(dir, records(0, 599));
    EXPECT_FALSE(file.clock->found()) << c.what;
    EXPECT_NE(file.note.find(c.note), std::string::npos) << c.what << ": " << file.note;
    EXPECT_NE(file.note.find("times are elapsed only"), std::string::npos) << c.what << ": " << file.note;
    EXPECT_EQ(file.readoutAt(file.picture(800), 5), "00:00:05  ch1 5.00 mV") << c.what;
  }
}

TEST(ViewClockReadout, AFollowedFileKeepsItsTimesAsItAndItsJournalGrow) {
  TempDir dir;
  // A run under way: no end in the journal yet.
  dir.write("run.dat.times", journal("2026-12-26T14:30:00.000+01:00", 0, "", 0, false));
  Opened file(dir, records(0, 99));
  ASSERT_TRUE(file.clock->found()) << file.note;
  const int descriptor = ::fileno(file.input->file());
  const auto follow = [&] {
    const data::FollowResult result = data::followPyramid(file.pyramid, descriptor);
    file.clock->follow(result == data::FollowResult::same ? 0 : file.pyramid.recordCount(),
                       result == data::FollowResult::startedAgain);
  };
  // Records added, the journal as it was: they keep its step.
  std::ofstream(file.path, std::ios::binary | std::ios::app) << records(100, 109);
  follow();
  EXPECT_EQ(file.readoutAt(file.picture(800), 109), "00:01:49  2026-12-26 14:31:49  ch1 49.00 mV");
  // A late set: its record, then its entry in the journal, each seen at a look of its own.
  std::ofstream(file.path, std::ios::binary | std::ios::app) << records(110, 110);
  follow();
  std::ofstream(file.path + ".times", std::ios::binary | std::ios::app)
      << anchorLine({111, stampOf(110), recordHash(recordOf(110)), at("2026-12-26T15:00:00.000+01:00"), 1'000'000'000})
      << "\n";
  follow();
  EXPECT_EQ(file.readoutAt(file.picture(800), 110), "00:01:50  2026-12-26 15:00:00  ch1 50.00 mV");
  EXPECT_EQ(file.readoutAt(file.picture(800), 109), "00:01:49  2026-12-26 14:31:49  ch1 49.00 mV");
  // Emptied and written again, with a journal of its own (F2).
  dir.write("run.dat", records(0, 4));
  dir.write("run.dat.times", journal("2026-12-27T08:00:00.000+01:00", 0, "", 0, false));
  follow();
  EXPECT_EQ(file.readoutAt(file.picture(800), 3), "00:00:03  2026-12-27 08:00:03  ch1 3.00 mV");
}

}  // namespace
}  // namespace veltor
