#pragma once
// A whole screen of the terminal as cells of text, each with its colour, and the bytes that draw
// it: the colours as the terminal can show them (24-bit where COLORTERM says so, the 256 colours
// where TERM names them, the 16 otherwise, none for NO_COLOR or a terminal without colour).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltor::data {

enum class ColourMode : uint8_t { none, basic, palette256, truecolor };

// The mode for the environment's TERM, COLORTERM and NO_COLOR (each null when not set).
ColourMode colourModeFor(const char* term, const char* colorTerm, const char* noColor);

// The escape sequence that sets the text's colour to `rgb` (0xRRGGBB) in `mode`; empty for none.
std::string colourSequence(uint32_t rgb, ColourMode mode);

struct FrameCell {
  std::string text = " ";          // what the cell shows; empty for a cell a wider text before it covers
  std::optional<uint32_t> colour;  // 0xRRGGBB; the terminal's own colour when not set
  bool reverse = false;            // foreground and ground swapped: the cursor's column
};

class TerminalFrame {
 public:
  TerminalFrame(size_t columns, size_t rows);
  size_t columns() const { return columns_; }
  size_t rows() const { return rows_; }
  FrameCell& at(size_t column, size_t row) { return cells_[row * columns_ + column]; }
  const FrameCell& at(size_t column, size_t row) const { return cells_[row * columns_ + column]; }

  // Text from `column` of `row`, cut to end by `limit` (the row's end by default): control bytes
  // and bytes that are not UTF-8 shown as '?', each character in the columns it takes. The
  // columns it takes.
  size_t put(size_t column, size_t row, std::string_view text, std::optional<uint32_t> colour = std::nullopt,
             std::optional<size_t> limit = std::nullopt);

  // The bytes that draw the whole frame from the top left, every row in place; the last row
  // stops short of the last column, so the terminal never scrolls.
  std::string bytes(ColourMode mode) const;

 private:
  size_t columns_, rows_;
  std::vector<FrameCell> cells_;
};

}  // namespace veltor::data
