#include "platform/screen/Scaling.h"

#include <gtest/gtest.h>

namespace veltor {
namespace {

TEST(Scaling, FittingScaleIsTheLargestWholeScaleThatFits) {
  struct Case {
    int areaWidth, areaHeight, scale;
  } cases[] = {
      {640, 480, 1},   {1279, 1024, 1}, {1280, 960, 2},  {1280, 1024, 2}, {1920, 1040, 2},
      {1920, 1440, 3}, {2560, 1400, 2}, {3840, 2160, 4}, {320, 200, 1},   {0, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fittingScale(640, 480, c.areaWidth, c.areaHeight), c.scale) << c.areaWidth << "x" << c.areaHeight;
  }
}

TEST(Scaling, ViewportIsCentredWithBlackBars) {
  struct Case {
    int areaWidth, areaHeight;
    ScreenRect viewport;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},      {1280, 960, {0, 0, 1280, 960}},
      {1280, 1024, {0, 32, 1280, 960}},   // bars above and below
      {2000, 960, {360, 0, 1280, 960}},   // bars left and right
      {1000, 700, {180, 110, 640, 480}},  // a size between scales keeps the smaller one
      {641, 481, {0, 0, 640, 480}},       // an odd pixel goes to the right and bottom
      {600, 400, {-20, -40, 640, 480}},   // smaller than the screen: cropped evenly
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaledViewport(640, 480, c.areaWidth, c.areaHeight), c.viewport) << c.areaWidth << "x" << c.areaHeight;
  }
}

}  // namespace
}  // namespace veltor
