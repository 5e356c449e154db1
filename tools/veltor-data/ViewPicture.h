#pragma once
// One picture of a view: the plot's picture of the span and channels shown, the columns it was
// drawn from, and the cursor over it with its readout. The window, the terminal and `s` all
// start from it.
#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/veltor-data/ClockTimes.h"
#include "tools/veltor-data/MinMaxPyramid.h"
#include "tools/veltor-data/PlotDrawing.h"
#include "tools/veltor-data/ViewState.h"

namespace veltor::data {

struct ViewPicture {
  PlotPicture plot;
  ViewColumns columns;
  const ClockTimes* clock = nullptr;  // the records' clock times, for the readout; none: elapsed times only
};

// The picture of `state` at a size; `descriptor` is the data file, for a deep zoom; `clock` the
// clock times of its records, when its journal gives them.
ViewPicture viewPicture(const ViewState& state, const MinMaxPyramid& pyramid, int descriptor, int width, int height,
                        const std::string& title, const ClockTimes* clock = nullptr);

// The least and greatest value shown, for `y`; nothing when no record is in view.
std::optional<std::pair<double, double>> shownRange(const ViewColumns& columns);

// An elapsed time as the file writes it: HH:MM:SS, more hour digits from 100 hours on, "0-1:59:55"
// for 5 s before the start.
std::string elapsedText(int64_t seconds);

// The cursor's readout at pixel column `column` of the plotting area: its elapsed time, the local
// clock time of its records where the journal gives it, and each shown channel's value there
// (first and last time, least and greatest value where the column holds more than one record).
std::string cursorReadout(const ViewPicture& picture, size_t column);
// The same in its parts, as the frame's top lays them out: the time, the clock time, each value.
std::vector<std::string> cursorReadoutParts(const ViewPicture& picture, size_t column);

// The cursor at x: an upright line over the plotting area and its readout along the frame's top.
void drawCursor(cairo_t* cr, const ViewPicture& picture, double x);

}  // namespace veltor::data
