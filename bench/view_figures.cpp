// The figures of veltor-data view on a long file, without a window: the first picture from a
// start without a kept pyramid (the first pass, the pyramid kept, the picture drawn at 1920 x
// 1080), the same with the pyramid kept, the size of what is kept, the time of each frame of a
// zoom from the whole file down to seconds and out again with pans on the way, and the peak RSS.
// Usage: veltor_view_figures FILE   (XDG_CACHE_HOME: where the pyramid is kept; emptied first)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/PyramidBuild.h"
#include "tools/veltor-data/PyramidCache.h"
#include "tools/veltor-data/ViewPicture.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int width = 1920, height = 1080;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One frame as the window draws it: the columns, the plot's picture and the cursor.
void frame(const veltor::data::ViewState& state, const veltor::data::MinMaxPyramid& pyramid, int descriptor,
           cairo_surface_t* surface) {
  const veltor::data::ViewPicture picture = viewPicture(state, pyramid, descriptor, width, height, "year.dat");
  cairo_t* cr = cairo_create(surface);
  drawPlot(cr, picture.plot);
  drawCursor(cr, picture, width / 2.0);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace veltor::data;
  if (argc != 2) {
    std::fputs("usage: veltor_view_figures FILE\n", stderr);
    return 2;
  }
  const std::string file = argv[1];
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  double firstWithout = 0, firstWith = 0;
  uint64_t records = 0, kept = 0, bytes = 0;
  {  // a start without a kept pyramid
    DataInput input(file, stdin);
    if (const auto key = cacheKeyOf(file, ::fileno(input.file()), input.byteLimit()))
      std::filesystem::remove(cachePathFor(*key));
  }
  for (int opening = 0; opening < 2; ++opening) {
    const Clock::time_point start = Clock::now();
    DataInput input(file, stdin);
    const MinMaxPyramid pyramid = openPyramid(file, input, stderr);
    const ViewState state(pyramid.lowStamp(), pyramid.highStamp(), pyramid.channelCount());
    frame(state, pyramid, ::fileno(input.file()), surface);
    (opening == 0 ? firstWithout : firstWith) = since(start);
    records = pyramid.recordCount();
    bytes = input.byteLimit();
    if (const auto key = cacheKeyOf(file, ::fileno(input.file()), input.byteLimit()))
      kept = std::filesystem::file_size(cachePathFor(*key));
  }
  DataInput input(file, stdin);
  const MinMaxPyramid pyramid = openPyramid(file, input, stderr);
  ViewState state(pyramid.lowStamp(), pyramid.highStamp(), pyramid.channelCount());
  std::vector<double> frames;
  auto timed = [&] {
    const Clock::time_point start = Clock::now();
    frame(state, pyramid, ::fileno(input.file()), surface);
    frames.push_back(since(start));
  };
  // In by notches of the wheel at a third of the width down to the least span, a few pans at
  // each tenth notch, then out again.
  for (int notch = 0; state.span() > leastSpan; ++notch) {
    state.zoom(0.8, 1.0 / 3);
    timed();
    if (notch % 10 == 9)
      for (double pan : {0.1, 0.1, -0.9, 0.9, -0.1}) {
        state.pan(pan);
        timed();
      }
  }
  for (int drag = 0; drag < 60; ++drag) {  // a drag at the deepest zoom, 20 pixels a frame
    state.pan(20.0 / width);
    timed();
  }
  while (state.span() < static_cast<double>(pyramid.highStamp() - pyramid.lowStamp())) {
    state.zoom(1.25, 0.5);
    timed();
  }
  std::vector<double> sorted = frames;
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double share) {
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * static_cast<double>(sorted.size())))];
  };
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("records            %llu (%llu bytes)\n", static_cast<unsigned long long>(records),
              static_cast<unsigned long long>(bytes));
  std::printf("first picture      %.3f s without a kept pyramid (%.0f MB/s), %.3f s with it\n", firstWithout,
              static_cast<double>(bytes) / firstWithout / 1e6, firstWith);
  std::printf("kept pyramid       %llu bytes, %.2f %% of the file\n", static_cast<unsigned long long>(kept),
              100.0 * static_cast<double>(kept) / static_cast<double>(bytes));
  std::printf("frames at %dx%d  %zu: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", width, height, frames.size(),
              at(0.5) * 1e3, at(0.99) * 1e3, sorted.back() * 1e3);
  std::printf("peak RSS           %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024);
  cairo_surface_destroy(surface);
  return 0;
}
