#pragma once
// The min/max pyramid of a data file: its records in buckets of `pyramidBase`, each bucket its
// record count,
// stamps' range, its line's offset and per channel the least and greatest value; above them
// levels of `pyramidFanOut` buckets each, up to a handful. A view of any span takes the level
// whose buckets are no wider than a pixel column, so that a one-record spike shows at every zoom
// and a year draws as fast as a minute; where a column holds fewer records than a bucket, the
// records themselves are read again from the file.
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tools/veltor-data/PlotDrawing.h"
#include "tools/veltor-data/ViewRecords.h"

namespace veltor::data {

inline constexpr uint64_t pyramidBase = 64;
inline constexpr uint64_t pyramidFanOut = 8;
inline constexpr int32_t noValue = std::numeric_limits<int32_t>::min();

struct PyramidLevel {
  std::vector<uint32_t> records;             // per bucket, the records it holds
  std::vector<int64_t> lowStamp, highStamp;  // per bucket, the least and greatest stamp
  std::vector<int32_t> extremes;             // per bucket, per channel: least then greatest, in hundredths;
                                             // noValue for both where the bucket holds none of the channel
  size_t size() const { return lowStamp.size(); }
};

// Per pixel column of a view: per channel shown its trace's column, and what the column holds.
struct ViewColumns {
  std::vector<std::vector<Column>> channels;  // in the order asked for
  std::vector<uint64_t> records;              // per column, the records it holds
  std::vector<int64_t> lowStamp, highStamp;   // per column, their least and greatest stamp
  std::vector<uint64_t> lowLine, highLine;    // per column, their first and last line (1 for the file's first)
};

// The lowest buckets of one stretch of the file, each of `pyramidBase` records from the stretch's
// start but the last: what one part of the first pass builds on a thread of its own.
struct PyramidStretch {
  PyramidLevel buckets;  // extremes for all four channels a bucket
  std::vector<uint64_t> offsets;
  void add(uint64_t offset, int64_t stamp, int valueCount, const std::array<int32_t, largestChannelCount>& hundredths);
};

class MinMaxPyramid {
 public:
  MinMaxPyramid() = default;
  explicit MinMaxPyramid(int channelCount) : channelCount_(channelCount) {}

  // The next stretch of the file, in the file's order.
  void append(const PyramidStretch& stretch);
  // Takes the last lowest bucket away, for a file that grew to be read on from its start (its
  // last record may have been cut); the offset to read from.
  uint64_t reopenLastBucket();
  // Room for `buckets` lowest buckets, so that a long first pass grows the pyramid in one step.
  void reserve(size_t buckets);
  // After the last record: the levels above the lowest, and the byte the records end at.
  void finish(uint64_t endOffset);

  int channelCount() const { return channelCount_; }
  uint64_t recordCount() const { return records_; }
  bool empty() const { return records_ == 0; }
  int64_t lowStamp() const;  // of the whole file: least and greatest
  int64_t highStamp() const;
  uint64_t endOffset() const { return endOffset_; }

  // The columns of a view from `low` to `high` elapsed seconds in `columnCount` columns;
  // `descriptor` is the data file open for reading, for a deep zoom.
  ViewColumns columns(double low, double high, size_t columnCount, const std::vector<int>& channels,
                      int descriptor) const;

  // What a cache keeps and gives back.
  const std::vector<PyramidLevel>& levels() const { return levels_; }
  const std::vector<uint64_t>& offsets() const { return offsets_; }
  static MinMaxPyramid fromParts(int channelCount, uint64_t records, uint64_t endOffset,
                                 std::vector<PyramidLevel> levels, std::vector<uint64_t> offsets);

 private:
  struct Kept {  // a record read again, as a deep zoom draws it
    uint64_t line;
    int64_t stamp;
    std::array<int32_t, largestChannelCount> hundredths;
    int valueCount;
  };
  const std::vector<Kept>& bucketRecords(size_t bucket, int descriptor) const;
  void addToLevel(PyramidLevel& level, size_t bucket, uint32_t records, int64_t low, int64_t high,
                  const int32_t* extremes, size_t channels) const;

  int channelCount_ = 0;
  uint64_t records_ = 0;
  uint64_t endOffset_ = 0;
  std::vector<PyramidLevel> levels_{1};  // [0] the lowest
  std::vector<uint64_t> offsets_;        // per lowest bucket, its first line's offset
  // Per lowest bucket, the records in the buckets before it: every line up to the last is a
  // stamped record, so the first line of the bucket is one more.
  std::vector<uint64_t> recordsBefore_;
  // The buckets a deep zoom read last, by lowest bucket; a cache of the file, not of the view.
  mutable std::unordered_map<size_t, std::vector<Kept>> read_;
};

}  // namespace veltor::data
