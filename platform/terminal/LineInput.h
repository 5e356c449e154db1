#pragma once
// What the terminal reads for one answer, as the host hands it on.
#include <string>

namespace veltor {

// One typed answer, or why there is none.
struct LineInput {
  enum class Kind {
    line,         // `text` is the line as typed, without its line end
    interrupted,  // Ctrl+C or Ctrl+Break; `text` holds what was typed so far
    endOfInput,   // the input is closed
    terminate,    // the host asks the run to end (SIGTERM, SIGHUP)
  };
  Kind kind = Kind::line;
  std::string text;
};

}  // namespace veltor
