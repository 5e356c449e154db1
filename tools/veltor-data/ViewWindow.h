#pragma once
// The view in an SDL window: the plot's picture of the span shown, redrawn at every zoom, pan,
// resize and change of channels, and the cursor with its readout under the pointer.
#include <cstdio>
#include <string>

#include "tools/veltor-data/ViewSource.h"
#include "tools/veltor-data/ViewState.h"

namespace veltor::data {

// Whether a window can be opened here (a display to show it on).
bool windowAvailable();

// Shows the view until q, Esc or the window is closed; `out` says where `s` saved a picture.
// A FileError when no window can be opened.
void runViewWindow(const ViewSource& source, ViewState& state, int width, int height, std::FILE* out, std::FILE* err);

}  // namespace veltor::data
