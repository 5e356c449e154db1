// Any typed line: the integer reader gives a value, a malformed answer or an overflow, and a
// value it gives reads back the same when typed as plain decimal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/AnswerReaders.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const Answer<int16_t> answer = parseIntegerAnswer(line);
  FUZZ_CHECK(parseIntegerAnswer(line) == answer);
  if (answer.kind == AnswerKind::value) {
    const Answer<int16_t> again = parseIntegerAnswer(std::to_string(answer.value));
    FUZZ_CHECK(again.kind == AnswerKind::value && again.value == answer.value);
  }
  return 0;
}
