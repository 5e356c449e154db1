// Any typed line: a single-precision answer is finite, and the interval is its floor whenever
// that fits 32 bits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/AnswerReaders.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const Answer<float> single = parseSingleAnswer(line);
  const Answer<int32_t> interval = parseIntervalAnswer(line);
  if (single.kind == AnswerKind::value) {
    FUZZ_CHECK(std::isfinite(single.value));
    const double floor = std::floor(static_cast<double>(single.value));
    if (floor >= -2147483648.0 && floor <= 2147483647.0) {
      FUZZ_CHECK(interval.kind == AnswerKind::value);
      FUZZ_CHECK(interval.value == static_cast<int32_t>(floor));
    } else {
      FUZZ_CHECK(interval.kind == AnswerKind::overflow);
    }
  } else {
    // A line the single reader refuses is refused the same way as an interval.
    FUZZ_CHECK(interval.kind == single.kind);
  }
  return 0;
}
