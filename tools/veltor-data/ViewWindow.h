#pragma once
// The view in an SDL window: the plot's picture of the span shown, redrawn at every zoom, pan,
// resize and change of channels, and the cursor with its readout under the pointer.
#include <cstdio>
#include <string>

#include "tools/veltor-data/ClockTimes.h"
#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/MinMaxPyramid.h"
#include "tools/veltor-data/ViewState.h"

namespace veltor::data {

// The file a view shows, and its pyramid.
struct ViewSource {
  const DataInput& input;
  MinMaxPyramid& pyramid;
  std::string stem;             // the file's name without its folder and extension, for the pictures saved
  bool follow = false;          // a file that grows is read on, and one emptied read again
  ClockTimes* clock = nullptr;  // the clock times its journal gives; followed with the file
  int descriptor() const { return ::fileno(input.file()); }
};

// Whether a window can be opened here (a display to show it on).
bool windowAvailable();

// Shows the view until q, Esc or the window is closed; `out` says where `s` saved a picture.
// A FileError when no window can be opened.
void runViewWindow(const ViewSource& source, ViewState& state, int width, int height, std::FILE* out, std::FILE* err);

}  // namespace veltor::data
