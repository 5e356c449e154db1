#pragma once
// The view in an SDL window: the plot's picture of the span shown, redrawn at every zoom, pan,
// resize and change of channels, and the cursor with its readout under the pointer.
#include <cstdio>
#include <string>

#include "tools/veltor-data/ViewSource.h"
#include "tools/veltor-data/ViewState.h"

namespace veltor::data {

// Shows the view until q, Esc or the window is closed, and true; `out` says where `s` saved a
// picture. False, with nothing shown, where no window can be opened (no display, or only SDL's
// drawing off screen); a FileError when the display refuses the window.
bool runViewWindow(const ViewSource& source, ViewState& state, int width, int height, std::FILE* out, std::FILE* err);

}  // namespace veltor::data
