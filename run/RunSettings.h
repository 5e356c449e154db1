#pragma once
// The operator's answers to the set-up dialogue, unchanged for the rest of the run.
#include <cstdint>
#include <string>

#include "platform/port/LptBase.h"

namespace veltor {

// Millivolts are (InputReading - ZeroReading) x scale / 32768: 64 counts a millivolt.
inline constexpr int32_t millivoltScale = 512;

struct RunSettings {
  int32_t portBase = lptBase(1);   // lptBase of LPT1 or LPT2
  int32_t intervalSeconds = 1;     // between sets; never 0, may be negative
  int16_t channelCount = 1;        // channels 1 to channelCount are sampled
  bool logging = false;            // the data file is written
  std::string fileName;            // as typed; meaningful only when logging
  int32_t scale = millivoltScale;  // millivolt scaling
};

}  // namespace veltor
