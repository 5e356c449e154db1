/*
 * Turns the high and low of each column of a trace into dots on a grid of terminal cells, and a
 * cell's dots into text. drawBrailleTrace maps both ends of a column to dot rows with dotRowOf and
 * fills the rows between them through BrailleCanvas::set. Channels drawn later add their dots to
 * cells already in use and take over the cell's channel.
 */
#include "tools/veltor-data/BrailleTrace.h"

#include <algorithm>
#include <cmath>

namespace veltor::data {

namespace {

// The bit of each dot, by dot row then dot column: dots 1, 2, 3, 7 down the left, 4, 5, 6, 8
// down the right.
constexpr uint8_t dotBits[brailleDotsHigh][brailleDotsWide] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

}  // namespace

BrailleCanvas::BrailleCanvas(size_t columns, size_t rows) : columns_(columns), rows_(rows), cells_(columns * rows) {}

void BrailleCanvas::set(size_t x, size_t y, int channel) {
  if (x >= dotColumns() || y >= dotRows()) return;
  BrailleCell& c = cells_[(y / brailleDotsHigh) * columns_ + x / brailleDotsWide];
  c.dots |= dotBits[y % brailleDotsHigh][x % brailleDotsWide];
  c.channel = channel;
}

std::string brailleCharacter(uint8_t dots) {
  // Every code from 0x2800 to 0x28FF takes three bytes: dots 0xFF give 0x28FF, written E2 A3 BF.
  const unsigned code = 0x2800u + dots;
  return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code & 0x3F))};
}

size_t dotRowOf(const BrailleCanvas& canvas, const Axis& millivolts, double value) {
  const auto rows = static_cast<double>(canvas.dotRows());
  // Row 0 is the high end: with 8 dot rows over 0 to 100, 50 falls on row 4, and 0 gives 8, which
  // the clamp brings to 7.
  const double y = std::floor((millivolts.high - value) / (millivolts.high - millivolts.low) * rows);
  return static_cast<size_t>(std::clamp(y, 0.0, rows - 1));
}

void drawBrailleTrace(BrailleCanvas& canvas, const std::vector<Column>& columns, const Axis& millivolts, int channel) {
  // Without dot rows the clamp in dotRowOf would have an upper bound of -1, below its lower one.
  if (canvas.dotRows() == 0) return;
  forEachColumnRun(columns, [&](size_t x, double high, double low) {
    for (size_t y = dotRowOf(canvas, millivolts, high); y <= dotRowOf(canvas, millivolts, low); ++y)
      canvas.set(x, y, channel);
  });
}

}  // namespace veltor::data
