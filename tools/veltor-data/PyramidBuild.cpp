#include "tools/veltor-data/PyramidBuild.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/datafile/DataFileScan.h"
#include "tools/veltor-data/DataTool.h"
#include "tools/veltor-data/PyramidCache.h"

namespace veltor::data {

namespace {

// The records of one part of the file, kept until the parts before it are in the pyramid.
struct PyramidPart {
  std::vector<ViewRecord> records;
  std::optional<uint64_t> notRecordLine;  // the first line that is not a record; nothing after it counts
  std::string notRecordWhy;
  std::optional<uint64_t> cutLine;
  std::string cutNote;

  void record(const ScannedRecord& r, const FileStart& start) {
    if (notRecordLine) return;
    if (r.cut) {
      cutLine = r.line;
      cutNote = cutDescription(r, start.channelCount);
    }
    if (!r.stamped) return;
    ViewRecord& v = records.emplace_back();
    v.offset = r.offset;
    v.stamped = true;
    v.stamp = r.elapsedSeconds;
    v.valueCount = r.valueCount;
    v.cut = r.cut;
    for (int c = 0; c < r.valueCount; ++c)
      v.hundredths[static_cast<size_t>(c)] =
          r.exact(c)
              ? static_cast<int32_t>(std::clamp<int64_t>(r.hundredths[static_cast<size_t>(c)], -2147483647, 2147483647))
              : hundredthsOf(r.millivolts(c));
  }
  void notRecord(uint64_t line, std::string_view why) {
    if (notRecordLine) return;
    notRecordLine = line;
    notRecordWhy = why;
  }
  void keep() {}
};

}  // namespace

MinMaxPyramid buildPyramid(const DataInput& input, std::FILE* err, const ScanSettings& settings) {
  const DataSource source = input.source();
  MinMaxPyramid pyramid;
  int channelCount = 0;
  const std::string error = scanDataFile(
      source, settings,
      [&](const FileStart& start) {
        channelCount = std::max(channelCount, start.channelCount);
        return PyramidPart();
      },
      [&](PyramidPart&& part, const PartEnd& end) {
        if (part.notRecordLine)
          throw FileError(input.shownName() + ":" + std::to_string(end.linesBefore + *part.notRecordLine) +
                          ": not a record (" + part.notRecordWhy + ")");
        if (part.cutLine)
          std::fprintf(err, "veltor-data view: %s:%llu: the last record is cut %s; its whole values are shown\n",
                       input.shownName().c_str(), static_cast<unsigned long long>(end.linesBefore + *part.cutLine),
                       part.cutNote.c_str());
        for (const ViewRecord& r : part.records) {
          if (pyramid.channelCount() == 0) pyramid = MinMaxPyramid(std::max(channelCount, r.valueCount));
          pyramid.add(r);
        }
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
  if (key) saveCachedPyramid(pyramid, *key);
  return pyramid;
}

}  // namespace veltor::data
