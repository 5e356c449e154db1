#pragma once
// The 8 x 16 text font: 256 glyphs of 16 rows, bit 7 the leftmost pixel.
#include <cstdint>

namespace veltor {
extern const uint8_t font8x16[256][16];
}
