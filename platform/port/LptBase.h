#pragma once
// The base addresses of the PC's two standard parallel ports, as the operator names them.
#include <cstdint>

namespace veltor {

constexpr int32_t lptBases[] = {0x378, 0x278};  // LPT1, LPT2

// `lpt` is 1 or 2.
constexpr int32_t lptBase(int lpt) { return lptBases[lpt - 1]; }

}  // namespace veltor
