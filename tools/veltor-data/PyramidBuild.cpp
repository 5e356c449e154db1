#include "tools/veltor-data/PyramidBuild.h"

#include "tools/veltor-data/DataTool.h"
#include "tools/veltor-data/PyramidCache.h"

namespace veltor::data {

MinMaxPyramid buildPyramid(const DataInput& input, std::FILE* err) {
  ViewRecordSpan span(::fileno(input.file()), 0, input.byteLimit(), 1, 0);
  MinMaxPyramid pyramid;
  for (ViewRecordSpan::Result result; (result = span.next()) != ViewRecordSpan::Result::end;) {
    const ViewRecord& r = span.record();
    if (result == ViewRecordSpan::Result::notRecord)
      throw FileError(input.shownName() + ":" + std::to_string(r.line) + ": not a record (" + span.why() + ")");
    if (pyramid.recordCount() == 0 && pyramid.channelCount() == 0) pyramid = MinMaxPyramid(span.channelCount());
    if (r.cut) {
      ScannedRecord cut;
      cut.stamped = r.stamped;
      cut.valueCount = r.valueCount;
      std::fprintf(err, "veltor-data view: %s:%llu: the last record is cut %s; its whole values are shown\n",
                   input.shownName().c_str(), static_cast<unsigned long long>(r.line),
                   cutDescription(cut, span.channelCount()).c_str());
    }
    pyramid.add(r);
  }
  if (!span.readError().empty()) throw FileError(input.shownName() + ": " + span.readError());
  pyramid.finish(span.offset());
  return pyramid;
}

MinMaxPyramid openPyramid(const std::string& name, const DataInput& input, std::FILE* err) {
  const std::optional<CacheKey> key =
      name == "-" ? std::nullopt : cacheKeyOf(name, ::fileno(input.file()), input.byteLimit());
  if (key)
    if (std::optional<MinMaxPyramid> kept = loadCachedPyramid(*key)) return std::move(*kept);
  MinMaxPyramid pyramid = buildPyramid(input, err);
  if (key) saveCachedPyramid(pyramid, *key);
  return pyramid;
}

}  // namespace veltor::data
