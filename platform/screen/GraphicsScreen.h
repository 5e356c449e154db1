#pragma once
// The 640 x 480, 16-colour graphics screen: world window, lines, points and the 80 x 30 text grid
// of 8 x 16 cells, all drawn into one Framebuffer.
#include <string_view>

#include "platform/screen/Framebuffer.h"

namespace veltor {

// Pixel of a world point, before clipping.
struct PixelPoint {
  long column;
  long row;
};

// The world window's mapping: world (x, y) to pixel column (x - x1) * 639 / (x2 - x1) and pixel
// row (y2 - y) * 479 / (y2 - y1), the factors in double precision and each product rounded once,
// to nearest with halves to even. Until a window is set, world coordinates are pixel coordinates.
struct WorldWindow {
  double x1 = 0, y1 = Framebuffer::height - 1, x2 = Framebuffer::width - 1, y2 = 0;

  PixelPoint toPixel(double x, double y) const;
};

// Pixel coordinates further out than this are held at it: far off the screen, and small enough
// that line arithmetic on them cannot overflow.
inline constexpr long farPixel = 1L << 29;

// Rounds a * factor, taken exactly, to the nearest integer with halves to even; held within
// -farPixel to farPixel (a NaN gives -farPixel, off the screen).
long roundProduct(double a, double factor);

class GraphicsScreen {
 public:
  static constexpr int textRows = 30;
  static constexpr int textColumns = 80;
  // A line end on this row or below scrolls rows 1 to scrollRows up by one; row 30 never moves.
  static constexpr int scrollRows = 29;

  // Clears to colour 0; cursor to row 1, column 1.
  void clear();
  void setWorldWindow(double x1, double y1, double x2, double y2);
  // Solid, both ends included, the same pixels in either direction; pixels off the screen are
  // skipped.
  void drawLine(double x1, double y1, double x2, double y2, int colour);
  void setPixel(double x, double y, int colour);

  void setCursor(int row, int column);
  void setTextColour(int colour) { textColour_ = colour; }
  // Text at the cursor: each character paints its whole cell; `endLine` moves to column 1 of the
  // next row. A line end on row 29 or 30 scrolls rows 1 to 29 up one text row instead, and the
  // cursor goes to column 1 of row 29. Past column 80 the text goes on in the next row alike.
  void write(std::string_view text, bool endLine);

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  int textColour() const { return textColour_; }
  Framebuffer& framebuffer() { return framebuffer_; }

 private:
  void plot(long column, long row, int colour);  // caller holds the lock
  void paintCell(int row, int column, unsigned char character);
  void newLine();
  void changed() {
    framebuffer_.generation.fetch_add(1, std::memory_order_release);
    framebuffer_.notice.changed();
  }

  Framebuffer framebuffer_;
  WorldWindow world_;
  int row_ = 1, column_ = 1;  // text cursor, 1-based
  int textColour_ = 15;
};

}  // namespace veltor
