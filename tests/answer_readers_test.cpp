// The answer readers: how a typed line is read as a number or a text, and how a wrong one is
// reported and taken again.
#include "app/AnswerReaders.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "support/RecordingPort.h"
#include "support/ScriptedHost.h"

namespace veltor {
namespace {

constexpr AnswerKind value = AnswerKind::value;
constexpr AnswerKind malformed = AnswerKind::malformed;
constexpr AnswerKind overflow = AnswerKind::overflow;

// Turns a kind into a word, so that a failed comparison prints "overflow" against "value" and not
// bare enumerator numbers.
const char* kindName(AnswerKind kind) {
  switch (kind) {
    case AnswerKind::value: return "value";
    case AnswerKind::malformed: return "malformed";
    case AnswerKind::overflow: return "overflow";
  }
  return "?";
}

// One table row. Rows for malformed and overflowing answers leave `expected` out; it is then T's
// default and is not compared.
template <typename T>
struct Case {
  std::string line;
  AnswerKind kind;
  T expected{};
};

// Runs a table through one parser. T has to be named at the call, because a braced list gives the
// compiler nothing to deduce it from, while Parse is deduced from the function passed. The parser
// must return an Answer<T>.
template <typename T, typename Parse>
void checkCases(const std::vector<Case<T>>& cases, Parse parse) {
  for (const Case<T>& c : cases) {
    // The rows share the same two checks, so a failure's source position does not tell which row
    // it was; the trace adds the typed line for the length of one iteration.
    SCOPED_TRACE("answer \"" + c.line + "\"");
    Answer<T> got = parse(c.line);
    EXPECT_STREQ(kindName(got.kind), kindName(c.kind));
    // With a wrong kind the value means nothing, so it is compared when both sides are values and
    // a wrong kind is reported once.
    if (c.kind == value && got.kind == value) {
      // The comparison is exact for floats too, which the rounding tables rely on: a neighbouring
      // float fails.
      EXPECT_EQ(got.value, c.expected);
    }
  }
}

// Accepted spellings of an integer. " - 1 2 . 5 e 1 " reads as -12.5 times 10, so -125, and
// "32767e-3" is 32.767, rounded to 33. An exponent too large for any integer type is still no
// error when the digits are zero or the exponent is negative. A bare & means octal, like &O: "&17"
// is 8 + 7 = 15.
TEST(AnswerReaders, IntegerForms) {
  checkCases<int16_t>(
      {
          {"1", value, 1},
          {"", value, 0},
          {" \t\n ", value, 0},
          {"  42  ", value, 42},
          {"+7", value, 7},
          {"-7", value, -7},
          {"-0", value, 0},
          {"000000000000000000000000000123", value, 123},
          // Blanks inside a decimal number are ignored, a carriage return among them.
          {"1 2", value, 12},
          {" - 1 2 . 5 e 1 ", value, -125},
          {"1\t0", value, 10},
          {"5\r", value, 5},
          // Exponents: E or D, either case, with a sign.
          {"1e4", value, 10000},
          {"1E4", value, 10000},
          {"1d4", value, 10000},
          {"1D+4", value, 10000},
          {"32767e-3", value, 33},
          {"0.00000000000000000001e20", value, 1},
          {"100000e-5", value, 1},
          {"1e-99999999999999999999", value, 0},
          {"0e99999999999999999999", value, 0},
          {".5", value, 0},
          {"5.", value, 5},
          // Hex and octal.
          {"&H1", value, 1},
          {"&h7fff", value, 32767},
          {"&H0000000000000000001F", value, 31},
          {"&O17", value, 15},
          {"&o17", value, 15},
          {"&17", value, 15},
          {"&77777", value, 32767},
          {"  &H10  ", value, 16},
      },
      parseIntegerAnswer);
}

// A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4. The rows with many decimals need the
// decision to be made on the typed digits: 0.5000000000000000000001 becomes exactly 0.5 as a
// double, which would round to 0 and not to the expected 1.
TEST(AnswerReaders, IntegerRoundsTheExactValueHalfToEven) {
  checkCases<int16_t>(
      {
          {"1.5", value, 2},
          {"2.5", value, 2},
          {"3.5", value, 4},
          {"0.5", value, 0},
          {"-2.5", value, -2},
          {"-3.5", value, -4},
          {"2.50", value, 2},
          {"25e-1", value, 2},
          {"35D-1", value, 4},
          {"1.49999999999999999999", value, 1},
          // Just above the half, by less than any float or double can tell.
          {"2.5000000001", value, 3},
          {"0.5000000000000000000001", value, 1},
          {"2.4999999999999999999", value, 2},
          {"0.6", value, 1},
          {"4.5", value, 4},
      },
      parseIntegerAnswer);
}

// The range applies to the rounded number, which makes the two ends differ. 32767.5 ties to the
// even 32768 and is out, while -32768.5 ties to the even -32768 and is in. Hex and octal do not
// wrap to negative numbers: &HFFFF is 65535, not -1, and &100000 is octal for 32768, one too many.
TEST(AnswerReaders, IntegerOverflowsOutsideSixteenBits) {
  checkCases<int16_t>(
      {
          {"32767", value, 32767},
          {"32767.49999", value, 32767},
          {"32767.5", overflow},
          {"32768", overflow},
          {"40000", overflow},
          {"-32768", value, -32768},
          {"-32768.5", value, -32768},
          {"-32768.50001", overflow},
          {"-32769", overflow},
          {"1e5", overflow},
          {"99999999999999999999.4", overflow},
          {"1e99999999999999999999999", overflow},
          // Hex and octal digits are a plain non-negative value.
          {"&H8000", overflow},
          {"&HFFFF", overflow},
          {"&100000", overflow},
      },
      parseIntegerAnswer);
}

// Blanks are ignored inside decimal numbers but not between hex digits, so "1 2" is 12 and "&H1 2"
// is malformed. "&8" fails because 8 is no octal digit. An exponent mark needs at least one digit
// after it and takes no fraction.
TEST(AnswerReaders, MalformedNumbers) {
  checkCases<int16_t>(
      {
          {"abc", malformed},
          {"12abc", malformed},
          {"1,2", malformed},
          {"1.2.3", malformed},
          {"1e", malformed},
          {"1e+", malformed},
          {"1e5.5", malformed},
          {"-", malformed},
          {".", malformed},
          {"+-1", malformed},
          {"1-", malformed},
          {"\"5\"", malformed},
          {"&", malformed},
          {"&H", malformed},
          {"&8", malformed},
          {"&HG", malformed},
          {"&H1 2", malformed},
          {"&H-1", malformed},
      },
      parseIntegerAnswer);
}

// Above 2^24 = 16777216 floats are 2 apart, so 16777217 and 16777219 are ties; they go to 16777216
// and 16777220, whose significands are even. At the top, a number that rounds to FLT_MAX is a
// value and one that rounds to 2^128 overflows: 32 hex F digits are 2^128 - 1 and round up to it.
// At the bottom there is no error: 1e-50 becomes 0 and 1e-45 the smallest subnormal.
TEST(AnswerReaders, SingleRoundsOnceToTheNearestFloat) {
  checkCases<float>(
      {
          {"", value, 0.0f},
          {"1.5", value, 1.5f},
          {"0.1", value, 0.1f},
          {"-0.5", value, -0.5f},
          {"3e2", value, 300.0f},
          {"1 0", value, 10.0f},
          {"2.99999999", value, 3.0f},
          {"16777217", value, 16777216.0f},
          {"16777219", value, 16777220.0f},
          // Exactly halfway between 1 and the next float: to even. Just above: up, which a
          // detour through double would miss.
          {"1.000000059604644775390625", value, 1.0f},
          {"1.0000000596046447753906250000000001", value, 0x1.000002p0f},
          {"3.4028235e38", value, FLT_MAX},
          {"3.4028235677973366e38", value, FLT_MAX},
          {"3.40282357e38", overflow},
          {"1e39", overflow},
          {"-1e39", overflow},
          {"1e99999999999999999999", overflow},
          {"1e-50", value, 0.0f},
          {"1e-45", value, 0x1p-149f},
          {"&H10", value, 16.0f},
          {"&HFFFFFF", value, 16777215.0f},
          {"&H1000001", value, 16777216.0f},
          {"&H1000003", value, 16777220.0f},
          {"&HFFFFFFFF", value, 4294967296.0f},
          {"&377", value, 255.0f},
          // A tie in the top bits broken by a bit far below them.
          {"&H1000001" + std::string(19, '0') + "1", value, std::ldexp(16777218.0f, 80)},
          {"&HFFFFFF" + std::string(26, '0'), value, FLT_MAX},
          {"&H" + std::string(32, 'F'), overflow},
          {"abc", malformed},
          {"1.5x", malformed},
      },
      parseSingleAnswer);
}

// The answer is rounded to a float first and then floored, and both steps show in the rows.
// 2.99999999 is already 3 as a float, so its floor is 3 and not 2; -0.5 floors to -1. Near 2^31
// floats are 128 apart below and 256 above: 2147483520 is the largest that fits, and -2147483904
// is the first one past the lower end.
TEST(AnswerReaders, IntervalIsTheFloorWithinThirtyTwoBits) {
  checkCases<int32_t>(
      {
          {"0.9", value, 0},
          {"", value, 0},
          {"1.9", value, 1},
          {"2.7", value, 2},
          {"2.99999999", value, 3},
          {"-0.5", value, -1},
          {"-3", value, -3},
          {"3e2", value, 300},
          {"2147483520", value, 2147483520},
          {"-2147483648", value, INT32_MIN},
          {"-2147483648.5", value, INT32_MIN},  // the float is -2^31 itself
          {"2147483647", overflow},             // the float is 2^31
          {"3e9", overflow},
          {"-2147483904", overflow},
          {"1e39", overflow},
          {"x", malformed},
      },
      parseIntervalAnswer);
}

// Without quotes, leading blanks and trailing spaces go, a comma makes the answer malformed, and a
// quote after the first character is ordinary text. With an opening quote, commas and blanks up to
// the closing quote are kept, and nothing but blanks may follow it. A missing closing quote takes
// the rest of the line, trailing spaces included.
TEST(AnswerReaders, TextForms) {
  checkCases<std::string>(
      {
          {"y", value, "y"},
          {"  y  ", value, "y"},
          {"\t\ny", value, "y"},
          {"y\t", value, "y\t"},  // trailing tabs stay
          {"", value, ""},
          {"   ", value, ""},
          {"yes", value, "yes"},
          {"Data File.Dat", value, "Data File.Dat"},
          {"C:\\TEMP\\DATA.DAT", value, "C:\\TEMP\\DATA.DAT"},
          {"a\"b", value, "a\"b"},
          {"y,n", malformed},
          {"a,b.dat  ", malformed},
          {"\"y\"", value, "y"},
          {"  \"y\" \t ", value, "y"},
          {"\" a,b \"", value, " a,b "},
          {"\"\"", value, ""},
          {"\"open  ", value, "open  "},
          {"\"y\"x", malformed},
          {"\"y\",", malformed},
      },
      parseTextAnswer);
}

// The readers around the parsers: what the console shows for each kind of wrong answer.
struct Console {
  // The order of the members matters: the host is built on the port and the services on the host,
  // so each must be declared after the one it uses.
  testing::RecordingPort port;
  testing::ScriptedHost host{port};
  ScreenServices services{host};

  // The answers are queued in the order given, which is the order the reader under test takes them
  // in. The vector is the constructor's own copy, so its strings can be moved out.
  explicit Console(std::vector<std::string> answers) {
    for (std::string& a : answers) host.answer(std::move(a));
  }
};

// 40000 is a well-formed number beyond 32767, so it gets an Overflow line before the request to
// redo; "abc" and "1,5" get the request alone. The whole transcript is compared, so an extra or
// missing blank line fails too.
TEST(AnswerReaders, IntegerReaderRedoesMalformedAndOverflowingAnswers) {
  Console c({"abc", "40000", "1,5", "7"});
  EXPECT_EQ(readIntegerAnswer(c.services), 7);
  EXPECT_EQ(c.host.terminal,
            "? abc\n"
            "\n"
            "Redo from start\n"
            "? 40000\n"
            "\n"
            "Overflow\n"
            "Redo from start\n"
            "? 1,5\n"
            "\n"
            "Redo from start\n"
            "? 7\n");
}

TEST(AnswerReaders, SingleAndIntervalReadersReportOverflowToo) {
  Console single({"1e39", "2.5"});
  EXPECT_EQ(readSingleAnswer(single.services), 2.5f);
  EXPECT_EQ(single.host.terminal, "? 1e39\n\nOverflow\nRedo from start\n? 2.5\n");

  // 3e9 fits a float but not 32 bits, so here the overflow comes from the integer range and not,
  // as with 1e39 above, from the float's. The -0.5 is accepted at once and floored to -1: the
  // reader does not refuse negative intervals.
  Console interval({"3e9", "x", "-0.5"});
  EXPECT_EQ(readIntervalAnswer(interval.services), -1);
  EXPECT_EQ(interval.host.terminal, "? 3e9\n\nOverflow\nRedo from start\n? x\n\nRedo from start\n? -0.5\n");
}

// The second answer is refused for the x after its closing quote, not for its comma. The accepted
// one comes back without its quotes, though the terminal shows them as typed.
TEST(AnswerReaders, TextReaderRedoesOnlyMalformedAnswers) {
  Console c({"a,b", "\"a,b\"x", "\"a,b\""});
  EXPECT_EQ(readTextAnswer(c.services), "a,b");
  EXPECT_EQ(c.host.terminal,
            "? a,b\n"
            "\n"
            "Redo from start\n"
            "? \"a,b\"x\n"
            "\n"
            "Redo from start\n"
            "? \"a,b\"\n");
}

}  // namespace
}  // namespace veltor
