// veltor-data plot's themes: light (the default for SVG and PDF) and dark (the default for PNG),
// each against its golden picture; the labels' contrast against the ground measured on the PNG;
// the four channels apart by their markers as well as colour.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "chart/Colours.h"
#include "platform/screen/Framebuffer.h"
#include "support/DataToolRun.h"
#include "support/TempDir.h"
#include "tools/veltor-data/PlotDrawing.h"
#include "tools/veltor-data/PlotTheme.h"

namespace veltor {
namespace {

using data::PlotThemeName;
using testing::runDataTool;
using testing::TempDir;

// Four channels, each its own wave: a sine, a square, a ramp and a fast wobble, over 10 minutes.
std::string fourWaves() {
  std::string text;
  char line[96];
  for (int t = 0; t < 600; t += 2) {
    const double v[] = {500 * std::sin(2 * M_PI * t / 300), (t / 100) % 2 == 0 ? 300.0 : -300.0,
                        -450 + 900 * (t % 450) / 450.0, 80 * std::sin(t * 1.7) * std::cos(t * 0.3)};
    std::snprintf(line, sizeof line, "%02d:%02d:%02d %+8.2f %+8.2f %+8.2f %+8.2f\r\n", t / 3600, t / 60 % 60, t % 60,
                  v[0], v[1], v[2], v[3]);
    text += line;
  }
  return text;
}

using Surface = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;

Surface readPng(const std::string& path) {
  return Surface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
}

uint32_t pixel(cairo_surface_t* image, int x, int y) {
  const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  return *reinterpret_cast<const uint32_t*>(row + 4 * x) & 0xFFFFFF;
}

// The plot of fourWaves() as a PNG in `theme`, in `dir`. Named from within `dir`, the file's title
// is the same on every run.
std::string plotPng(const TempDir& dir, const char* theme) {
  dir.write("waves.dat", fourWaves());
  const std::string png = (dir.path / (std::string(theme) + ".png")).string();
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  const auto result =
      runDataTool({"plot", "waves.dat", "-o", png, "--theme", theme, "--size", "800x450", "--no-journal"});
  std::filesystem::current_path(before);
  EXPECT_EQ(result.status, 0) << result.err;
  return png;
}

// Equal to tests/data/NAME.png pixel for pixel, or written beside it as NAME.actual.png;
// VELTOR_UPDATE_GOLDEN=1 writes the reference instead (look at it before committing it).
::testing::AssertionResult matchesGoldenPng(const std::string& drawn, const std::string& name) {
  const std::string reference = std::string(VELTOR_TEST_DATA) + "/" + name + ".png";
  const std::string actual = std::string(VELTOR_TEST_DATA) + "/" + name + ".actual.png";
  namespace fs = std::filesystem;
  if (const char* update = std::getenv("VELTOR_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    fs::copy_file(drawn, reference, fs::copy_options::overwrite_existing);
    return ::testing::AssertionSuccess();
  }
  const Surface got = readPng(drawn), wanted = readPng(reference);
  std::string why;
  if (cairo_surface_status(wanted.get()) != CAIRO_STATUS_SUCCESS) {
    why = reference + " cannot be read";
  } else if (cairo_image_surface_get_width(got.get()) != cairo_image_surface_get_width(wanted.get()) ||
             cairo_image_surface_get_height(got.get()) != cairo_image_surface_get_height(wanted.get())) {
    why = "the sizes differ";
  } else {
    int differing = 0;
    for (int y = 0; y < cairo_image_surface_get_height(got.get()); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(got.get()); ++x)
        differing += pixel(got.get(), x, y) != pixel(wanted.get(), x, y);
    if (differing == 0) return ::testing::AssertionSuccess();
    why = std::to_string(differing) + " pixels differ";
  }
  fs::copy_file(drawn, actual, fs::copy_options::overwrite_existing);
  return ::testing::AssertionFailure() << name << ": " << why << "; the picture drawn is in " << actual;
}

TEST(PlotTheme, EachThemeAsItsGoldenPicture) {
  TempDir dir;
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    EXPECT_TRUE(matchesGoldenPng(plotPng(dir, theme), std::string("plot_") + theme));
  }
}

// Every label (ticks, axis titles, title, legend) reaches at least 4.5:1 against the ground in its
// glyphs' cores: each region of the margins holds such pixels, and no pixel there stands out
// more than the text's colour does.
TEST(PlotTheme, LabelsStandFourAndAHalfToOneAgainstTheGround) {
  TempDir dir;
  const struct {
    const char* theme;
    uint32_t ground;
  } cases[] = {{"light", 0xFFFFFF}, {"dark", vgaPalette[0]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theme);
    const Surface image = readPng(plotPng(dir, c.theme));
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(pixel(image.get(), 1, 1), c.ground);
    const data::PlotArea area = data::plotArea(800, 450, "waves.dat", {1, 2, 3, 4});
    const int left = static_cast<int>(area.left), right = static_cast<int>(area.right);
    const int top = static_cast<int>(area.top), bottom = static_cast<int>(area.bottom);
    const struct {
      const char* what;
      int x0, y0, x1, y1;
    } regions[] = {
        {"time labels and title", left - 20, bottom + 3, right + 20, 450},
        {"millivolt labels and title", 0, top - 8, left - 3, bottom + 8},
        {"file name", left, 0, left + 120, top - 6},
        {"legend names", right - 80, 8, right, top - 6},
    };
    for (const auto& r : regions) {
      SCOPED_TRACE(r.what);
      double best = 1;
      int readable = 0;
      for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
          const double ratio = data::contrastRatio(pixel(image.get(), x, y), c.ground);
          best = std::max(best, ratio);
          readable += ratio >= 4.5;
        }
      EXPECT_GE(best, 4.5);
      EXPECT_GE(readable, 40) << "pixels of at least 4.5:1";
    }
  }
}

// In the SVG (light unless told): a solid trace per channel with filled markers of its colour along
// it, in a colour of its chart colour's hue that reads on white; the ground white, and black for
// --theme dark.
TEST(PlotTheme, ChannelsApartByMarkersAndHue) {
  TempDir dir;
  const std::string file = dir.write("waves.dat", fourWaves());
  const std::string svg = (dir.path / "waves.svg").string();
  ASSERT_EQ(runDataTool({"plot", file, "-o", svg, "--no-journal"}).status, 0);
  const std::string text = TempDir::read(svg);
  const data::PlotTheme& light = data::plotTheme(PlotThemeName::light);
  // As cairo writes it: rgb(100%,100%,33.333333%).
  const auto percent = [](uint32_t rgb, int shift) {
    char part[32];
    std::snprintf(part, sizeof part, "%f", (rgb >> shift & 0xFF) / 255.0 * 100);
    std::string shown = part;
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
    return shown + "%";
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("channel " + std::to_string(i + 1));
    const uint32_t colour = light.channels[i].colour;
    const std::string rgb = "rgb(" + percent(colour, 16) + "," + percent(colour, 8) + "," + percent(colour, 0) + ")";
    // The markers along 600 s on about 900 columns, every markerSpacing columns, and the legend's.
    size_t filled = 0, stroked = 0;
    for (size_t at = text.find("fill:" + rgb + ";"); at != std::string::npos;
         at = text.find("fill:" + rgb + ";", at + 1))
      ++filled;
    for (size_t at = text.find("stroke:" + rgb + ";"); at != std::string::npos;
         at = text.find("stroke:" + rgb + ";", at + 1))
      ++stroked;
    EXPECT_GE(filled, 9u) << "markers in " << rgb;
    EXPECT_EQ(stroked, 2u) << "the trace and the legend's stroke in " << rgb;
  }
  EXPECT_NE(text.find("stroke-dasharray:2,3"), std::string::npos) << "the grid dotted";
  EXPECT_EQ(text.find("stroke-dasharray", text.find("stroke-dasharray:2,3") + 1), std::string::npos)
      << "the traces solid: no spike's peak lost in a gap";
  EXPECT_NE(text.find("fill:rgb(100%,100%,100%)"), std::string::npos) << "a white ground";

  const auto hue = [](uint32_t rgb) {
    const double r = (rgb >> 16 & 0xFF) / 255.0, g = (rgb >> 8 & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    return std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b) * 180 / M_PI;
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("channel " + std::to_string(i + 1));
    const uint32_t chart = vgaPalette[static_cast<size_t>(channelColours[i])];
    EXPECT_NEAR(hue(light.channels[i].colour), hue(chart), 2.0);
    EXPECT_GE(data::contrastRatio(light.channels[i].colour, 0xFFFFFF), 4.5);
  }

  ASSERT_EQ(runDataTool({"plot", file, "-o", svg, "--no-journal", "--theme", "dark"}).status, 0);
  EXPECT_NE(TempDir::read(svg).find("fill:rgb(0%,0%,0%)"), std::string::npos) << "a black ground";
  const auto wrong = runDataTool({"plot", file, "-o", svg, "--theme", "blue"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--theme takes light or dark, not 'blue'"), std::string::npos) << wrong.err;
}

TEST(PlotTheme, PngKeepsTheChartsBlackUnlessTold) {
  TempDir dir;
  const std::string file = dir.write("waves.dat", fourWaves());
  const std::string png = (dir.path / "waves.png").string();
  ASSERT_EQ(runDataTool({"plot", file, "-o", png, "--no-journal"}).status, 0);
  const Surface image = readPng(png);
  EXPECT_EQ(pixel(image.get(), 1, 1), vgaPalette[0]);
}

}  // namespace
}  // namespace veltor
