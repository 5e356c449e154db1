/*
 * Walks a text one UTF-8 sequence at a time with sequenceAt(), which both public functions use to
 * tell what may be copied as it stands. They differ in what they put in place of the rest. After a
 * bad byte both move on by that byte alone, so a valid sequence right behind it is kept.
 */
#include "tools/veltor-data/ShownText.h"

#include <cstdint>
#include <cstdio>

namespace veltor::data {

namespace {

// The length of the valid UTF-8 sequence at `at` (shortest form, no surrogates, at most
// U+10FFFF), or 0 when the byte there does not start one.
size_t sequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrower second byte rules out forms a plain range would let in: E0 80 80 is an overlong
    // U+0000, ED A0 80 the surrogate U+D800, F4 90 80 80 is U+110000.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so no byte past the end is read; a sequence cut by the end gives
  // 0.
  if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

void appendEscaped(std::string& out, uint8_t byte) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  out += text;
}

}  // namespace

std::string escapedForTerminal(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = sequenceAt(text, at);
    const auto lead = static_cast<uint8_t>(text[at]);
    // C2 80 to C2 9F are the C1 controls, so C2 9B comes out as \xC2\x9B. The test for length 2
    // keeps a C2 at the very end from reading past the text.
    const bool control =
        lead < 0x20 || lead == 0x7F || (lead == 0xC2 && length == 2 && static_cast<uint8_t>(text[at + 1]) < 0xA0);
    if (length == 0 || control) {
      for (size_t i = 0; i < (length == 0 ? 1 : length); ++i) appendEscaped(shown, static_cast<uint8_t>(text[at + i]));
      at += length == 0 ? 1 : length;
    } else {
      shown.append(text.substr(at, length));
      at += length;
    }
  }
  return shown;
}

std::string withReplacementCharacters(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (const size_t length = sequenceAt(text, at); length > 0) {
      shown.append(text.substr(at, length));
      at += length;
    } else {
      // One for each bad byte: E2 82 at the end of the text gives two.
      shown += "\xEF\xBF\xBD";
      ++at;
    }
  }
  return shown;
}

}  // namespace veltor::data
