/*
 * Decodes terminal input one byte at a time, so a sequence may arrive split over several calls to
 * feed(). Each call either moves the state on and returns an empty result, or returns to ground
 * with a key or a character. While a sequence is open, its numbers gather in `sequence_`; the
 * second byte after ESC clears them for the new sequence. A byte that does not fit falls out of
 * the switch with the state already at ground, so the code after the switch treats it as fresh
 * input.
 */
#include "platform/terminal/TerminalKeys.h"

#include <algorithm>

namespace veltor {

namespace {
constexpr uint8_t escapeByte = 0x1B;
constexpr size_t largestNumbers = std::tuple_size_v<decltype(TerminalKeys::Sequence::numbers)>;
}  // namespace

void TerminalKeys::reset() { state_ = State::ground; }

TerminalKeys::Result TerminalKeys::finishCsi(uint8_t final) {
  state_ = State::ground;
  if (final == '~' && csiPlain_) {
    if (csiNumber_ == 11) return {Kind::f1, 0, {}};
    if (csiNumber_ == 12) return {Kind::f2, 0, {}};
  }
  sequence_.final = final;
  return {Kind::otherKey, 0, sequence_};
}

TerminalKeys::Result TerminalKeys::feed(uint8_t byte) {
  switch (state_) {
    case State::ground: break;
    case State::escape:
      if (byte == 'O' || byte == '[') {
        state_ = byte == 'O' ? State::ss3 : State::csi;
        csiFirst_ = true;
        csiPlain_ = true;
        csiNumber_ = 0;
        sequence_ = {};
        sequence_.ss3 = byte == 'O';
        numberAt_ = 0;
        numbersBegun_ = false;
        return {};
      }
      // ESC and a printable byte is the Alt form of that key: a key of its own, dropped whole.
      if (byte >= 0x20 && byte < 0x7F) {
        state_ = State::ground;
        return {Kind::otherKey, 0, {}};
      }
      state_ = State::ground;
      break;  // a control byte (another ESC, Enter, Ctrl+C) is decoded afresh
    case State::ss3:
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::ground;
        if (csiPlain_ && byte == 'P') return {Kind::f1, 0, {}};
        if (csiPlain_ && byte == 'Q') return {Kind::f2, 0, {}};
        sequence_.final = byte;
        return {Kind::otherKey, 0, sequence_};
      }
      if (byte >= 0x30 && byte <= 0x3F) {  // a modifier (ESC O 2 P is Shift+F1)
        csiPlain_ = false;
        takeParameter(byte);
        return {};
      }
      state_ = State::ground;
      break;
    case State::csi: {
      bool first = csiFirst_;
      csiFirst_ = false;
      // Directly after ESC [ a second '[' opens the console form; later, as in ESC [ 1 [, it is an
      // ordinary final byte.
      if (first && byte == '[') {
        state_ = State::linuxConsole;
        return {};
      }
      if (byte >= 0x30 && byte <= 0x3F) takeParameter(byte);
      if (byte >= '0' && byte <= '9') {
        // Growth stops at four digits (999 then 9 gives 9999), so a long digit run cannot wrap
        // round to 11 or 12.
        if (csiNumber_ < 1000) csiNumber_ = csiNumber_ * 10 + (byte - '0');
        return {};
      }
      if (byte >= 0x20 && byte <= 0x3F) {  // other parameter bytes (;) and intermediates
        csiPlain_ = false;
        return {};
      }
      if (byte >= 0x40 && byte <= 0x7E) return finishCsi(byte);
      state_ = State::ground;
      break;
    }
    case State::linuxConsole:
      state_ = State::ground;
      if (byte == 'A') return {Kind::f1, 0, {}};
      if (byte == 'B') return {Kind::f2, 0, {}};
      if (byte >= 0x40 && byte <= 0x7E) return {Kind::otherKey, 0, {}};
      break;
  }
  if (byte == escapeByte) {
    state_ = State::escape;
    return {};
  }
  return {Kind::character, byte, {}};
}

void TerminalKeys::takeParameter(uint8_t byte) {
  Sequence& s = sequence_;
  // A '<' is a mark just when it comes before any digit or separator; later it falls through and
  // adds nothing to a number.
  if (byte == '<' && s.count == 0 && !numbersBegun_) {
    s.marked = true;
    return;
  }
  numbersBegun_ = true;
  // Numbers past the third are read and left out.
  if (byte == ';') {
    ++numberAt_;
  } else if (byte >= '0' && byte <= '9' && numberAt_ < largestNumbers) {
    uint32_t& n = s.numbers[numberAt_];
    if (n < 100000) n = n * 10 + (byte - '0');
  }
  // `numberAt_` counts from 0, so "1;2" leaves it at 1 and the count at 2. A lone ';' also gives
  // 2, both numbers 0, and a fourth number leaves the count at 3.
  s.count = static_cast<uint8_t>(std::min<size_t>(numberAt_ + 1, largestNumbers));
}

}  // namespace veltor
