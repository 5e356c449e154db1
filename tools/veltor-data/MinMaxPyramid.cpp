/*
 * Summarises a data file in buckets of records with their lowest and highest stamps and values, so
 * a wide view can be drawn without reading the file again. PyramidStretch::add gathers lowest
 * buckets, append joins stretches in file order, and finish builds coarser levels above them.
 * columns then draws from one level or, zoomed in deep, from records bucketRecords reads again.
 * offsets_ and recordsBefore_ run parallel to the lowest level. For a file that grew,
 * reopenLastBucket comes first, then reading from the offset it returns, append and finish.
 */
#include "tools/veltor-data/MinMaxPyramid.h"

#include <algorithm>
#include <cmath>

#include "tools/veltor-data/DataTool.h"

namespace veltor::data {

namespace {

// The most lowest buckets a deep zoom keeps read: more than a view of 4096 columns needs.
constexpr size_t mostKeptBuckets = 8192;

}  // namespace

// Buckets must come in order: bucket is the next new one or one already there. extremes holds a
// least and a greatest value side by side for each channel, and at least channelCount_ such pairs.
void MinMaxPyramid::addToLevel(PyramidLevel& level, size_t bucket, uint32_t records, int64_t low, int64_t high,
                               const int32_t* extremes, size_t channels) const {
  const auto held = static_cast<size_t>(channelCount_);
  if (bucket == level.size()) {
    level.records.push_back(records);
    level.lowStamp.push_back(low);
    level.highStamp.push_back(high);
    level.extremes.insert(level.extremes.end(), extremes, extremes + 2 * held);
    return;
  }
  level.records[bucket] += records;
  level.lowStamp[bucket] = std::min(level.lowStamp[bucket], low);
  level.highStamp[bucket] = std::max(level.highStamp[bucket], high);
  int32_t* e = &level.extremes[bucket * 2 * held];
  for (size_t c = 0; c < std::min(channels, held); ++c) {
    if (extremes[2 * c] == noValue) continue;
    if (e[2 * c] == noValue || extremes[2 * c] < e[2 * c]) e[2 * c] = extremes[2 * c];
    if (e[2 * c + 1] == noValue || extremes[2 * c + 1] > e[2 * c + 1]) e[2 * c + 1] = extremes[2 * c + 1];
  }
}

void PyramidStretch::add(uint64_t offset, int64_t stamp, int valueCount,
                         const std::array<int32_t, largestChannelCount>& hundredths) {
  // A stretch keeps room for largestChannelCount channels whatever the file holds; addToLevel
  // copies the first channelCount_ pairs.
  constexpr size_t width = 2 * largestChannelCount;
  // A bucket closes at pyramidBase records. A stretch may end with one part full, so a bucket's
  // place in the file is looked up in offsets_, not computed from its index.
  if (buckets.records.empty() || buckets.records.back() == pyramidBase) {
    offsets.push_back(offset);
    buckets.records.push_back(0);
    buckets.lowStamp.push_back(stamp);
    buckets.highStamp.push_back(stamp);
    buckets.extremes.insert(buckets.extremes.end(), width, noValue);
  }
  ++buckets.records.back();
  buckets.lowStamp.back() = std::min(buckets.lowStamp.back(), stamp);
  buckets.highStamp.back() = std::max(buckets.highStamp.back(), stamp);
  int32_t* e = &buckets.extremes[buckets.extremes.size() - width];
  for (size_t c = 0; c < static_cast<size_t>(std::min(valueCount, largestChannelCount)); ++c) {
    if (e[2 * c] == noValue || hundredths[c] < e[2 * c]) e[2 * c] = hundredths[c];
    if (e[2 * c + 1] == noValue || hundredths[c] > e[2 * c + 1]) e[2 * c + 1] = hundredths[c];
  }
}

// Takes the last bucket out so it can be filled again from its first record. Its cached records go
// too, or a deep zoom would show the old, shorter bucket. The upper levels counted it, so they are
// dropped until finish rebuilds them.
uint64_t MinMaxPyramid::reopenLastBucket() {
  PyramidLevel& lowest = levels_[0];
  if (lowest.size() == 0) return endOffset_;
  const size_t last = lowest.size() - 1;
  records_ -= lowest.records[last];
  recordsBefore_.pop_back();
  lowest.records.pop_back();
  lowest.lowStamp.pop_back();
  lowest.highStamp.pop_back();
  lowest.extremes.resize(last * 2 * static_cast<size_t>(channelCount_));
  const uint64_t from = offsets_[last];
  offsets_.pop_back();
  read_.erase(last);
  levels_.resize(1);
  return from;
}

void MinMaxPyramid::reserve(size_t buckets) {
  PyramidLevel& lowest = levels_[0];
  lowest.records.reserve(buckets);
  lowest.lowStamp.reserve(buckets);
  lowest.highStamp.reserve(buckets);
  lowest.extremes.reserve(buckets * 2 * static_cast<size_t>(channelCount_));
  offsets_.reserve(buckets);
  recordsBefore_.reserve(buckets);
}

void MinMaxPyramid::append(const PyramidStretch& stretch) {
  PyramidLevel& lowest = levels_[0];
  const PyramidLevel& b = stretch.buckets;
  for (size_t i = 0; i < b.size(); ++i) {
    // Taken before the bucket is counted: buckets of 5, 5 and 3 records get 0, 5 and 10.
    recordsBefore_.push_back(records_);
    addToLevel(lowest, lowest.size(), b.records[i], b.lowStamp[i], b.highStamp[i],
               &b.extremes[i * 2 * largestChannelCount], largestChannelCount);
    records_ += b.records[i];
  }
  offsets_.insert(offsets_.end(), stretch.offsets.begin(), stretch.offsets.end());
}

// Starts over from the lowest level, so it can run again after more is appended. Were
// pyramidFanOut 4, nine lowest buckets would fold into three, few enough to stop.
void MinMaxPyramid::finish(uint64_t endOffset) {
  endOffset_ = endOffset;
  levels_.resize(1);
  const auto channels = static_cast<size_t>(channelCount_);
  while (levels_.back().size() > pyramidFanOut) {
    // Built apart and pushed when complete, since push_back may move the levels and leave below
    // dangling.
    PyramidLevel above;
    const PyramidLevel& below = levels_.back();
    for (size_t b = 0; b < below.size(); ++b)
      addToLevel(above, b / pyramidFanOut, below.records[b], below.lowStamp[b], below.highStamp[b],
                 &below.extremes[b * 2 * channels], channels);
    levels_.push_back(std::move(above));
  }
}

// The top level covers all the buckets below it. Searching it, rather than taking its first entry,
// allows for stamps that run backwards.
int64_t MinMaxPyramid::lowStamp() const {
  const PyramidLevel& top = levels_.back();
  return top.size() == 0 ? 0 : *std::min_element(top.lowStamp.begin(), top.lowStamp.end());
}

int64_t MinMaxPyramid::highStamp() const {
  const PyramidLevel& top = levels_.back();
  return top.size() == 0 ? 0 : *std::max_element(top.highStamp.begin(), top.highStamp.end());
}

// records must be the sum of the lowest counts, and offsets must hold one entry per lowest bucket.
// Empty levels become one empty level, since other methods use levels_[0] unasked.
MinMaxPyramid MinMaxPyramid::fromParts(int channelCount, uint64_t records, uint64_t endOffset,
                                       std::vector<PyramidLevel> levels, std::vector<uint64_t> offsets) {
  MinMaxPyramid p(channelCount);
  p.records_ = records;
  p.endOffset_ = endOffset;
  p.levels_ = std::move(levels);
  p.offsets_ = std::move(offsets);
  if (p.levels_.empty()) p.levels_.resize(1);
  uint64_t before = 0;
  for (const uint32_t held : p.levels_[0].records) {
    p.recordsBefore_.push_back(before);
    before += held;
  }
  return p;
}

const std::vector<MinMaxPyramid::Kept>& MinMaxPyramid::bucketRecords(size_t bucket, int descriptor) const {
  if (auto found = read_.find(bucket); found != read_.end()) return found->second;
  // The cache is emptied whole when full, so a returned reference must be used up before another
  // bucket is asked for, as columns does.
  if (read_.size() >= mostKeptBuckets) read_.clear();
  std::vector<Kept>& kept = read_[bucket];
  // The first line number passed on is the count of records before the bucket plus 1, which takes
  // one line per record.
  const uint64_t to = bucket + 1 < offsets_.size() ? offsets_[bucket + 1] : endOffset_;
  ViewRecordSpan span(descriptor, offsets_[bucket], to, recordsBefore_[bucket] + 1, channelCount_);
  for (ViewRecordSpan::Result result; (result = span.next()) != ViewRecordSpan::Result::end;) {
    // The pass that built the pyramid took these lines; one that now fails is a file changed
    // under the view, which shows what it can until it is read again.
    if (result != ViewRecordSpan::Result::record || !span.record().stamped) continue;
    const ViewRecord& r = span.record();
    kept.push_back({r.line, r.stamp, r.hundredths, r.valueCount});
  }
  return kept;
}

ViewColumns MinMaxPyramid::columns(double low, double high, size_t columnCount, const std::vector<int>& channels,
                                   int descriptor) const {
  ViewColumns v;
  v.channels.assign(channels.size(), std::vector<Column>(columnCount));
  v.records.assign(columnCount, 0);
  v.lowStamp.assign(columnCount, 0);
  v.highStamp.assign(columnCount, 0);
  v.lowLine.assign(columnCount, 0);
  v.highLine.assign(columnCount, 0);
  // Written this way round, the test also turns away a NaN bound.
  if (columnCount == 0 || records_ == 0 || !(high > low)) return v;
  const double perColumn = static_cast<double>(columnCount) / (high - low);
  // The column of an instant; the view's right end belongs to its last column.
  auto columnOf = [&](double t) -> std::optional<size_t> {
    if (t < low || t > high) return std::nullopt;
    // For 0 to 100 over 50 columns, 30 falls in column 15; 100 would give 50 and is held to 49.
    return static_cast<size_t>(std::min((t - low) * perColumn, static_cast<double>(columnCount - 1)));
  };
  auto note = [&](size_t column, int64_t lowStamp, int64_t highStamp, uint64_t records, uint64_t lowLine,
                  uint64_t highLine) {
    // The zeros from assign are no real stamps: without this, a column of 50 to 60 would keep 0 as
    // its low.
    if (v.records[column] == 0) {
      v.lowStamp[column] = lowStamp;
      v.highStamp[column] = highStamp;
      v.lowLine[column] = lowLine;
      v.highLine[column] = highLine;
    }
    v.lowStamp[column] = std::min(v.lowStamp[column], lowStamp);
    v.highStamp[column] = std::max(v.highStamp[column], highStamp);
    v.lowLine[column] = std::min(v.lowLine[column], lowLine);
    v.highLine[column] = std::max(v.highLine[column], highLine);
    v.records[column] += records;
  };
  auto overlaps = [&](const PyramidLevel& level, size_t b) {
    return static_cast<double>(level.highStamp[b]) >= low && static_cast<double>(level.lowStamp[b]) <= high;
  };
  // The highest level with at least one bucket per column in view: none wider than a column.
  const auto channelsHeld = static_cast<size_t>(channelCount_);
  // Left at levels_.size() when no level is fine enough. With 3, 40, 625 and 10000 buckets in view
  // from the top down, 500 columns choose the 625.
  size_t chosen = levels_.size();
  for (size_t l = levels_.size(); l-- > 0;) {
    size_t inView = 0;
    for (size_t b = 0; b < levels_[l].size(); ++b) inView += overlaps(levels_[l], b) ? 1 : 0;
    if (inView >= columnCount) {
      chosen = l;
      break;
    }
  }
  if (chosen < levels_.size()) {
    const PyramidLevel& level = levels_[chosen];
    // A bucket of this level holds this many lowest ones.
    size_t lowestPerBucket = 1;
    for (size_t l = 0; l < chosen; ++l) lowestPerBucket *= pyramidFanOut;
    for (size_t b = 0; b < level.size(); ++b) {
      if (!overlaps(level, b)) continue;
      const double middle = (static_cast<double>(level.lowStamp[b]) + static_cast<double>(level.highStamp[b])) / 2;
      // A bucket across the edge may have its middle outside: 90 to 130 in a view up to 100 gives
      // 110, clamped to 100. The clamp lets *column be read without a test.
      const auto column = columnOf(std::clamp(middle, low, high));
      // With 200 records before and 50 in the bucket, its lines are 201 to 250.
      const uint64_t firstLine = recordsBefore_[b * lowestPerBucket] + 1;
      note(*column, level.lowStamp[b], level.highStamp[b], level.records[b], firstLine,
           firstLine + level.records[b] - 1);
      for (size_t i = 0; i < channels.size(); ++i) {
        const auto c = static_cast<size_t>(channels[i] - 1);
        if (c >= channelsHeld) continue;
        const int32_t least = level.extremes[(b * channelsHeld + c) * 2];
        const int32_t greatest = level.extremes[(b * channelsHeld + c) * 2 + 1];
        // Least and greatest are set together, so one test covers both.
        if (least == noValue) continue;
        Column& col = v.channels[i][*column];
        col.add(least / 100.0);
        col.add(greatest / 100.0);
      }
    }
    return v;
  }
  // A deep zoom: the records themselves, read again from the file.
  const PyramidLevel& lowest = levels_[0];
  // Level 0 was not chosen, so fewer buckets than columns overlap the view, which bounds what is
  // read here.
  for (size_t b = 0; b < lowest.size(); ++b) {
    if (!overlaps(lowest, b)) continue;
    for (const Kept& r : bucketRecords(b, descriptor)) {
      const auto column = columnOf(static_cast<double>(r.stamp));
      if (!column) continue;
      note(*column, r.stamp, r.stamp, 1, r.line, r.line);
      for (size_t i = 0; i < channels.size(); ++i) {
        const auto c = static_cast<size_t>(channels[i] - 1);
        if (static_cast<int>(c) < r.valueCount) v.channels[i][*column].add(r.hundredths[c] / 100.0);
      }
    }
  }
  return v;
}

}  // namespace veltor::data
