/*
 * Draws pixels, lines and 8 by 16 text cells into a framebuffer that holds one colour of 0 to 15
 * per byte. Graphics calls take world coordinates through toPixel to plot, which clips; text goes
 * from write to paintCell at a cursor counted from 1. The drawing calls change pixels under the
 * framebuffer's lock and call changed() once it is released. plot, paintCell and newLine take no
 * lock themselves, so their caller must hold it.
 */
#include "platform/GraphicsScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/Font8x16.h"

namespace veltor {

long roundProduct(double a, double factor) {
  double product = a * factor;
  // The residual of the rounded product is exact; it settles a product that rounded onto a half.
  double residual = std::fma(a, factor, -product);
  double whole = std::nearbyint(product);
  // In the default rounding mode nearbyint sends a tie to the even neighbour. When the product
  // shows 2.5 but the exact value lies just above it, the residual is positive and the result is
  // 3, not 2.
  if (std::fabs(product - std::trunc(product)) == 0.5 && residual != 0.0) {
    whole = residual > 0 ? std::ceil(product) : std::floor(product);
  }
  return static_cast<long>(whole);
}

PixelPoint WorldWindow::toPixel(double x, double y) const {
  double columnFactor = (Framebuffer::width - 1) / (x2 - x1);
  // Rows count downwards, so y2 lands on row 0 and y1 on the last row. Both spans must be
  // non-zero.
  double rowFactor = (Framebuffer::height - 1) / (y2 - y1);
  return {roundProduct(x - x1, columnFactor), roundProduct(y2 - y, rowFactor)};
}

void GraphicsScreen::clear() {
  {
    std::lock_guard guard(framebuffer_.lock);
    framebuffer_.pixels.fill(0);
  }
  row_ = 1;
  column_ = 1;
  changed();
}

void GraphicsScreen::setWorldWindow(double x1, double y1, double x2, double y2) { world_ = {x1, y1, x2, y2}; }

void GraphicsScreen::plot(long column, long row, int colour) {
  if (column < 0 || column >= Framebuffer::width || row < 0 || row >= Framebuffer::height) return;
  framebuffer_.pixels[static_cast<size_t>(row * Framebuffer::width + column)] = static_cast<uint8_t>(colour & 15);
}

void GraphicsScreen::setPixel(double x, double y, int colour) {
  PixelPoint p = world_.toPixel(x, y);
  {
    std::lock_guard guard(framebuffer_.lock);
    plot(p.column, p.row, colour);
  }
  changed();
}

void GraphicsScreen::drawLine(double x1, double y1, double x2, double y2, int colour) {
  PixelPoint a = world_.toPixel(x1, y1);
  PixelPoint b = world_.toPixel(x2, y2);
  long dx = std::labs(b.column - a.column), dy = -std::labs(b.row - a.row);
  long sx = a.column < b.column ? 1 : -1, sy = a.row < b.row ? 1 : -1;
  // Bresenham with dy kept negative, so one error term serves every slope. From (0,0) to (3,1) it
  // starts at 2 and plots (0,0), (1,0), (2,1), (3,1).
  long error = dx + dy;
  {
    std::lock_guard guard(framebuffer_.lock);
    for (;;) {
      plot(a.column, a.row, colour);
      if (a.column == b.column && a.row == b.row) break;
      long twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        a.column += sx;
      }
      if (twice <= dx) {
        error += dx;
        a.row += sy;
      }
    }
  }
  changed();
}

void GraphicsScreen::setCursor(int row, int column) {
  row_ = std::clamp(row, 1, textRows);
  column_ = std::clamp(column, 1, textColumns);
}

void GraphicsScreen::paintCell(int row, int column, unsigned char character) {
  const uint8_t* glyph = font8x16[character];
  uint8_t ink = static_cast<uint8_t>(textColour_ & 15);
  for (int line = 0; line < 16; ++line) {
    // Row 2, column 3 starts at pixel row 16, column 16.
    uint8_t* out = &framebuffer_.pixels[static_cast<size_t>(((row - 1) * 16 + line) * Framebuffer::width + (column - 1) * 8)];
    for (int bit = 0; bit < 8; ++bit) out[bit] = (glyph[line] & (0x80 >> bit)) ? ink : 0;
  }
}

void GraphicsScreen::newLine() {
  column_ = 1;
  if (row_ < textRows) {
    ++row_;
    return;
  }
  // Past the last row the whole screen moves up one text row.
  auto& px = framebuffer_.pixels;
  constexpr size_t rowBytes = static_cast<size_t>(16 * Framebuffer::width);
  std::memmove(px.data(), px.data() + rowBytes, px.size() - rowBytes);
  std::fill(px.end() - static_cast<long>(rowBytes), px.end(), 0);
}

void GraphicsScreen::write(std::string_view text, bool endLine) {
  {
    std::lock_guard guard(framebuffer_.lock);
    for (char c : text) {
      // Wrapping waits for the next character, so text that exactly fills the last row does not
      // scroll by itself.
      if (column_ > textColumns) newLine();
      paintCell(row_, column_, static_cast<unsigned char>(c));
      ++column_;
    }
    if (endLine) newLine();
  }
  changed();
}

}  // namespace veltor
