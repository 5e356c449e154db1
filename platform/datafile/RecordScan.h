#pragma once
// Reads one line of a data file into a ScannedRecord. The logger's own layout (a time stamp of
// hours, minutes and seconds, values with two decimals after blanks, CR LF) is read in one pass
// that also finds the line's end; anything else goes to the reader's general line parser, so that
// both give the same records, values and reasons.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/datafile/ScannedRecord.h"

namespace veltor {

namespace scan {
inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline int digit(char c) { return c - '0'; }

// Bytes the scan may read past the line feed after the data: four values are taken 32 bytes at
// a time.
inline constexpr size_t readAhead = 32;

inline uint64_t load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The high bit of each of the 8 bytes that is an ASCII digit (a byte with its high bit set is none).
inline uint64_t digitBytes(uint64_t v) {
  constexpr uint64_t high = 0x8080808080808080ull;
  const uint64_t low = v & 0x7F7F7F7F7F7F7F7Full;
  return ((low | high) - 0x3030303030303030ull) & ~(low + 0x4646464646464646ull) & ~v & high;
}

// Eight digit values 0 to 9, the first byte the most significant, as one number.
inline uint64_t eightDigits(uint64_t values) {
  uint64_t n = (values * 2561) >> 8;
  n = ((n & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  return ((n & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

// A value in the picture of the logger's file, 8 bytes from the blank before it: " +123.45",
// "  -12.50", "   +0.00", the point at byte 5, and a blank or line end after it. Taken 8 bytes
// at once, without a branch on its digits: its hundredths and the bytes of its text (from the
// sign when it is "-", else after it); false for anything else.
inline bool loggerField(const char* p, int64_t& hundredths, const char*& text) {
  const uint64_t v = load8(p);
  const uint64_t digits = digitBytes(v);
  const uint64_t digitValues = (digits >> 7) * 0x0F;  // the low nibble of each digit
  // The sign stands in the last byte of 1 to 3 that is not a digit; the bytes with their digits
  // as '0' then read as one of three pictures, with "+" or "-".
  const uint64_t others = ~digits & 0x0000000080808000ull;
  const int first = (63 - __builtin_clzll(others | 0x80)) / 8;
  constexpr uint64_t plus[4] = {0,  // bytes 1 to 3 all digits: no picture
                                0x30302E3030302B20ull, 0x30302E30302B2020ull, 0x30302E302B202020ull};
  const uint64_t shape = v & ~digitValues;
  const uint64_t expected = plus[first];
  const bool negative = shape == expected + (uint64_t{2} << (8 * first));
  if ((shape != expected && !negative) || (p[8] != ' ' && p[8] != '\r' && p[8] != '\n')) return false;
  // The digits' values, the point left out: 0 0 d d d d d d, read as one eight-digit number.
  const uint64_t values = v & digitValues;
  const uint64_t n = eightDigits(((values & 0x000000FFFFFFFF00ull) << 8) | (values & 0xFFFF000000000000ull));
  hundredths = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
  text = p + first + (negative ? 0 : 1);
  return true;
}

// The picture of a value in the logger's file (loggerField's), its digits as '0' and its sign
// as '+', chosen by which of its 8 bytes are digits (bit i: byte i) without a branch; one that
// never matches for anything else.
inline uint64_t loggerPicture(unsigned digits) {
  constexpr uint64_t none = 0x3131313131313131ull;                 // '1' is never left in a picture
  static constexpr uint64_t pictures[8] = {0x30302E302B202020ull,  // 0xD0: "   +0.00"
                                           none,
                                           0x30302E30302B2020ull,  // 0xD8: "  +00.00"
                                           0x30302E3030302B20ull,  // 0xDC: " +000.00"
                                           none,
                                           none,
                                           none,
                                           none};
  return pictures[((digits >> 2) & 3) | (static_cast<unsigned>((digits & 0xF3) != 0xD0) << 2)];
}

// Two values side by side as loggerField reads each, 16 bytes from the blank before the first,
// taken at once with SSE2: as loggerField would give them, or false (loggerField then reads
// them one by one, as it does where there is no SSE2).
[[gnu::always_inline]] inline bool loggerFieldPair(const char* p, int64_t* hundredths, const char** text) {
#if defined(__SSE2__)
  if (p[16] != ' ' && p[16] != '\r' && p[16] != '\n') return false;
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i values = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
  const __m128i minus = _mm_cmpeq_epi8(v, _mm_set1_epi8('-'));
  const __m128i shape = _mm_sub_epi8(_mm_andnot_si128(_mm_and_si128(digits, _mm_set1_epi8(0x0F)), v),
                                     _mm_and_si128(minus, _mm_set1_epi8(2)));
  const auto digitBits = static_cast<unsigned>(_mm_movemask_epi8(digits));
  const __m128i expected = _mm_set_epi64x(static_cast<long long>(loggerPicture(digitBits >> 8)),
                                          static_cast<long long>(loggerPicture(digitBits & 0xFF)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(shape, expected)) != 0xFFFF) return false;
  // Each value's digits b1 b2 b3 b4 . b6 b7 as pairs b1, b2 b3, b4, b6 b7, then as two numbers
  // of three digits, then as one.
  const __m128i zero = _mm_setzero_si128();
  const __m128i digitValues = _mm_and_si128(values, digits);
  const __m128i pairWeights = _mm_set_epi16(1, 10, 0, 1, 1, 10, 1, 0);
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digitValues, zero), pairWeights),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(digitValues, zero), pairWeights));
  const __m128i threes = _mm_madd_epi16(pairs, _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
  const __m128i wholes =
      _mm_madd_epi16(_mm_packs_epi32(threes, threes), _mm_set_epi16(1, 1000, 1, 1000, 1, 1000, 1, 1000));
  const auto minusBits = static_cast<unsigned>(_mm_movemask_epi8(minus));
  for (int i = 0; i < 2; ++i) {
    const int64_t n = _mm_cvtsi128_si32(i == 0 ? wholes : _mm_srli_si128(wholes, 4));
    const bool negative = ((minusBits >> (8 * i)) & 0xFF) != 0;
    const int first = __builtin_ctz((digitBits >> (8 * i)) & 0xFF) - 1;  // the sign's byte
    hundredths[i] = negative ? -n : n;
    text[i] = p + 8 * i + first + (negative ? 0 : 1);
  }
  return true;
#else
  (void)p, (void)hundredths, (void)text;
  return false;
#endif
}

// Four values side by side as loggerField reads each, 32 bytes from the blank before the first,
// taken at once with SSE2 and a blank or line end after them: their hundredths, as loggerField
// gives them (ScannedRecord::value finds their texts); false for anything else (the values are
// then read a pair or one at a time). Each field is checked by which of its bytes are digits,
// signs, blanks and the point, the 32 bytes of each kind as one word.
[[gnu::always_inline]] inline bool loggerFieldQuad(const char* p, int64_t* hundredths) {
#if defined(__SSE2__)
  if (p[32] != ' ' && p[32] != '\r' && p[32] != '\n') return false;
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i zeroDigit = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  const __m128i valuesA = _mm_sub_epi8(a, zeroDigit), valuesB = _mm_sub_epi8(b, zeroDigit);
  const __m128i digitsA = _mm_cmpeq_epi8(_mm_min_epu8(valuesA, nine), valuesA);
  const __m128i digitsB = _mm_cmpeq_epi8(_mm_min_epu8(valuesB, nine), valuesB);
  const __m128i minusA = _mm_cmpeq_epi8(a, _mm_set1_epi8('-')), minusB = _mm_cmpeq_epi8(b, _mm_set1_epi8('-'));
  const __m128i plus = _mm_set1_epi8('+'), blank = _mm_set1_epi8(' '), point = _mm_set1_epi8('.');
  const auto both = [](__m128i low, __m128i high) {
    return static_cast<uint32_t>(_mm_movemask_epi8(low)) | static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16;
  };
  const uint32_t digits = both(digitsA, digitsB);
  const uint32_t signs =
      both(_mm_or_si128(_mm_cmpeq_epi8(a, plus), minusA), _mm_or_si128(_mm_cmpeq_epi8(b, plus), minusB));
  const uint32_t blanks = both(_mm_cmpeq_epi8(a, blank), _mm_cmpeq_epi8(b, blank));
  const uint32_t points = both(_mm_cmpeq_epi8(a, point), _mm_cmpeq_epi8(b, point));
  // Per field: digits at bytes 4, 6 and 7, and at 3, or 3 and 2; none at 0, 1 and 5; the sign
  // just before the first digit, the point at 5, blanks in every other byte.
  constexpr uint32_t pointAt = 0x20202020u;
  const uint32_t sign = (digits >> 1) & ~digits & 0x0E0E0E0Eu;
  if ((digits & 0xF3F3F3F3u) != 0xD0D0D0D0u || (digits & ~(digits >> 1) & 0x04040404u) != 0 || signs != sign ||
      points != pointAt || blanks != ~(digits | sign | pointAt))
    return false;
  // Each value's digits b1 b2 b3 b4 . b6 b7 as pairs b1, b2 b3, b4, b6 b7, then as two numbers
  // of three digits, then as one; negated where the sign is "-".
  const __m128i zero = _mm_setzero_si128();
  const __m128i digitValuesA = _mm_and_si128(valuesA, digitsA), digitValuesB = _mm_and_si128(valuesB, digitsB);
  const __m128i pairWeights = _mm_set_epi16(1, 10, 0, 1, 1, 10, 1, 0);
  const __m128i pairsA = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digitValuesA, zero), pairWeights),
                                         _mm_madd_epi16(_mm_unpackhi_epi8(digitValuesA, zero), pairWeights));
  const __m128i pairsB = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digitValuesB, zero), pairWeights),
                                         _mm_madd_epi16(_mm_unpackhi_epi8(digitValuesB, zero), pairWeights));
  const __m128i hundreds = _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100);
  const __m128i threes = _mm_packs_epi32(_mm_madd_epi16(pairsA, hundreds), _mm_madd_epi16(pairsB, hundreds));
  const __m128i wholes = _mm_madd_epi16(threes, _mm_set_epi16(1, 1000, 1, 1000, 1, 1000, 1, 1000));
  const __m128i one = _mm_set1_epi8(1);
  const __m128i negative = _mm_sub_epi32(zero, _mm_packs_epi32(_mm_sad_epu8(_mm_and_si128(minusA, one), zero),
                                                               _mm_sad_epu8(_mm_and_si128(minusB, one), zero)));
  const __m128i signed32 = _mm_sub_epi32(_mm_xor_si128(wholes, negative), negative);
  const __m128i high = _mm_srai_epi32(signed32, 31);  // "-0.00" is 0
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hundredths), _mm_unpacklo_epi32(signed32, high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hundredths + 2), _mm_unpackhi_epi32(signed32, high));
  return true;
#else
  (void)p, (void)hundredths;
  return false;
#endif
}
}  // namespace scan

// The line at `p` in the logger's layout, read up to and including its line feed: the record is
// set and the byte after the line feed returned. Anything else gives nullptr, the record left in
// any state. The bytes from `p` on must hold a line feed (a sentinel after the data will do), and
// scan::readAhead bytes after it: the reading stops at the first one.
[[gnu::always_inline]] inline const char* scanLoggerLine(const char* p, ScannedRecord& r) {
  using scan::digit;
  using scan::isDigit;
  const char* const line = p;
  int64_t hours = 0;
  const uint64_t lead = scan::load8(p);
  const uint64_t notDigits = ~scan::digitBytes(lead) & 0x8080808080808080ull;
  if ((lead & r.hoursMask) == r.hoursBytes) {
    // The hours change once in 3600 records of a file: those of the line before, as written,
    // and the byte after them, are kept. Where the line goes on then follows from where it
    // starts, not from its bytes, so that the next line's reading need not wait for this one's.
    hours = r.hours;
    p += r.hoursCount;
  } else if (notDigits != 0 && (notDigits & 0x80) == 0) {
    // One to seven digits of hours, read at once.
    const int count = __builtin_ctzll(notDigits) / 8;
    const uint64_t digits = (lead & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - count));
    r.hoursCount = count;
    r.hoursMask = ~uint64_t{0} >> (8 * (7 - count));  // and the byte after them
    r.hoursBytes = lead & r.hoursMask;
    r.hours = static_cast<int64_t>(scan::eightDigits(digits));
    hours = r.hours;
    p += count;
  } else {
    while (isDigit(*p) && p - line <= 12) hours = hours * 10 + digit(*p++);
    if (p == line || p - line > 12) return nullptr;
  }
  // ":MM:SS" taken at once: each digit less '0' (a byte below '0' borrows, and fails itself),
  // then bit 7 of each digit's byte set where it was below '0' or above 5 for tens, 9 for units.
  const uint64_t clock = scan::load8(p);
  const uint64_t clockDigits = clock - 0x0000303000303000ull;
  const uint64_t over = clockDigits | (clockDigits + 0x0000767A00767A00ull);
  if ((clock & 0xFF0000FFull) != 0x3A00003Aull || (over & 0x0000808000808000ull) != 0) return nullptr;
  // Each byte the tens of a pair times ten and the digit after it: minutes in byte 1, seconds in 4.
  const uint64_t pairDigits = clockDigits & 0x0000FFFF00FFFF00ull;
  const uint64_t pairs = pairDigits * 10 + (pairDigits >> 8);
  const auto minutes = static_cast<int>((pairs >> 8) & 0xFF);
  const auto seconds = static_cast<int>((pairs >> 32) & 0xFF);
  p += 6;
  r.stamped = true;
  r.cut = false;
  r.elapsedSeconds = hours * 3600 + minutes * 60 + seconds;
  r.stampText = std::string_view(line, static_cast<size_t>(p - line));
  r.inexact = 0;
  r.fields = nullptr;
  int count = 0;
  while (*p == ' ') {
    if (count == 0 && scan::loggerFieldQuad(p, r.hundredths.data())) {
      r.fields = p;
      count = 4;
      p += 32;
      // The logger's line end, at once.
      if (uint16_t end; std::memcpy(&end, p, sizeof end), end == ('\n' << 8 | '\r')) {
        r.valueCount = 4;
        return p + 2;
      }
      continue;
    }
    if (count + 2 <= largestChannelCount) {
      const auto index = static_cast<size_t>(count);
      const char* text[2];
      if (scan::loggerFieldPair(p, &r.hundredths[index], text)) {
        r.texts[index] = std::string_view(text[0], static_cast<size_t>(p + 8 - text[0]));
        r.texts[index + 1] = std::string_view(text[1], static_cast<size_t>(p + 16 - text[1]));
        count += 2;
        p += 16;
        continue;
      }
    }
    if (count < largestChannelCount) {
      const char* text = nullptr;
      const auto index = static_cast<size_t>(count);
      if (scan::loggerField(p, r.hundredths[index], text)) {
        r.texts[index] = std::string_view(text, static_cast<size_t>(p + 8 - text));
        ++count;
        p += 8;
        continue;
      }
    }
    while (*p == ' ') ++p;
    if (*p == '\r' || *p == '\n') break;
    if (count == largestChannelCount) return nullptr;
    if (*p == '%') ++p;
    bool negative = false;
    const char* text = p;
    if (*p == '+') {
      text = ++p;
    } else if (*p == '-') {
      negative = true;
      ++p;
    }
    const char* digits = p;
    int64_t value = 0;
    while (isDigit(*p) && p - digits <= 10) value = value * 10 + digit(*p++);
    // Ten whole digits at most keep every sum of a part of the file inside 64 bits.
    if (p == digits || p - digits > 10) return nullptr;
    if (p[0] != '.' || !isDigit(p[1]) || !isDigit(p[2])) return nullptr;
    value = value * 100 + digit(p[1]) * 10 + digit(p[2]);
    p += 3;
    if (*p != ' ' && *p != '\r' && *p != '\n') return nullptr;
    const auto index = static_cast<size_t>(count++);
    r.hundredths[index] = negative ? -value : value;
    r.texts[index] = std::string_view(text, static_cast<size_t>(p - text));
  }
  if (*p == '\r') ++p;
  if (*p != '\n' || count == 0) return nullptr;
  r.valueCount = count;
  return p + 1;
}

// scanLoggerLine as a call, where a line is seldom read.
const char* scanLoggerLineCalled(const char* p, ScannedRecord& r);

// Any line, its line end removed (`cut`: it had none), through the general parser; the values
// as hundredths where they are whole hundredths. On notRecord, `why` says what is wrong.
LineKind scanGeneralLine(std::string_view line, bool cut, ScannedRecord& record, std::string& why);

// A value's text ("-12.5", "7", "0.0078125") as whole hundredths: false when it has more than
// two decimals or more than ten whole digits.
bool exactHundredths(std::string_view text, int64_t& hundredths);

}  // namespace veltor
