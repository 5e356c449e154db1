/*
 * Gets the min/max pyramid of a data file from the cache, from a full scan, or by reading on in a
 * file that grows. openPyramid asks the cache first and falls back on buildPyramid, which scans
 * the file in parts and appends each part's stretch to one pyramid. followPyramid later extends
 * that pyramid in place and tells the caller whether anything changed.
 */
#include "tools/veltor-data/PyramidBuild.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/datafile/DataFileScan.h"
#include "tools/veltor-data/DataTool.h"
#include "tools/veltor-data/PyramidCache.h"

namespace veltor::data {

namespace {

// The buckets of one part of the file, built on the part's own thread.
struct PyramidPart : PartLines {
  PyramidStretch stretch;
  int channelCount = 0;  // the first record's, once a record is seen

  // Once a line that is not a record was met, the rest of the part is ignored, as the join will
  // throw for it. A record without a stamp still sets the channel count and can be noted as cut,
  // but enters no bucket. Exact values beyond 32 bits are held at plus or minus 2147483647 instead
  // of wrapping.
  void record(const ScannedRecord& r, const FileStart& start) {
    if (notRecordLine) return;
    channelCount = start.channelCount;
    if (r.cut) noteCut(r, start.channelCount);
    if (!r.stamped) return;
    std::array<int32_t, largestChannelCount> hundredths{};
    for (int c = 0; c < r.valueCount; ++c)
      hundredths[static_cast<size_t>(c)] =
          r.exact(c)
              ? static_cast<int32_t>(std::clamp<int64_t>(r.hundredths[static_cast<size_t>(c)], -2147483647, 2147483647))
              : hundredthsOf(r.millivolts(c));
    stretch.add(r.offset, r.elapsedSeconds, r.valueCount, hundredths);
  }
  void keep() {}
};

}  // namespace

MinMaxPyramid buildPyramid(const DataInput& input, std::FILE* err, const ScanSettings& settings) {
  const DataSource source = input.source();
  MinMaxPyramid pyramid;
  const std::string error = scanDataFile(
      source, settings, [&](const FileStart&) { return PyramidPart(); },
      [&](PyramidPart&& part, const PartEnd& end) {
        // Comes before the append, so that a bad line ends the build by exception.
        part.throwNotRecord(input.shownName(), end.linesBefore);
        part.tellCut(err, "view", input.shownName(), end.linesBefore, "shown");
        // The first part with a record fixes the channel count; parts without one leave that to a
        // later part.
        if (pyramid.channelCount() == 0 && part.channelCount > 0) {
          pyramid = MinMaxPyramid(part.channelCount);
          // The whole file's buckets, guessed from the bytes of the first part's: a few more
          // than that, so that the pyramid need not grow by doubling.
          const std::vector<uint64_t>& offsets = part.stretch.offsets;
          // Also keeps the division below from a zero or wrapped span. With 101 offsets over
          // 1,000,000 bytes of a 10,000,000 byte file, it reserves 100 * 10 * 1.02 + 16 = 1036.
          if (offsets.size() > 1 && offsets.back() > offsets.front())
            pyramid.reserve(
                static_cast<size_t>(static_cast<double>(offsets.size() - 1) * static_cast<double>(source.size()) /
                                    static_cast<double>(offsets.back() - offsets.front()) * 1.02) +
                16);
        }
        pyramid.append(part.stretch);
      });
  if (!error.empty()) throw FileError(input.shownName() + ": " + error);
  pyramid.finish(source.size());
  return pyramid;
}

MinMaxPyramid openPyramid(const std::string& name, const DataInput& input, std::FILE* err,
                          const ScanSettings& settings) {
  const std::optional<CacheKey> key =
      name == "-" ? std::nullopt : cacheKeyOf(name, ::fileno(input.file()), input.byteLimit());
  if (key)
    if (std::optional<MinMaxPyramid> kept = loadCachedPyramid(*key)) return std::move(*kept);
  MinMaxPyramid pyramid = buildPyramid(input, err, settings);
  // The result is ignored on purpose: a pyramid that could not be kept is only built again next
  // time.
  if (key) saveCachedPyramid(pyramid, *key);
  return pyramid;
}

FollowResult followPyramid(MinMaxPyramid& pyramid, int descriptor) {
  struct stat status {};
  // A failed look leaves the pyramid untouched and counts as no change.
  if (::fstat(descriptor, &status) != 0) return FollowResult::same;
  const auto size = static_cast<uint64_t>(status.st_size);
  FollowResult result = FollowResult::grown;
  if (size < pyramid.endOffset()) {
    pyramid = MinMaxPyramid();
    result = FollowResult::startedAgain;
  } else if (size == pyramid.endOffset()) {
    return FollowResult::same;
  }
  // Both the reading and `end` start from this offset, so the records from there on are read again
  // together with the new ones.
  const uint64_t from = pyramid.empty() ? 0 : pyramid.reopenLastBucket();
  ViewRecordSpan span(descriptor, from, size, 1, pyramid.channelCount());
  PyramidStretch stretch;
  uint64_t end = from;
  for (ViewRecordSpan::Result r; (r = span.next()) == ViewRecordSpan::Result::record;) {
    const ViewRecord& record = span.record();
    // `end` stays behind the last whole record, so the cut one is not counted as read.
    if (record.cut) break;  // still being written: read again at the next look
    if (pyramid.channelCount() == 0) pyramid = MinMaxPyramid(span.channelCount());
    if (record.stamped) stretch.add(record.offset, record.stamp, record.valueCount, record.hundredths);
    // Moves on for records without a stamp too, which are read but not added.
    end = span.offset();
  }
  pyramid.append(stretch);
  pyramid.finish(end);
  return result;
}

}  // namespace veltor::data
