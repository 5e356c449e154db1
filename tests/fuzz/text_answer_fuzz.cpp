// Any typed line: a text answer is never an overflow; unquoted it has no comma, no leading blank
// and no trailing space, and it is part of the line as typed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/AnswerReaders.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const Answer<std::string> answer = parseTextAnswer(line);
  FUZZ_CHECK(answer.kind != AnswerKind::overflow);
  if (answer.kind != AnswerKind::value) return 0;
  FUZZ_CHECK(answer.value.size() <= line.size());
  FUZZ_CHECK(line.find(answer.value) != std::string_view::npos);
  const size_t first = line.find_first_not_of(" \t\n");
  const bool quoted = first != std::string_view::npos && line[first] == '"';
  if (!quoted) {
    FUZZ_CHECK(answer.value.find(',') == std::string::npos);
    FUZZ_CHECK(answer.value.empty() || answer.value.back() != ' ');
    FUZZ_CHECK(answer.value.empty() || std::string_view(" \t\n").find(answer.value.front()) == std::string_view::npos);
  }
  return 0;
}
