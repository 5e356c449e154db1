#include "tools/veltor-data/ViewSource.h"

#include "tools/veltor-data/PyramidBuild.h"

namespace veltor::data {

bool followView(const ViewSource& source, ViewState& state) {
  const FollowResult result = followPyramid(source.pyramid, source.descriptor());
  // The journal is looked at every time: its entry for a record may come after the record.
  // A pyramid that stayed the same may still hold a cut last record, which has no time yet.
  const bool clockChanged =
      source.clock && source.clock->follow(result == FollowResult::same ? 0 : source.pyramid.recordCount(),
                                           result == FollowResult::startedAgain);
  switch (result) {
    case FollowResult::same: return clockChanged;
    case FollowResult::grown:
      // The first records of a file that was empty bring its channels: a view of them anew.
      if (!state.channels().empty()) {
        state.extend(source.pyramid.highStamp());
        return true;
      }
      [[fallthrough]];
    case FollowResult::startedAgain:
      state = ViewState(source.pyramid.lowStamp(), source.pyramid.highStamp(), source.pyramid.channelCount());
      return true;
  }
  return false;
}

}  // namespace veltor::data
