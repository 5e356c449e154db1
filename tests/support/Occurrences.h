#pragma once
// How often a piece of text occurs in a transcript or a file, overlaps counted.
#include <cstddef>
#include <string>

namespace veltor::testing {

inline size_t occurrences(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

}  // namespace veltor::testing
