#include "platform/terminal/TerminalKeys.h"

#include <gtest/gtest.h>

#include <string>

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
