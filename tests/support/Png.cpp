/*
 * Turns pictures of VGA palette indices into PNG files and back, and compares a drawn picture with
 * a stored reference pixel by pixel. Reading maps each colour back to its palette index, so the
 * comparison works on indices whether the file holds indexed or RGB pixels. File trouble travels
 * as std::runtime_error: the golden comparison turns a failed read into a failed assertion, while
 * a failed write passes on to its caller. With VELTOR_UPDATE_GOLDEN set to 1 the reference is
 * rewritten instead of compared.
 */
#include "support/Png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace veltor::testing {

namespace {

constexpr int width = Framebuffer::width;
constexpr int height = Framebuffer::height;

// libpng reports errors by longjmp, so nothing in this frame may need a destructor.
bool writeRows(std::FILE* file, const uint8_t* rows, size_t rowBytes, bool indexed) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in a libpng call further down comes back here with a nonzero value, so this must
  // stand before the first of them. The caller still owns the FILE and closes it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Eight bits per sample in both forms: an indexed pixel takes a whole byte, so a row of palette
  // indices can be handed over unpacked.
  png_set_IHDR(png, info, width, height, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
      uint32_t rgb = vgaPalette[static_cast<size_t>(i)];
      // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0x55AAFF gives 0x55, 0xAA,
      // 0xFF, as each cast drops the higher bits.
      palette[i] = {static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8), static_cast<png_byte>(rgb)};
    }
    png_set_PLTE(png, info, palette, 16);
  }
  png_write_info(png, info);
  for (int row = 0; row < height; ++row) png_write_row(png, rows + static_cast<size_t>(row) * rowBytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void writePng(const std::string& path, const Framebuffer& picture, PngFormat format) {
  const bool indexed = format == PngFormat::indexed;
  const size_t rowBytes = indexed ? width : 3 * width;
  std::vector<uint8_t> rows(rowBytes * height);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    // The mask keeps the index within the 16 palette entries: 17 is written as 1.
    uint8_t index = picture.pixels[i] & 15;
    if (indexed) {
      rows[i] = index;
    } else {
      uint32_t rgb = vgaPalette[index];
      rows[3 * i] = static_cast<uint8_t>(rgb >> 16);
      rows[3 * i + 1] = static_cast<uint8_t>(rgb >> 8);
      rows[3 * i + 2] = static_cast<uint8_t>(rgb);
    }
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error(path + ": cannot be created");
  if (!writeRows(file.get(), rows.data(), rowBytes, indexed)) throw std::runtime_error(path + ": PNG write failed");
  // stdio may write its last buffered bytes only at the close, so a full disk can show up here
  // first. release() keeps the closer from closing the file a second time.
  if (std::fclose(file.release()) != 0) throw std::runtime_error(path + ": write failed");
}

void readPng(const std::string& path, Framebuffer& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    throw std::runtime_error(path + ": " + image.message);
  }
  if (image.width != width || image.height != height) {
    png_image_free(&image);
    throw std::runtime_error(path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                             ", not 640 x 480");
  }
  // Asking for RGB makes libpng expand an indexed file too, so the loop below finds three bytes
  // per pixel in either case.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error(path + ": " + message);
  }
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    uint32_t colour =
        static_cast<uint32_t>(rgb[3 * i]) << 16 | static_cast<uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    // The first palette entry with exactly this colour wins; there is no nearest match. If a pixel
    // has no match the exception leaves the picture partly overwritten.
    size_t index = 0;
    while (index < vgaPalette.size() && vgaPalette[index] != colour) ++index;
    if (index == vgaPalette.size()) {
      std::ostringstream out;
      out << path << ": pixel (" << i % width << ", " << i / width << ") has colour " << std::hex << colour
          << ", not one of the VGA palette";
      throw std::runtime_error(out.str());
    }
    picture.pixels[i] = static_cast<uint8_t>(index);
  }
}

std::string goldenPath(const std::string& name) { return std::string(VELTOR_TEST_DATA) + "/" + name + ".png"; }

::testing::AssertionResult matchesGolden(const Framebuffer& picture, const std::string& name) {
  return matchesGolden(picture, name, VELTOR_TEST_DATA);
}

::testing::AssertionResult matchesGolden(const Framebuffer& picture, const std::string& name,
                                         const std::string& directory) {
  const std::string reference = directory + "/" + name + ".png";
  const std::string actual = directory + "/" + name + ".actual.png";
  const char* update = std::getenv("VELTOR_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    writePng(reference, picture);
    std::fprintf(stderr, "wrote the reference %s: look at it before committing it\n", reference.c_str());
    return ::testing::AssertionSuccess();
  }

  auto expected = std::make_unique<Framebuffer>();
  try {
    // A missing reference, a wrong size and a colour outside the palette all end as a failed
    // assertion, with the drawn picture saved for a look.
    readPng(reference, *expected);
  } catch (const std::runtime_error& e) {
    writePng(actual, picture);
    return ::testing::AssertionFailure() << e.what() << "; the picture drawn is in " << actual;
  }

  size_t differing = 0;
  // The box starts inside out, so the first differing pixel sets all four sides: a single one at
  // (5, 7) gives columns 5 to 5, rows 7 to 7.
  int left = width, top = height, right = -1, bottom = -1;
  std::ostringstream first;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      uint8_t want = expected->at(column, row), got = picture.at(column, row);
      if (want == got) continue;
      // The message lists the first eight pixels, while the count and the box take in all of them.
      if (differing < 8) {
        first << "\n  (" << column << ", " << row << "): reference " << int{want} << ", drawn " << int{got};
      }
      ++differing;
      left = std::min(left, column);
      right = std::max(right, column);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
    }
  }
  if (differing == 0) {
    // A match clears away the picture an earlier failure left; usually there is none, so the
    // result is ignored.
    std::remove(actual.c_str());
    return ::testing::AssertionSuccess();
  }
  writePng(actual, picture);
  return ::testing::AssertionFailure() << differing << " pixels differ from " << reference << " within columns " << left
                                       << " to " << right << ", rows " << top << " to " << bottom << first.str()
                                       << "\nthe picture drawn is in " << actual;
}

::testing::AssertionResult samePicture(const Framebuffer& drawn, const Framebuffer& wanted) {
  // Raised inside the condition below, after the pixels are found unequal, so it counts every
  // difference though only the first ten are listed.
  size_t differing = 0;
  ::testing::Message first;
  for (int r = 0; r < Framebuffer::height; ++r)
    for (int c = 0; c < Framebuffer::width; ++c)
      if (drawn.at(c, r) != wanted.at(c, r) && differing++ < 10)
        first << "\n  (" << c << ", " << r << "): drawn " << int{drawn.at(c, r)} << ", wanted " << int{wanted.at(c, r)};
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ" << first;
}

}  // namespace veltor::testing
