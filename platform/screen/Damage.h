#pragma once
// What changed between two pictures of the screen, as a few rectangles: one per band of 16 rows
// (a text row) that holds a change, bounding the changes in it. A set changes a handful of
// characters and points, so only those parts of the window are converted and sent.
#include <cstdint>
#include <vector>

#include "platform/screen/Scaling.h"

namespace veltor {

// `before` and `after` are Framebuffer::width x Framebuffer::height palette indexes.
std::vector<ScreenRect> changedRects(const uint8_t* before, const uint8_t* after);

}  // namespace veltor
