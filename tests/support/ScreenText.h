#pragma once
// Reading the text grid back out of a picture, cell by cell, against the font table: for checks of
// what a routine wrote that do not go through the code that wrote it.
#include <string>

#include "platform/screen/Font8x16.h"
#include "platform/screen/Framebuffer.h"

namespace veltor::testing {

// True when text cell (row, column), 1-based, holds exactly `character` painted in `colour`: the
// glyph's pixels in that colour, every other pixel of the cell colour 0.
inline bool cellHolds(const Framebuffer& picture, int row, int column, char character, int colour) {
  const uint8_t* glyph = font8x16[static_cast<unsigned char>(character)];
  for (int line = 0; line < 16; ++line) {
    for (int bit = 0; bit < 8; ++bit) {
      int want = (glyph[line] & (0x80 >> bit)) ? colour : 0;
      if (picture.at((column - 1) * 8 + bit, (row - 1) * 16 + line) != want) return false;
    }
  }
  return true;
}

// The printable character whose glyph the cell shows (in any one colour), or '?' for none.
inline char cellCharacter(const Framebuffer& picture, int row, int column) {
  int ink = 0;
  for (int line = 0; line < 16 && ink == 0; ++line)
    for (int bit = 0; bit < 8 && ink == 0; ++bit) ink = picture.at((column - 1) * 8 + bit, (row - 1) * 16 + line);
  for (int c = 0x20; c < 0x7F; ++c)
    if (cellHolds(picture, row, column, static_cast<char>(c), ink == 0 ? 15 : ink)) return static_cast<char>(c);
  return '?';
}

// `length` cells of text from (row, column) on.
inline std::string textAt(const Framebuffer& picture, int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += cellCharacter(picture, row, column + i);
  return text;
}

// True when the `text` starting at (row, column) is painted in `colour` cell for cell.
inline bool textHolds(const Framebuffer& picture, int row, int column, const std::string& text, int colour) {
  for (size_t i = 0; i < text.size(); ++i)
    if (!cellHolds(picture, row, column + static_cast<int>(i), text[i], colour)) return false;
  return true;
}

}  // namespace veltor::testing
