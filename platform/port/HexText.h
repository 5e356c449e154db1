#pragma once
// Port addresses and register bytes as the messages write them: "0x378", "0x0f".
#include <cstdint>
#include <cstdio>
#include <string>

namespace veltor {

inline std::string hexText(int32_t value, int digits = 0) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, static_cast<unsigned>(value));
  return text;
}

}  // namespace veltor
