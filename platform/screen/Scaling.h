#pragma once
// Where the 640 x 480 screen goes in a window: whole-number scales only, so every screen pixel
// is the same square of window pixels, centred, the rest black bars.

namespace veltor {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The largest whole scale at which a `width` x `height` picture fits in `areaWidth` x
// `areaHeight`; at least 1.
int fittingScale(int width, int height, int areaWidth, int areaHeight);

// The picture at its fitting scale, centred in the area (a smaller area crops it evenly).
ScreenRect scaledViewport(int width, int height, int areaWidth, int areaHeight);

}  // namespace veltor
