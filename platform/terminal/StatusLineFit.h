#pragma once
// The status line as a terminal of a given width shows it: never wider than one column short of
// the width (a full line would wrap on some terminals), each character counted as the columns it
// takes, and nothing that could move the cursor or change the terminal.
#include <cstddef>
#include <string>
#include <string_view>

namespace veltor {

struct FittedStatus {
  std::string text;    // what to write, valid UTF-8
  size_t columns = 0;  // the columns it takes
};

// `text` cut to `width` - 1 columns: a control byte, a byte that is not UTF-8 and a character that
// cannot be shown become '?'; a double-width character counts two, and one that would be cut in
// half is left out; a combining mark stays with the character before it.
FittedStatus fitStatusLine(std::string_view text, size_t width);

}  // namespace veltor
