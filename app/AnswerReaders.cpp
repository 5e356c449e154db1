#include "app/AnswerReaders.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace veltor {

namespace {

// Blanks around an answer.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Blanks ignored inside a decimal number; a carriage return counts there too.
bool isNumberBlank(char c) { return isBlank(c) || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hex digit, or -1.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number as typed, exact, before it is rounded to the reader's type.
struct Number {
  bool negative = false;
  bool based = false;    // &H or &O: `digits` are binary digits
  std::string digits;    // significant digits without leading zeros; empty for zero
  int64_t exponent = 0;  // decimal only: the value is digits x 10^exponent
};

// Exponents are kept to this size; beyond it every value is out of range or zero anyway, and the
// sums below cannot overflow.
constexpr int64_t exponentLimit = 1'000'000'000'000'000;

class NumberScanner {
 public:
  explicit NumberScanner(std::string_view line) : line_(line) {}

  // The number the line holds, or nothing when it is malformed.
  std::optional<Number> scan() {
    while (more() && isBlank(peek())) ++at_;
    Number number;
    if (!more()) return number;  // an empty or blank answer reads as 0
    bool ok = peek() == '&' ? scanBased(number) : scanDecimal(number);
    if (!ok) return std::nullopt;
    while (more() && isBlank(peek())) ++at_;
    if (more()) return std::nullopt;  // something other than blanks after the number
    return number;
  }

 private:
  bool more() const { return at_ < line_.size(); }
  char peek() const { return line_[at_]; }
  void skipInside() {
    while (more() && isNumberBlank(peek())) ++at_;
  }

  bool scanDecimal(Number& number) {
    if (peek() == '+' || peek() == '-') {
      number.negative = peek() == '-';
      ++at_;
      skipInside();
    }
    bool anyDigit = false;
    bool point = false;
    int64_t fractionDigits = 0;
    while (more()) {
      char c = peek();
      if (isDigit(c)) {
        anyDigit = true;
        if (c != '0' || !number.digits.empty()) number.digits += c;
        if (point) ++fractionDigits;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
      ++at_;
      skipInside();
    }
    if (!anyDigit) return false;

    int64_t exponent = 0;
    if (more() && (peek() == 'E' || peek() == 'e' || peek() == 'D' || peek() == 'd')) {
      ++at_;
      skipInside();
      bool negativeExponent = false;
      if (more() && (peek() == '+' || peek() == '-')) {
        negativeExponent = peek() == '-';
        ++at_;
        skipInside();
      }
      bool anyExponentDigit = false;
      while (more() && isDigit(peek())) {
        anyExponentDigit = true;
        if (exponent < exponentLimit) exponent = exponent * 10 + (peek() - '0');
        ++at_;
        skipInside();
      }
      if (!anyExponentDigit) return false;
      if (negativeExponent) exponent = -exponent;
    }
    number.exponent = exponent - fractionDigits;
    if (number.digits.empty()) number.exponent = 0;
    return true;
  }

  bool scanBased(Number& number) {
    ++at_;  // the ampersand
    int bitsPerDigit = 3;
    if (more() && (peek() == 'H' || peek() == 'h')) {
      bitsPerDigit = 4;
      ++at_;
    } else if (more() && (peek() == 'O' || peek() == 'o')) {
      ++at_;
    }
    number.based = true;
    bool anyDigit = false;
    while (more()) {
      int value = hexDigit(peek());
      if (value < 0 || value >= (1 << bitsPerDigit)) break;
      anyDigit = true;
      for (int bit = bitsPerDigit - 1; bit >= 0; --bit) {
        bool one = (value >> bit) & 1;
        if (one || !number.digits.empty()) number.digits += one ? '1' : '0';
      }
      ++at_;
    }
    return anyDigit;
  }

  std::string_view line_;
  size_t at_ = 0;
};

// The exact value rounded to a whole number, halves to even, if it lies in -32768 to 32767.
Answer<int16_t> toInteger(const Number& number) {
  if (number.digits.empty()) return {};
  const std::string& d = number.digits;
  const int64_t size = static_cast<int64_t>(d.size());
  if (number.based) {
    if (size > 15) return {AnswerKind::overflow, 0};
    int value = 0;
    for (char bit : d) value = value * 2 + (bit - '0');
    return {AnswerKind::value, static_cast<int16_t>(value)};
  }
  // Digits before the decimal point of the exact value; the first digit is not 0.
  const int64_t whole = size + number.exponent;
  if (whole > 5) return {AnswerKind::overflow, 0};
  int32_t magnitude = 0;
  for (int64_t j = 0; j < whole; ++j) magnitude = magnitude * 10 + (j < size ? d[static_cast<size_t>(j)] - '0' : 0);
  bool up = false;
  if (whole >= 0 && whole < size) {
    const size_t first = static_cast<size_t>(whole);
    if (d[first] > '5') {
      up = true;
    } else if (d[first] == '5') {
      bool aboveHalf = d.find_first_not_of('0', first + 1) != std::string::npos;
      up = aboveHalf || (magnitude % 2 == 1);
    }
  }
  if (up) ++magnitude;
  int32_t value = number.negative ? -magnitude : magnitude;
  if (value < -32768 || value > 32767) return {AnswerKind::overflow, 0};
  return {AnswerKind::value, static_cast<int16_t>(value)};
}

// The exact value rounded once to the nearest float, halves to even.
Answer<float> toSingle(const Number& number) {
  if (number.digits.empty()) return {};
  const std::string& d = number.digits;
  if (number.based) {
    // Above 128 bits the value is at least 2^128, beyond the largest float.
    if (d.size() > 128) return {AnswerKind::overflow, 0};
    const size_t kept = std::min<size_t>(d.size(), 64);
    uint64_t top = 0;
    for (size_t j = 0; j < kept; ++j) top = top * 2 + static_cast<uint64_t>(d[j] - '0');
    // The bits below the top 64 matter only as a sticky bit far under the float's precision.
    if (d.find('1', kept) != std::string::npos) top |= 1;
    float value = std::ldexp(static_cast<float>(top), static_cast<int>(d.size() - kept));
    if (std::isinf(value)) return {AnswerKind::overflow, 0};
    return {AnswerKind::value, value};
  }
  std::string text = (number.negative ? "-" : "") + d + "e" + std::to_string(number.exponent);
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Out of range is either too large (the value is 1 or more) or too small to be anything but 0.
    if (static_cast<int64_t>(d.size()) + number.exponent > 0) return {AnswerKind::overflow, 0};
    return {AnswerKind::value, number.negative ? -0.0f : 0.0f};
  }
  return {AnswerKind::value, value};
}

// Takes lines until `parse` finds one well formed, reporting each that is not.
template <typename T, typename Parse>
T readAnswer(ScreenServices& s, Parse parse) {
  for (;;) {
    Answer<T> answer = parse(s.consoleReadLine());
    s.serviceKeyEvents();
    if (answer.kind == AnswerKind::value) return answer.value;
    // The typed line has been ended already: an empty line sets the report apart.
    s.consoleWrite("", true);
    s.serviceKeyEvents();
    if (answer.kind == AnswerKind::overflow) {
      s.consoleWrite("Overflow", true);
      s.serviceKeyEvents();
    }
    s.consoleWrite("Redo from start", true);
    s.serviceKeyEvents();
  }
}

}  // namespace

Answer<int16_t> parseIntegerAnswer(std::string_view line) {
  std::optional<Number> number = NumberScanner(line).scan();
  if (!number) return {AnswerKind::malformed, 0};
  return toInteger(*number);
}

Answer<float> parseSingleAnswer(std::string_view line) {
  std::optional<Number> number = NumberScanner(line).scan();
  if (!number) return {AnswerKind::malformed, 0};
  return toSingle(*number);
}

Answer<int32_t> parseIntervalAnswer(std::string_view line) {
  Answer<float> single = parseSingleAnswer(line);
  if (single.kind != AnswerKind::value) return {single.kind, 0};
  double floor = std::floor(static_cast<double>(single.value));
  if (floor < -2147483648.0 || floor >= 2147483648.0) return {AnswerKind::overflow, 0};
  return {AnswerKind::value, static_cast<int32_t>(floor)};
}

Answer<std::string> parseTextAnswer(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && isBlank(line[at])) ++at;
  std::string_view rest = line.substr(at);
  if (!rest.empty() && rest.front() == '"') {
    size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return {AnswerKind::value, std::string(rest.substr(1))};
    for (char c : rest.substr(close + 1)) {
      if (!isBlank(c)) return {AnswerKind::malformed, {}};
    }
    return {AnswerKind::value, std::string(rest.substr(1, close - 1))};
  }
  size_t last = rest.find_last_not_of(' ');
  rest = last == std::string_view::npos ? std::string_view() : rest.substr(0, last + 1);
  if (rest.find(',') != std::string_view::npos) return {AnswerKind::malformed, {}};
  return {AnswerKind::value, std::string(rest)};
}

int16_t readIntegerAnswer(ScreenServices& services) { return readAnswer<int16_t>(services, parseIntegerAnswer); }
float readSingleAnswer(ScreenServices& services) { return readAnswer<float>(services, parseSingleAnswer); }
int32_t readIntervalAnswer(ScreenServices& services) { return readAnswer<int32_t>(services, parseIntervalAnswer); }
std::string readTextAnswer(ScreenServices& services) { return readAnswer<std::string>(services, parseTextAnswer); }

}  // namespace veltor
