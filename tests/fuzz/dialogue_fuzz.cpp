// The whole set-up dialogue on the scripted host, its answers the fuzz input's lines. A line
// "\x03" is Ctrl+C and "\x04" a terminate request. Whatever is typed, the program ends without a
// crash, and when the chart is reached every answer taken lies inside what its question allows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/Run.h"
#include "app/RunControl.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Unwind.h"
#include "support/RecordingPort.h"
#include "support/ScriptedHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor;
  testing::RecordingPort port;
  testing::ScriptedHost host(port);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    if (line == "\x03") {
      host.answers.push_back({LineInput::Kind::interrupted, {}});
    } else if (line == "\x04") {
      host.answers.push_back({LineInput::Kind::terminate, {}});
    } else {
      host.answer(std::string(line));
    }
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }

  Run run(host);
  bool reachedChart = false;
  host.onKeyReading = [&] {
    reachedChart = true;
    const RunSettings& s = run.settings;
    FUZZ_CHECK(s.portBase == 0x378 || s.portBase == 0x278);
    FUZZ_CHECK(run.board.portBase() == s.portBase);
    FUZZ_CHECK(s.channelCount >= 1 && s.channelCount <= 4);
    FUZZ_CHECK(s.intervalSeconds != 0);
    FUZZ_CHECK(s.logging == !host.files.empty());
    if (s.logging) FUZZ_CHECK(host.files.count(s.fileName) == 1 && host.files[s.fileName].creations == 1);
    // F1 is armed next; pressing it at once ends the run at the chart's first event point.
    host.keys->pressAt(host.keys->eventPoints() + 1, FunctionKey::F1);
  };
  const int status = runLogger(run);

  FUZZ_CHECK(status == exitStatus::ok || status == exitStatus::hostError || status == exitStatus::interrupted);
  if (reachedChart) FUZZ_CHECK(status == exitStatus::ok);
  if (status == exitStatus::hostError) FUZZ_CHECK(!host.reports.empty() || !reachedChart);
  // A file, once made, is closed by the end of the run.
  for (const auto& [name, file] : host.files) FUZZ_CHECK(file.closed || status == exitStatus::interrupted);
  // The port sees only the chosen base and its status register.
  for (const auto& access : port.log) {
    FUZZ_CHECK(access.address == run.settings.portBase || access.address == run.settings.portBase + 1);
  }
  return 0;
}
