// veltor-sim's command line, one argument per line of the fuzz input: a bad command line is an
// error with a message (the program prints it with the usage and ends with status 2), and an
// accepted one sets up a board whose signals and timing stay within their bounds.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/SimOptions.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor;
  std::vector<std::string> arguments;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const size_t end = input.find('\n');
    arguments.emplace_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  const SimCommandLine line = parseSimOptions(arguments);
  switch (line.action) {
    case SimCommandLine::Action::error: FUZZ_CHECK(!line.message.empty()); break;
    case SimCommandLine::Action::help:
    case SimCommandLine::Action::version: break;
    case SimCommandLine::Action::run: {
      const SimulatedBoardSettings& board = line.options.board;
      FUZZ_CHECK(board.conversionTime >= std::chrono::nanoseconds(0));
      FUZZ_CHECK(board.conversionTime <= std::chrono::seconds(60));
      FUZZ_CHECK(board.zeroCounts >= -65536 && board.zeroCounts <= 65535);
      for (const Waveform& wave : board.channels) {
        FUZZ_CHECK(std::isfinite(wave.level) && std::isfinite(wave.to));
        FUZZ_CHECK(wave.periodSeconds > 0 && std::isfinite(wave.periodSeconds));
        FUZZ_CHECK(std::fabs(wave.level) <= 1e6 && std::fabs(wave.to) <= 1e6);
      }
      // The board converts what it was given at any time of a run into its 17-bit range.
      SimulatedBoard simulated(board);
      for (int channel = 0; channel <= 4; ++channel) {
        for (auto at : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(123456789012345)}) {
          const int32_t counts = simulated.countsAt(channel, at);
          FUZZ_CHECK(counts >= -65536 && counts <= 65535);
        }
      }
      break;
    }
  }
  return 0;
}
