/*
 * Holds a screen of text cells and turns it into the bytes that draw it, with colours reduced to
 * what the terminal can show. put() keeps a run of text in its first cell and empties the others
 * it covers; bytes() then goes through the rows, skips empty cells and writes a colour sequence
 * only where the look changes. The mode that colourModeFor() picks decides how colourSequence()
 * writes a 0xRRGGBB value.
 */
#include "tools/veltor-data/TerminalFrame.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/screen/Framebuffer.h"
#include "platform/terminal/StatusLineFit.h"

namespace veltor::data {

namespace {

constexpr int level(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// The nearest of the 16 colours, as the ANSI number of the VGA palette entry nearest to `rgb`:
// the chart's own colours are VGA's, so they come out exact.
int basicColour(uint32_t rgb) {
  // VGA's order (blue before red) to ANSI's (red before blue).
  constexpr std::array<int, 8> ansiOf = {0, 4, 2, 6, 1, 5, 3, 7};
  size_t nearest = 0;
  // Negative until the first entry has been measured. Only a strictly smaller squared distance
  // replaces it, so the lower entry wins a tie.
  long best = -1;
  for (size_t i = 0; i < 16; ++i) {
    long distance = 0;
    for (int shift : {16, 8, 0}) {
      const long d = level(rgb, shift) - level(vgaPalette[i], shift);
      distance += d * d;
    }
    if (best < 0 || distance < best) {
      best = distance;
      nearest = i;
    }
  }
  // Entries 8 to 15 are the bright ones, whose codes lie 60 higher: entry 12 gives 1 + 60, and
  // with the 30 that colourSequence() adds, 91, bright red.
  return ansiOf[nearest % 8] + (nearest >= 8 ? 60 : 0);
}

// The nearest entry of the 256 colours' 6 x 6 x 6 cube.
int paletteColour(uint32_t rgb) {
  // The cube's levels are unevenly spaced, so each channel is matched by distance. For 0xFF8000
  // the steps are 5, 2 and 0, which gives 16 + 5 * 36 + 2 * 6 = 208.
  constexpr std::array<int, 6> steps = {0, 95, 135, 175, 215, 255};
  int index = 16;
  for (int shift : {16, 8, 0}) {
    const int v = level(rgb, shift);
    size_t nearest = 0;
    for (size_t i = 1; i < steps.size(); ++i)
      if (std::abs(steps[i] - v) < std::abs(steps[nearest] - v)) nearest = i;
    index += static_cast<int>(nearest) * (shift == 16 ? 36 : shift == 8 ? 6 : 1);
  }
  return index;
}

bool named(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

ColourMode colourModeFor(const char* term, const char* colorTerm, const char* noColor) {
  // The order matters: noColor overrides everything, and the plain types come before colorTerm, so
  // "dumb" stays without colour even with "truecolor". A null or empty term counts as plain.
  if (named(noColor)) return ColourMode::none;
  const std::string_view type = named(term) ? term : "";
  // Terminals known to show no colour; an unknown type is taken to have the 16 colours.
  for (std::string_view plain : {"", "dumb", "vt52", "vt100", "vt102", "vt220"})
    if (type == plain) return ColourMode::none;
  if (named(colorTerm) && (std::string_view(colorTerm) == "truecolor" || std::string_view(colorTerm) == "24bit"))
    return ColourMode::truecolor;
  if (type.find("256color") != std::string_view::npos) return ColourMode::palette256;
  return ColourMode::basic;
}

std::string colourSequence(uint32_t rgb, ColourMode mode) {
  char text[32];
  switch (mode) {
    case ColourMode::none: return {};
    case ColourMode::basic: std::snprintf(text, sizeof text, "\x1b[%dm", 30 + basicColour(rgb)); break;
    case ColourMode::palette256: std::snprintf(text, sizeof text, "\x1b[38;5;%dm", paletteColour(rgb)); break;
    case ColourMode::truecolor:
      std::snprintf(text, sizeof text, "\x1b[38;2;%d;%d;%dm", level(rgb, 16), level(rgb, 8), level(rgb, 0));
      break;
  }
  return text;
}

TerminalFrame::TerminalFrame(size_t columns, size_t rows) : columns_(columns), rows_(rows), cells_(columns * rows) {}

size_t TerminalFrame::put(size_t column, size_t row, std::string_view text, std::optional<uint32_t> colour,
                          std::optional<size_t> limit) {
  const size_t end = std::min(limit.value_or(columns_), columns_);
  // Also keeps the unsigned end - column below from wrapping.
  if (row >= rows_ || column >= end) return 0;
  // fitStatusLine keeps one column short of the width it is given.
  const FittedStatus fitted = fitStatusLine(text, end - column + 1);
  if (fitted.columns == 0) return 0;
  FrameCell& first = at(column, row);
  first.text = fitted.text;
  first.colour = colour;
  // Emptied so that bytes() writes nothing for columns the run already fills.
  for (size_t c = column + 1; c < column + fitted.columns; ++c) at(c, row).text.clear();
  return fitted.columns;
}

std::string TerminalFrame::bytes(ColourMode mode) const {
  std::string out;
  for (size_t row = 0; row < rows_; ++row) {
    // Terminal rows count from 1. Placing the cursor for each row means nothing depends on how the
    // terminal wraps lines.
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    std::optional<uint32_t> colour;
    bool reverse = false;
    // Leaves out the bottom right cell, since writing there can make a terminal scroll.
    const size_t width = row + 1 == rows_ ? columns_ - 1 : columns_;
    for (size_t column = 0; column < width; ++column) {
      const FrameCell& cell = at(column, row);
      if (cell.text.empty()) continue;
      const std::optional<uint32_t> wanted = mode == ColourMode::none ? std::nullopt : cell.colour;
      if (wanted != colour || cell.reverse != reverse) {
        // The reset clears colour and reverse together, so whichever the cell still wants is set
        // again after it.
        out += "\x1b[0m";
        if (wanted) out += colourSequence(*wanted, mode);
        if (cell.reverse) out += "\x1b[7m";
        colour = wanted;
        reverse = cell.reverse;
      }
      out += cell.text;
    }
    // The next row starts with no colour and no reverse noted, so the terminal must be back at its
    // defaults too.
    if (colour || reverse) out += "\x1b[0m";
  }
  return out;
}

}  // namespace veltor::data
