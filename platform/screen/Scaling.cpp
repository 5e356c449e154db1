#include "platform/screen/Scaling.h"

#include <algorithm>

namespace veltor {

int fittingScale(int width, int height, int areaWidth, int areaHeight) {
  if (width <= 0 || height <= 0) return 1;
  return std::max(1, std::min(areaWidth / width, areaHeight / height));
}

ScreenRect scaledViewport(int width, int height, int areaWidth, int areaHeight) {
  int scale = fittingScale(width, height, areaWidth, areaHeight);
  ScreenRect r;
  r.width = width * scale;
  r.height = height * scale;
  // Halves of an odd margin go to the right and bottom, like the crop of a smaller area.
  r.x = (areaWidth - r.width) / 2;
  r.y = (areaHeight - r.height) / 2;
  return r;
}

}  // namespace veltor
