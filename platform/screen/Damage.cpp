/*
 * Compares two pictures row by row, passing over equal rows with one memcmp and scanning the
 * others inward from both ends to widen their band's bounds.
 */
#include "platform/screen/Damage.h"

#include <algorithm>
#include <cstring>

#include "platform/screen/Framebuffer.h"

namespace veltor {

std::vector<ScreenRect> changedRects(const uint8_t* before, const uint8_t* after) {
  constexpr int band = 16;
  constexpr int width = Framebuffer::width;
  std::vector<ScreenRect> rects;
  for (int top = 0; top < Framebuffer::height; top += band) {
    int firstRow = -1, lastRow = -1, left = width, right = -1;
    for (int row = top; row < std::min(top + band, Framebuffer::height); ++row) {
      const uint8_t* a = before + static_cast<size_t>(row) * width;
      const uint8_t* b = after + static_cast<size_t>(row) * width;
      if (std::memcmp(a, b, width) == 0) continue;
      // The memcmp found a difference, so both scans stop inside the row without a bounds check.
      int first = 0;
      while (a[first] == b[first]) ++first;
      int last = width - 1;
      while (a[last] == b[last]) --last;
      if (firstRow < 0) firstRow = row;
      lastRow = row;
      left = std::min(left, first);
      right = std::max(right, last);
    }
    // Changes in columns 8 to 23 of rows 18 to 30 give {8, 18, 16, 13}.
    if (firstRow >= 0) rects.push_back({left, firstRow, right - left + 1, lastRow - firstRow + 1});
  }
  return rects;
}

}  // namespace veltor
