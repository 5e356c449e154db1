#pragma once
// The 640 x 480 screen as palette indexes 0 to 15. The logger draws into it under `lock`; a
// presenter (the SDL window, a test) copies it out under the same lock when `generation` moved.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/screen/PictureNotice.h"

namespace veltor {

struct Framebuffer {
  static constexpr int width = 640;
  static constexpr int height = 480;

  std::array<uint8_t, width * height> pixels{};  // row-major, row 0 at the top
  std::mutex lock;                               // held while drawing and while copying out
  std::atomic<uint64_t> generation{0};           // bumped after every change
  PictureNotice notice;                          // tells a sleeping presenter of changes

  uint8_t at(int column, int row) const { return pixels[static_cast<size_t>(row * width + column)]; }
};

// The standard VGA 16-colour palette as 0xRRGGBB.
inline constexpr std::array<uint32_t, 16> vgaPalette = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace veltor
