#pragma once
// Decoding of the bytes a terminal sends: plain characters pass, escape sequences are recognised
// whole. F1 and F2 come as ESC O P / ESC O Q (xterm), ESC [ 1 1 ~ / ESC [ 1 2 ~ (vt220) or
// ESC [ [ A / ESC [ [ B (Linux console); every other sequence is reported as one thing to drop.
#include <cstdint>

namespace veltor {

class TerminalKeys {
 public:
  enum class Kind : uint8_t {
    none,       // the byte was taken into a sequence that is not complete yet
    character,  // `byte` is an ordinary byte (control bytes included)
    f1,
    f2,
    otherKey,  // a complete sequence of some other key: insert nothing
  };
  struct Result {
    Kind kind = Kind::none;
    uint8_t byte = 0;
  };

  // Takes the next byte. A byte that cannot continue the sequence in progress ends it (what came
  // before is dropped) and is decoded afresh.
  Result feed(uint8_t byte);
  // True while a sequence has been started and not completed.
  bool inSequence() const { return state_ != State::ground; }
  // Forgets a sequence in progress (the input ended or the reader changed).
  void reset();

 private:
  enum class State : uint8_t {
    ground,
    escape,        // after ESC
    ss3,           // after ESC O: one final byte follows
    csi,           // after ESC [: parameters, intermediates, a final byte
    linuxConsole,  // after ESC [ [: one letter follows
  };
  Result finishCsi(uint8_t final);

  State state_ = State::ground;
  bool csiFirst_ = true;    // no byte after ESC [ yet
  bool csiPlain_ = true;    // no modifier so far (Shift+F1 and the like are other keys)
  uint32_t csiNumber_ = 0;  // the digits read so far, capped
};

}  // namespace veltor
