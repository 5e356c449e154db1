#pragma once
// The picture of a view in the terminal: the traces in braille cells, the millivolt axis with its
// ticks down the left, the elapsed time along the bottom, the file's name and the legend along
// the top, and on the last line the cursor's readout (or the keys). The same span, channels and
// axis as the window shows, at the terminal's size.
#include <optional>
#include <string>

#include "tools/veltor-data/MinMaxPyramid.h"
#include "tools/veltor-data/TerminalFrame.h"
#include "tools/veltor-data/ViewPicture.h"
#include "tools/veltor-data/ViewState.h"

namespace veltor::data {

// The least terminal the view draws in; a smaller one gets a line saying so.
inline constexpr size_t leastTerminalColumns = 40, leastTerminalRows = 10;

struct TerminalPicture {
  TerminalFrame frame;
  ViewPicture dots;   // a column per dot column: what the traces were drawn from
  ViewPicture cells;  // a column per cell column: what the cursor reads
  size_t left = 0;    // the frame's column of the picture's first cell column
  size_t width = 0;   // the picture's cell columns; 0 when the terminal is too small
};

// The picture of `state` in a terminal of `columns` x `rows`; `descriptor` is the data file, for a
// deep zoom; `clock` the clock times of its records, when its journal gives them; `cursor` the
// cell column of the cursor, when shown.
TerminalPicture terminalPicture(const ViewState& state, const MinMaxPyramid& pyramid, int descriptor, size_t columns,
                                size_t rows, const std::string& title, const ClockTimes* clock,
                                std::optional<size_t> cursor);

}  // namespace veltor::data
