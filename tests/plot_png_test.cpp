// The PNG writer of plot: the picture it writes reads back, through cairo's own reader, as the
// very pixels cairo drew, whatever their colours, at any width (any row stride). A write that
// fails is tests/scripts/data_output.sh's.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "support/TempDir.h"
#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/OutputFile.h"
#include "tools/veltor-data/PlotPng.h"

namespace veltor::data {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;

// Every colour channel's byte values, antialiased lines over them and a pixel of every kind.
Surface drawing(int width, int height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // The fixed seed gives the same picture on every run, so a failing pixel can be found again.
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      // Every third diagonal takes noise, shifted so that its top byte is zero. The rest is a
      // ramp: pixel (1, 0) is 0x010203 and (0, 1) is 0x030201. Far to the right of a wide picture
      // the ramp carries into the top byte, which RGB24 leaves unused.
      const uint32_t pixel = (x + y) % 3 == 0 ? noise >> 8 : static_cast<uint32_t>(x * 0x010203 + y * 0x030201);
      std::memcpy(data + y * stride + 4 * x, &pixel, sizeof pixel);
    }
  // Cairo must be told of pixels written behind its back before it draws on the surface again.
  cairo_surface_mark_dirty(surface.get());
  cairo_t* cr = cairo_create(surface.get());
  cairo_set_source_rgb(cr, 0.9, 0.2, 0.4);
  cairo_set_line_width(cr, 1.3);
  // With no current point yet, the first cairo_line_to only sets the start: (0, 0.9 * height). The
  // last point, i = 19, lies at x = width.
  for (int i = 0; i < 20; ++i) cairo_line_to(cr, i * width / 19.0, (i % 2 ? 0.1 : 0.9) * height);
  cairo_stroke(cr);
  cairo_destroy(cr);
  return surface;
}

TEST(PlotPng, ReadsBackAsThePixelsDrawn) {
  testing::TempDir dir;
  const std::string data = dir.write("run.dat", "00:00:00   +1.00\r\n");
  const DataInput input(data, stdin);
  for (const int width : {200, 201, 203, 1000}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const int height = 57;
    Surface drawn = drawing(width, height);
    const std::string path = (dir.path / "plot.png").string();
    {
      // The inner scope ends the target's life before the file is read back.
      OutputFile target(path, stdout, input);
      ASSERT_TRUE(writePlotPng(drawn.get(), target));
      target.commit();
    }
    Surface read(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
    // On failure cairo returns a surface in an error state, not null, so the status comes before
    // any use of the pixels.
    ASSERT_EQ(cairo_surface_status(read.get()), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(read.get()), width);
    ASSERT_EQ(cairo_image_surface_get_height(read.get()), height);
    const unsigned char* a = cairo_image_surface_get_data(drawn.get());
    const unsigned char* b = cairo_image_surface_get_data(read.get());
    const int strideA = cairo_image_surface_get_stride(drawn.get()),
              strideB = cairo_image_surface_get_stride(read.get());
    int differ = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint32_t p = 0, q = 0;
        std::memcpy(&p, a + y * strideA + 4 * x, sizeof p);
        std::memcpy(&q, b + y * strideB + 4 * x, sizeof q);
        // The mask drops the unused top byte, which may differ. The count rises for each differing
        // pixel, but only the first three are reported singly.
        if ((p & 0xFFFFFF) != (q & 0xFFFFFF) && differ++ < 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(differ, 0);
  }
}

}  // namespace
}  // namespace veltor::data
