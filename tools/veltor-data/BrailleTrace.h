#pragma once
// The traces of a view in braille cells (U+2800 to U+28FF), each cell 2 dots wide and 4 high, for
// the terminal: every dot column is a column of the view, drawn from the least to the greatest
// value of the records it holds as the window draws its pixel columns, so that a one-record spike
// shows at every zoom.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/veltor-data/PlotAxes.h"
#include "tools/veltor-data/PlotDrawing.h"

namespace veltor::data {

inline constexpr size_t brailleDotsWide = 2, brailleDotsHigh = 4;

struct BrailleCell {
  uint8_t dots = 0;  // the braille pattern's bits: dots 1 to 8 as Unicode numbers them
  int channel = 0;   // the channel whose dot was set last, 1 to 4; 0 for none
};

class BrailleCanvas {
 public:
  BrailleCanvas(size_t columns, size_t rows);  // in cells

  size_t columns() const { return columns_; }
  size_t rows() const { return rows_; }
  size_t dotColumns() const { return columns_ * brailleDotsWide; }
  size_t dotRows() const { return rows_ * brailleDotsHigh; }

  // Sets the dot at dot column x, dot row y (0 the top) for `channel`.
  void set(size_t x, size_t y, int channel);
  const BrailleCell& cell(size_t column, size_t row) const { return cells_[row * columns_ + column]; }

 private:
  size_t columns_, rows_;
  std::vector<BrailleCell> cells_;
};

// The cell's character, UTF-8.
std::string brailleCharacter(uint8_t dots);

// The dot row of `millivolts` on the axis, within the canvas (values beyond an end at that end,
// as the window's traces stop at the frame).
size_t dotRowOf(const BrailleCanvas& canvas, const Axis& millivolts, double value);

// One channel's trace, its columns one per dot column of the canvas.
void drawBrailleTrace(BrailleCanvas& canvas, const std::vector<Column>& columns, const Axis& millivolts, int channel);

}  // namespace veltor::data
