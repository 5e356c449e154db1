/*
 * Checks the decoder that turns terminal bytes into characters and keys, one byte at a time. One
 * table runs whole byte strings through decode and compares the text it builds; another looks at
 * the details kept of a key that is neither F1 nor F2. The last test drops a sequence halfway. The
 * decoder carries state from byte to byte, so each case gets a fresh one.
 */
#include "platform/terminal/TerminalKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltor {
namespace {

// Feeds `bytes` and writes what came out: characters as themselves, F1 and F2 as <F1> <F2>,
// another key as <key>.
std::string decode(const std::string& bytes) {
  TerminalKeys keys;
  std::string out;
  for (char c : bytes) {
    TerminalKeys::Result r = keys.feed(static_cast<uint8_t>(c));
    switch (r.kind) {
      // Bytes that complete nothing add nothing, so an unfinished sequence leaves no mark in the
      // text.
      case TerminalKeys::Kind::none: break;
      case TerminalKeys::Kind::character: out += static_cast<char>(r.byte); break;
      case TerminalKeys::Kind::f1: out += "<F1>"; break;
      case TerminalKeys::Kind::f2: out += "<F2>"; break;
      case TerminalKeys::Kind::otherKey: out += "<key>"; break;
    }
  }
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::string decoded;
};

TEST(TerminalKeys, DecodesFunctionKeysAndDropsOtherSequences) {
  // The escape before "a5" is a literal of its own because a hex escape takes in every hex digit
  // after it: written together, \x1ba5 would be one escape.
  const Case cases[] = {
      {"plain text", "12.5 y\r\n", "12.5 y\r\n"},
      {"xterm F1 F2", "\x1bOP\x1bOQ", "<F1><F2>"},
      {"xterm F3 F4", "\x1bOR\x1bOS", "<key><key>"},
      {"vt220 F1 F2", "\x1b[11~\x1b[12~", "<F1><F2>"},
      {"vt220 F3 to F12", "\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[24~", "<key><key><key><key><key>"},
      {"linux console F1 F2", "\x1b[[A\x1b[[B", "<F1><F2>"},
      {"linux console F3 to F5", "\x1b[[C\x1b[[D\x1b[[E", "<key><key><key>"},
      {"shifted F1 is another key", "\x1b[11;2~\x1b[1;2P\x1bO2P", "<key><key><key>"},
      {"cursor keys", "\x1b[A\x1b[D\x1bOA", "<key><key><key>"},
      {"inside an answer", "1\x1bOP2\x1b[12~3", "1<F1>2<F2>3"},
      {"alt and a letter",
       "\x1b"
       "a5",
       "<key>5"},
      {"double escape starts again", "\x1b\x1bOP", "<F1>"},
      {"a control byte ends a sequence",
       "\x1b[1\r"
       "7",
       "\r7"},
      {"ctrl+c after escape", "\x1b\x03", "\x03"},
      {"many digits stay bounded", "\x1b[99999999999~x", "<key>x"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.decoded) << c.name;
}

// An other key's sequence, as a program that wants it reads it: the final byte, ESC O or ESC [,
// the '<' mark and the numbers.
TEST(TerminalKeys, ReportsTheSequenceOfAnOtherKey) {
  struct SequenceCase {
    const char* name;
    std::string bytes;
    char final;
    bool ss3, marked;
    std::vector<uint32_t> numbers;
  };
  // An empty number counts as 0, so ;5 gives 0 and 5, while a sequence without numbers gives an
  // empty list.
  const SequenceCase cases[] = {
      {"left", "\x1b[D", 'D', false, false, {}},
      {"application up", "\x1bOA", 'A', true, false, {}},
      {"shift+right", "\x1b[1;2C", 'C', false, false, {1, 2}},
      {"page down", "\x1b[6~", '~', false, false, {6}},
      {"home, vt220", "\x1b[1~", '~', false, false, {1}},
      {"empty first number", "\x1b[;5H", 'H', false, false, {0, 5}},
      {"sgr mouse wheel", "\x1b[<64;12;7M", 'M', false, true, {64, 12, 7}},
      {"sgr mouse release", "\x1b[<0;300;40m", 'm', false, true, {0, 300, 40}},
      {"a fourth number is left out", "\x1b[1;2;3;4x", 'x', false, false, {1, 2, 3}},
      {"numbers stay bounded", "\x1b[99999999999~", '~', false, false, {999999}},
  };
  for (const SequenceCase& c : cases) {
    TerminalKeys keys;
    TerminalKeys::Result last;
    // Only the result of the final byte is kept, since that byte completes the sequence.
    for (char b : c.bytes) last = keys.feed(static_cast<uint8_t>(b));
    ASSERT_EQ(last.kind, TerminalKeys::Kind::otherKey) << c.name;
    const TerminalKeys::Sequence& s = last.sequence;
    EXPECT_EQ(s.final, static_cast<uint8_t>(c.final)) << c.name;
    EXPECT_EQ(s.ss3, c.ss3) << c.name;
    EXPECT_EQ(s.marked, c.marked) << c.name;
    // Just the first count entries belong to this sequence; the rest of numbers is not compared.
    EXPECT_EQ(std::vector<uint32_t>(s.numbers.begin(), s.numbers.begin() + s.count), c.numbers) << c.name;
  }
}

// ESC [ A together is a cursor key, so an A that comes out as a plain character after the reset
// shows that both earlier bytes are forgotten.
TEST(TerminalKeys, ResetForgetsAStartedSequence) {
  TerminalKeys keys;
  keys.feed(0x1B);
  keys.feed('[');
  EXPECT_TRUE(keys.inSequence());
  keys.reset();
  EXPECT_FALSE(keys.inSequence());
  TerminalKeys::Result r = keys.feed('A');
  EXPECT_EQ(r.kind, TerminalKeys::Kind::character);
  EXPECT_EQ(r.byte, 'A');
}

}  // namespace
}  // namespace veltor
