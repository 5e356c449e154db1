// The parts of the window a new picture changes: one rectangle per band of 16 rows that holds a
// change, bounding every change in it and nothing of the other bands.
#include "platform/screen/Damage.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/screen/Framebuffer.h"

namespace veltor {
namespace {

struct Pixel {
  int x, y;
};

TEST(ChangedRects, BoundTheChangesOfEachBand) {
  struct Case {
    const char* what;
    std::vector<Pixel> changed;
    std::vector<ScreenRect> rects;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one pixel", {{100, 200}}, {{100, 200, 1, 1}}},
      {"corners of the screen", {{0, 0}, {639, 479}}, {{0, 0, 1, 1}, {639, 479, 1, 1}}},
      {"two in one band", {{10, 17}, {300, 30}}, {{10, 17, 291, 14}}},
      {"either side of a band edge", {{5, 15}, {5, 16}}, {{5, 15, 1, 1}, {5, 16, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> before(Framebuffer::width * Framebuffer::height, 1);
    std::vector<uint8_t> after = before;
    for (Pixel p : c.changed) after[static_cast<size_t>(p.y * Framebuffer::width + p.x)] = 9;
    EXPECT_EQ(changedRects(before.data(), after.data()), c.rects);
  }
}

TEST(ChangedRects, AWholeNewPictureIsEveryBand) {
  std::vector<uint8_t> before(Framebuffer::width * Framebuffer::height, 0);
  std::vector<uint8_t> after(before.size(), 15);
  const std::vector<ScreenRect> rects = changedRects(before.data(), after.data());
  ASSERT_EQ(rects.size(), 30u);
  for (size_t i = 0; i < rects.size(); ++i) EXPECT_EQ(rects[i], (ScreenRect{0, static_cast<int>(i) * 16, 640, 16}));
}

}  // namespace
}  // namespace veltor
