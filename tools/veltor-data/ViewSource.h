#pragma once
// The file a view shows and its pyramid, and the look at a file that is followed: the same for the
// window and the terminal.
#include <cstdio>
#include <string>

#include "tools/veltor-data/ClockTimes.h"
#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/MinMaxPyramid.h"
#include "tools/veltor-data/ViewState.h"

namespace veltor::data {

struct ViewSource {
  const DataInput& input;
  MinMaxPyramid& pyramid;
  std::string stem;             // the file's name without its folder and extension, for the pictures saved
  bool follow = false;          // a file that grows is read on, and one emptied read again
  ClockTimes* clock = nullptr;  // the clock times its journal gives; followed with the file
  int descriptor() const { return ::fileno(input.file()); }
};

// Between looks at a followed file: new records shown within a second.
inline constexpr int followPeriodMs = 250;

// A look at the followed file: its new records into the pyramid (and their clock times from the
// journal) and the view, which keeps its place unless it shows the end; a file emptied and
// written again is a view of it anew. True when the view changed.
bool followView(const ViewSource& source, ViewState& state);

}  // namespace veltor::data
