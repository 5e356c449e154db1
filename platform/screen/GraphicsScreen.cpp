#include "platform/screen/GraphicsScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/screen/Font8x16.h"

namespace veltor {

long roundProduct(double a, double factor) {
  double product = a * factor;
  if (std::isnan(product)) return -farPixel;
  if (product >= static_cast<double>(farPixel)) return farPixel;
  if (product <= -static_cast<double>(farPixel)) return -farPixel;
  // The residual of the rounded product is exact; it settles a product that rounded onto a half.
  double residual = std::fma(a, factor, -product);
  double whole = std::nearbyint(product);
  if (std::fabs(product - std::trunc(product)) == 0.5 && residual != 0.0) {
    whole = residual > 0 ? std::ceil(product) : std::floor(product);
  }
  return static_cast<long>(whole);
}

PixelPoint WorldWindow::toPixel(double x, double y) const {
  double columnFactor = (Framebuffer::width - 1) / (x2 - x1);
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
  if (std::isnan(x) || std::isnan(y)) return;
  PixelPoint p = world_.toPixel(x, y);
  {
    std::lock_guard guard(framebuffer_.lock);
    plot(p.column, p.row, colour);
  }
  changed();
}

void GraphicsScreen::drawLine(double x1, double y1, double x2, double y2, int colour) {
  if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return;
  PixelPoint a = world_.toPixel(x1, y1);
  PixelPoint b = world_.toPixel(x2, y2);
  // One pixel per step along the longer axis; the other coordinate is the nearest to the true line
  // (a tie goes to the higher step). The steps are counted from the end with the lower coordinate
  // on the longer axis, so both directions give the same pixels, and only the steps that fall on
  // the screen along that axis are visited, so a long line costs no more than a short one.
  long dColumn = b.column - a.column, dRow = b.row - a.row;
  const bool columnMajor = std::labs(dColumn) >= std::labs(dRow);
  long major0 = columnMajor ? a.column : a.row, minor0 = columnMajor ? a.row : a.column;
  long majorSpan = columnMajor ? dColumn : dRow, minorSpan = columnMajor ? dRow : dColumn;
  if (majorSpan < 0) {
    major0 += majorSpan;
    minor0 += minorSpan;
    majorSpan = -majorSpan;
    minorSpan = -minorSpan;
  }
  const long majorLimit = (columnMajor ? Framebuffer::width : Framebuffer::height) - 1;
  const long first = std::max(0L, -major0);
  const long last = std::min(majorSpan, majorLimit - major0);
  const long minorStep = minorSpan < 0 ? -1 : 1;
  const long minorLength = std::labs(minorSpan);
  {
    std::lock_guard guard(framebuffer_.lock);
    for (long i = first; i <= last; ++i) {
      long minor = minor0;
      if (majorSpan != 0) minor += minorStep * ((2 * i * minorLength + majorSpan) / (2 * majorSpan));
      if (columnMajor) {
        plot(major0 + i, minor, colour);
      } else {
        plot(minor, major0 + i, colour);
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
    uint8_t* out =
        &framebuffer_.pixels[static_cast<size_t>(((row - 1) * 16 + line) * Framebuffer::width + (column - 1) * 8)];
    for (int bit = 0; bit < 8; ++bit) out[bit] = (glyph[line] & (0x80 >> bit)) ? ink : 0;
  }
}

void GraphicsScreen::newLine() {
  column_ = 1;
  if (row_ < scrollRows) {
    ++row_;
    return;
  }
  // Rows 1 to 29 move up one text row, row 29 comes in blank; row 30 stays as it is.
  auto& px = framebuffer_.pixels;
  constexpr size_t rowBytes = static_cast<size_t>(16 * Framebuffer::width);
  std::memmove(px.data(), px.data() + rowBytes, (scrollRows - 1) * rowBytes);
  std::fill_n(px.data() + (scrollRows - 1) * rowBytes, rowBytes, uint8_t{0});
  row_ = scrollRows;
}

void GraphicsScreen::write(std::string_view text, bool endLine) {
  {
    std::lock_guard guard(framebuffer_.lock);
    for (char c : text) {
      if (column_ > textColumns) newLine();
      paintCell(row_, column_, static_cast<unsigned char>(c));
      ++column_;
    }
    if (endLine) newLine();
  }
  changed();
}

}  // namespace veltor
