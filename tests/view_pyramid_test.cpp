// veltor-data view: the min/max pyramid gives every pixel column the least and greatest of the
// records it holds, at every zoom: read again from the file at a deep zoom, from the buckets
// above; a one-record spike is never lost. The view's span: a zoom keeps the instant under the
// pointer, a pan stays within the file, a growing file moves a view that shows its end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/MinMaxPyramid.h"
#include "tools/veltor-data/PyramidBuild.h"
#include "tools/veltor-data/ViewPicture.h"
#include "tools/veltor-data/ViewState.h"

namespace veltor {
namespace {

using testing::TempDir;

struct Written {
  double stamp;
  double one, two;
};

// A file of `count` records a second apart from `first`: channel 1 a ramp of hundredths, channel
// 2 flat at -200 mV but for the spikes at the given stamps.
std::string fixture(int64_t first, int count, const std::vector<int64_t>& spikes, std::vector<Written>& written) {
  std::string text;
  char line[96];
  for (int i = 0; i < count; ++i) {
    const int64_t t = first + i;
    const double one = std::fmod(i * 0.37, 900.0);
    const double two = std::find(spikes.begin(), spikes.end(), t) != spikes.end() ? 1999.5 : -200.0;
    // A negative time as the logger writes it: the hours below, then the rest ("0-1:59:55", -5 s).
    const int64_t hours = t >= 0 ? t / 3600 : -((-t + 3599) / 3600);
    const int64_t rest = t - hours * 3600;
    std::snprintf(line, sizeof line, "%s%02lld:%02lld:%02lld %+8.2f %s%+.2f\r\n", t < 0 ? "0" : "",
                  static_cast<long long>(hours), static_cast<long long>(rest / 60), static_cast<long long>(rest % 60),
                  one, two >= 1000 ? "%" : "", two);
    text += line;
    written.push_back({static_cast<double>(t), std::round(one * 100) / 100, two});
  }
  return text;
}

struct Opened {
  TempDir dir;
  std::string path;
  std::unique_ptr<data::DataInput> input;
  data::MinMaxPyramid pyramid;
  explicit Opened(const std::string& text) : path(dir.write("run.dat", text)) {
    input = std::make_unique<data::DataInput>(path, stdin);
    pyramid = data::buildPyramid(*input, stderr);
  }
  int descriptor() const { return ::fileno(input->file()); }
};

TEST(ViewPyramid, ColumnsHoldTheLeastAndGreatestOfTheirRecordsAtEveryZoom) {
  std::vector<Written> written;
  const std::vector<int64_t> spikes = {1000, 77777, 150001};
  const Opened file(fixture(0, 200000, spikes, written));
  ASSERT_EQ(file.pyramid.recordCount(), 200000u);
  ASSERT_GT(file.pyramid.levels().size(), 3u);
  const struct {
    double low, high;
    size_t columns;
    bool exact;  // few records a column: read again from the file, each in its own column
  } cases[] = {
      {0, 199999, 1000, false},         // the whole file: 200 records a column, from the buckets
      {70000, 90000, 800, false},       // 25 records a column: buckets of 64 are too wide
      {77000, 78000, 1200, true},       // less than one record a column
      {149990.5, 150010.5, 300, true},  // a few seconds, a record every 15 columns
      {0, 20000, 1920, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
    const data::ViewColumns v = file.pyramid.columns(c.low, c.high, c.columns, {2, 1}, file.descriptor());
    ASSERT_EQ(v.channels.size(), 2u);
    // What each column should hold, worked out from the records as written.
    std::vector<data::Column> one(c.columns), two(c.columns);
    std::vector<uint64_t> records(c.columns);
    for (const Written& w : written) {
      if (w.stamp < c.low || w.stamp > c.high) continue;
      const auto column = std::min<size_t>(
          static_cast<size_t>((w.stamp - c.low) * (static_cast<double>(c.columns) / (c.high - c.low))), c.columns - 1);
      one[column].add(w.one);
      two[column].add(w.two);
      ++records[column];
    }
    uint64_t total = 0, expectedTotal = 0;
    for (size_t i = 0; i < c.columns; ++i) {
      total += v.records[i];
      expectedTotal += records[i];
      if (c.exact) {
        ASSERT_EQ(v.records[i], records[i]) << "column " << i;
        ASSERT_EQ(v.channels[1][i].used, one[i].used) << "column " << i;
        if (!one[i].used) continue;
        EXPECT_DOUBLE_EQ(v.channels[1][i].minimum, one[i].minimum) << "column " << i;
        EXPECT_DOUBLE_EQ(v.channels[1][i].maximum, one[i].maximum) << "column " << i;
        EXPECT_DOUBLE_EQ(v.channels[0][i].maximum, two[i].maximum) << "column " << i;
      }
    }
    // From the buckets a record may fall one column over, never out of the view nor twice.
    EXPECT_NEAR(static_cast<double>(total), static_cast<double>(expectedTotal), 2.0 * data::pyramidBase * 8 * 8 * 8);
    for (size_t i = 0; i < c.columns && !c.exact; ++i) {
      if (!two[i].used) continue;
      double greatest = -1e9, least = 1e9, ramp = -1e9;
      for (size_t j = i > 0 ? i - 1 : 0; j <= std::min(i + 1, c.columns - 1); ++j)
        if (v.channels[0][j].used) {
          greatest = std::max(greatest, v.channels[0][j].maximum);
          least = std::min(least, v.channels[0][j].minimum);
          ramp = std::max(ramp, v.channels[1][j].maximum);
        }
      // A spike shows in its column or beside it, and so does the flat line around it.
      if (two[i].maximum > 1000) {
        EXPECT_EQ(greatest, 1999.5) << "spike lost near column " << i;
      }
      EXPECT_EQ(least, -200.0) << "column " << i;
      EXPECT_GE(ramp, one[i].maximum - 1e-9) << "column " << i;
    }
  }
}

TEST(ViewPyramid, PartsReadOnManyThreadsGiveTheColumnsOfOnePass) {
  std::vector<Written> written;
  const Opened file(fixture(0, 30000, {12345}, written));
  // Parts of a few hundred bytes, cut wherever a line starts, each on one of four threads.
  const data::MinMaxPyramid parted = data::buildPyramid(*file.input, stderr, ScanSettings{4, 777});
  ASSERT_EQ(parted.recordCount(), file.pyramid.recordCount());
  EXPECT_GT(parted.offsets().size(), file.pyramid.offsets().size());  // a bucket cut short at each part's end
  for (const auto& [low, high] : {std::pair{0.0, 29999.0}, {12000.0, 12600.0}, {12340.0, 12350.0}}) {
    const auto one = file.pyramid.columns(low, high, 500, {1, 2}, file.descriptor());
    const auto many = parted.columns(low, high, 500, {1, 2}, file.descriptor());
    uint64_t oneTotal = 0, manyTotal = 0;
    double oneGreatest = -1e9, manyGreatest = -1e9;
    for (size_t c = 0; c < 500; ++c) {
      oneTotal += one.records[c];
      manyTotal += many.records[c];
      if (one.channels[1][c].used) oneGreatest = std::max(oneGreatest, one.channels[1][c].maximum);
      if (many.channels[1][c].used) manyGreatest = std::max(manyGreatest, many.channels[1][c].maximum);
    }
    EXPECT_EQ(manyTotal, oneTotal) << low << " to " << high;
    EXPECT_EQ(manyGreatest, oneGreatest) << low << " to " << high;
    if (high - low < 500) {  // read again from the file: the very same columns
      for (size_t c = 0; c < 500; ++c) EXPECT_EQ(many.channels[0][c].maximum, one.channels[0][c].maximum) << c;
    }
  }
}

TEST(ViewPyramid, AFollowedFileIsReadOnAsItGrowsAndAgainWhenEmptied) {
  std::vector<Written> written;
  const std::string all = fixture(0, 1000, {700}, written);
  TempDir dir;
  const std::string path = dir.write("run.dat", all.substr(0, all.find("00:01:40")));  // 100 records
  data::DataInput input(path, stdin);
  data::MinMaxPyramid p = data::buildPyramid(input, stderr);
  const int fd = ::fileno(input.file());
  EXPECT_EQ(data::followPyramid(p, fd), data::FollowResult::same);
  auto appendText = [&](const std::string& text) { std::ofstream(path, std::ios::app | std::ios::binary) << text; };
  // Grown by whole records and a line still being written, which waits for its end.
  const size_t cut = all.find("00:13:20") + 12;
  appendText(all.substr(all.find("00:01:40"), cut - all.find("00:01:40")));
  EXPECT_EQ(data::followPyramid(p, fd), data::FollowResult::grown);
  EXPECT_EQ(p.recordCount(), 800u);
  EXPECT_EQ(p.highStamp(), 799);
  appendText(all.substr(cut));
  EXPECT_EQ(data::followPyramid(p, fd), data::FollowResult::grown);
  EXPECT_EQ(p.recordCount(), 1000u);
  // The same columns as one pass over the whole file, the spike among them.
  data::DataInput whole(path, stdin);
  const data::MinMaxPyramid once = data::buildPyramid(whole, stderr);
  for (const auto& [low, high] : {std::pair{0.0, 999.0}, {690.0, 710.0}}) {
    const auto a = p.columns(low, high, 200, {1, 2}, fd), b = once.columns(low, high, 200, {1, 2}, fd);
    for (size_t c = 0; c < 200; ++c) {
      EXPECT_EQ(a.records[c], b.records[c]) << c;
      EXPECT_EQ(a.channels[1][c].maximum, b.channels[1][c].maximum) << c;
    }
  }
  // Emptied and written again from its start, as F2 does.
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  EXPECT_EQ(data::followPyramid(p, fd), data::FollowResult::startedAgain);
  EXPECT_TRUE(p.empty());
  appendText(all.substr(0, all.find("00:00:05")));
  EXPECT_EQ(data::followPyramid(p, fd), data::FollowResult::grown);
  EXPECT_EQ(p.recordCount(), 5u);
  EXPECT_EQ(p.channelCount(), 2);
}

TEST(ViewPyramid, CutAndNegativeRecordsAndAPyramidOfOneBucket) {
  std::vector<Written> written;
  std::string text = fixture(-30, 50, {-3}, written);
  text += "00:00:20  +12.00";  // cut after its first value: channel 2 holds none of it
  const Opened file(text);
  EXPECT_EQ(file.pyramid.recordCount(), 51u);
  EXPECT_EQ(file.pyramid.lowStamp(), -30);
  EXPECT_EQ(file.pyramid.highStamp(), 20);
  const data::ViewColumns v = file.pyramid.columns(-30, 20, 51, {1, 2}, file.descriptor());
  EXPECT_TRUE(v.channels[0].back().used);
  EXPECT_EQ(v.channels[0].back().maximum, 12.0);
  EXPECT_FALSE(v.channels[1].back().used);
  EXPECT_EQ(v.channels[1][27].maximum, 1999.5);  // -3 s
}

TEST(ViewState, ZoomKeepsTheInstantAtTheAnchorAndPanStaysInTheFile) {
  const struct { double factor, anchor; } zooms[] = {{0.5, 0.25}, {0.1, 0.9}, {0.8, 0}, {0.8, 1}};
  for (const auto& z : zooms) {
    data::ViewState s(0, 1000, 2);
    s.zoom(0.5, 0.5);  // 250 to 750
    const double at = s.low() + z.anchor * s.span();
    s.zoom(z.factor, z.anchor);
    EXPECT_NEAR(s.span(), 500 * z.factor, 1e-9);
    EXPECT_NEAR(s.low() + z.anchor * s.span(), at, 1e-9) << z.factor << " at " << z.anchor;
  }
  data::ViewState s(-100, 900, 1);
  s.zoom(1e-9, 0.5);
  EXPECT_NEAR(s.span(), data::leastSpan, 1e-9);
  s.zoom(1e9, 0.5);
  EXPECT_DOUBLE_EQ(s.low(), -100);
  EXPECT_DOUBLE_EQ(s.high(), 900);
  s.zoom(0.1, 0);
  s.pan(-5);  // beyond the start: stops there, the span kept
  EXPECT_DOUBLE_EQ(s.low(), -100);
  EXPECT_NEAR(s.span(), 100, 1e-9);
  s.pan(50);
  EXPECT_DOUBLE_EQ(s.high(), 900);
  EXPECT_NEAR(s.span(), 100, 1e-9);
  // The end shown: a file that grows moves the view with it; a view elsewhere stays.
  s.extend(960);
  EXPECT_DOUBLE_EQ(s.high(), 960);
  EXPECT_NEAR(s.span(), 100, 1e-9);
  s.pan(-1);
  s.extend(1000);
  EXPECT_DOUBLE_EQ(s.high(), 860);
  s.showWhole();
  EXPECT_DOUBLE_EQ(s.high(), 1000);
}

TEST(ViewState, ChannelsToggleButTheLastStays) {
  data::ViewState s(0, 10, 3);
  s.toggle(2);
  EXPECT_EQ(s.channels(), (std::vector<int>{1, 3}));
  s.toggle(4);  // not in the file
  s.toggle(1);
  s.toggle(3);
  EXPECT_EQ(s.channels(), (std::vector<int>{3}));
  s.toggle(2);
  EXPECT_EQ(s.channels(), (std::vector<int>{2, 3}));
}

TEST(ViewReadout, ElapsedTimesAsTheFileWritesThem) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {{0, "00:00:00"}, {3599, "00:59:59"}, {360000, "100:00:00"}, {-5, "0-1:59:55"}, {-43200, "0-12:00:00"}};
  for (const auto& c : cases) {
    EXPECT_EQ(data::elapsedText(c.seconds), c.text);
    int64_t back = 0;
    EXPECT_TRUE(parseTimeStamp(c.text, back));
    EXPECT_EQ(back, c.seconds) << c.text;
  }
}

}  // namespace
}  // namespace veltor
