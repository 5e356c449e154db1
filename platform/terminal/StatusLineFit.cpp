#include "platform/terminal/StatusLineFit.h"

#include <locale.h>
#include <wchar.h>

#include <cstdint>

namespace veltor {

namespace {

// The next character of `text` from `at` and its length in bytes; 0 bytes for a byte that does
// not begin a well-formed UTF-8 character (too long, a surrogate, a cut sequence).
struct Decoded {
  char32_t character = 0;
  size_t length = 0;
};

Decoded decodeUtf8(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t first = byte(0);
  if (first < 0x80) return {first, 1};
  size_t length = 0;
  char32_t c = 0;
  if ((first & 0xE0) == 0xC0) {
    length = 2;
    c = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    c = first & 0x0F;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    c = first & 0x07;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    c = c << 6 | (byte(i) & 0x3F);
  }
  static constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < shortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, length};
}

// The columns a character takes on a UTF-8 terminal, -1 for one that is not shown (C0 and C1
// controls among them). The C library knows the widths in a UTF-8 locale of its own.
class CharacterWidths {
 public:
  CharacterWidths() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {}
  ~CharacterWidths() {
    if (locale_) ::freelocale(locale_);
  }
  CharacterWidths(const CharacterWidths&) = delete;
  CharacterWidths& operator=(const CharacterWidths&) = delete;

  int of(char32_t c) const {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return -1;
    if (c < 0x7F) return 1;
    // Without the locale every other character counts one, as before.
    if (!locale_) return 1;
    const locale_t previous = ::uselocale(locale_);
    const int width = ::wcwidth(static_cast<wchar_t>(c));
    ::uselocale(previous);
    return width;
  }

 private:
  locale_t locale_;
};

}  // namespace

FittedStatus fitStatusLine(std::string_view text, size_t width) {
  const CharacterWidths widths;
  const size_t fits = width > 0 ? width - 1 : 0;
  FittedStatus fitted;
  bool anyShown = false;
  for (size_t at = 0; at < text.size();) {
    const Decoded d = decodeUtf8(text, at);
    int columns = d.length == 0 ? -1 : widths.of(d.character);
    // A combining mark on nothing would join the character before the line.
    if (columns == 0 && !anyShown) columns = -1;
    if (columns == 0) {
      fitted.text.append(text.substr(at, d.length));
      at += d.length;
      continue;
    }
    const size_t used = columns < 0 ? 1 : static_cast<size_t>(columns);
    if (fitted.columns + used > fits) break;
    if (columns < 0) {
      fitted.text += '?';
    } else {
      fitted.text.append(text.substr(at, d.length));
    }
    anyShown = true;
    fitted.columns += used;
    at += d.length == 0 ? 1 : d.length;
  }
  return fitted;
}

}  // namespace veltor
