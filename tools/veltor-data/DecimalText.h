#pragma once
// A whole number in decimal, written straight into a row: the elapsed seconds of every CSV row.
// Below 100 million its eight digits come from a few multiplies on one 64-bit word, without a
// loop or a division; larger ones go through std::to_chars.
#include <charconv>
#include <cstdint>
#include <cstring>

namespace veltor::data {

// Writes `value` at `p` (room for 24 bytes, of which up to 8 may be written beyond the digits)
// and returns the byte after its last digit.
inline char* writeDecimal(char* p, int64_t value) {
  if (value < 0 || value >= 100'000'000) return std::to_chars(p, p + 24, value).ptr;
  const auto n = static_cast<uint64_t>(value);
  // Two numbers of four digits in 32-bit lanes, then four of two in 16-bit lanes, then eight
  // digits in bytes, the first digit in the lowest byte.
  const uint64_t fours = n / 10000 | (n % 10000) << 32;
  const uint64_t hundreds = ((fours * 5243) >> 19) & 0x0000007F0000007Full;
  const uint64_t twos = hundreds | (fours - hundreds * 100) << 16;
  const uint64_t tens = ((twos * 103) >> 10) & 0x000F000F000F000Full;
  const uint64_t digits = tens | (twos - tens * 10) << 8;
  // Leading zeros dropped: as many bytes as the lowest digit that is not 0 lies from the start.
  const int zeros = digits == 0 ? 7 : __builtin_ctzll(digits) / 8;
  const uint64_t text = (digits + 0x3030303030303030ull) >> (8 * zeros);
  std::memcpy(p, &text, sizeof text);
  return p + 8 - zeros;
}

}  // namespace veltor::data
