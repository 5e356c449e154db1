#pragma once
// Decoding of the bytes a terminal sends: plain characters pass, escape sequences are recognised
// whole. F1 and F2 come as ESC O P / ESC O Q (xterm), ESC [ 1 1 ~ / ESC [ 1 2 ~ (vt220) or
// ESC [ [ A / ESC [ [ B (Linux console); every other sequence is reported as one thing to drop,
// with what a program that wants it needs to tell it (the cursor keys, Page Up, a mouse report).
#include <array>
#include <cstddef>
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
  // An other key's sequence: ESC [ or ESC O, then up to three numbers and the final byte
  // (ESC [ 1 ; 2 D is Shift+Left: final 'D', numbers 1 and 2; ESC [ < 0 ; 5 ; 3 M a mouse press).
  struct Sequence {
    uint8_t final = 0;
    bool ss3 = false;                   // began ESC O
    bool marked = false;                // a '<' before the numbers (xterm's SGR mouse reports)
    std::array<uint32_t, 3> numbers{};  // each capped; 0 where not given
    uint8_t count = 0;                  // the numbers given
  };
  struct Result {
    Kind kind = Kind::none;
    uint8_t byte = 0;
    Sequence sequence;  // for otherKey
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
  void takeParameter(uint8_t byte);  // a parameter byte into `sequence_`

  State state_ = State::ground;
  bool csiFirst_ = true;    // no byte after ESC [ yet
  bool csiPlain_ = true;    // no modifier so far (Shift+F1 and the like are other keys)
  uint32_t csiNumber_ = 0;  // the digits read so far, capped
  Sequence sequence_;       // the sequence so far, as an other key reports it
  size_t numberAt_ = 0;     // the number its digits go to
  bool numbersBegun_ = false;
};

}  // namespace veltor
