/*
 * Encodes a cairo image surface as a PNG through libpng and passes the bytes to an OutputFile as
 * libpng produces them. writePlotPng sets up the stream and the header, writeRows converts the
 * pixels one row at a time into a single reused buffer, and writeBytes hands on each finished
 * piece. A failure in libpng or in the target leaves through libpng's long jump and ends as a
 * false result.
 */
#include "tools/veltor-data/PlotPng.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace veltor::data {

namespace {

// png_error does not return: it jumps back to the setjmp in writePlotPng.
void writeBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* target = static_cast<OutputFile*>(png_get_io_ptr(png));
  if (!target->tryWrite(std::string_view(reinterpret_cast<const char*>(data), length))) png_error(png, "write failed");
}

// Must be given although it does nothing: without one, libpng would flush the target as if it were
// a FILE.
void flushNothing(png_structp) {}

// The rows of the surface as R, G, B bytes; the surface's own stride and native-endian xRGB words.
void writeRows(png_structp png, cairo_surface_t* surface, std::vector<png_byte>& row) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < height; ++y) {
    const unsigned char* line = data + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, line + 4 * x, sizeof pixel);
      // Shifting the whole word gives the same result on either byte order: 0x00C4A010 becomes C4,
      // A0, 10.
      row[static_cast<size_t>(3 * x)] = static_cast<png_byte>(pixel >> 16);
      row[static_cast<size_t>(3 * x + 1)] = static_cast<png_byte>(pixel >> 8);
      row[static_cast<size_t>(3 * x + 2)] = static_cast<png_byte>(pixel);
    }
    png_write_row(png, row.data());
  }
}

}  // namespace

bool writePlotPng(cairo_surface_t* surface, OutputFile& target) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  // Allocated before setjmp, so that a jump skips no destructor.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = false;
  if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &target, writeBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_16 white{};
    white.red = white.green = white.blue = white.gray = 0xFF;
    png_set_bKGD(png, info, &white);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    writeRows(png, surface, row);
    png_write_end(png, info);
    // Set after the last call that can jump, so its value is well defined on both paths.
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  return written;
}

}  // namespace veltor::data
