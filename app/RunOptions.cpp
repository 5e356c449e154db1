#include "app/RunOptions.h"

#include <algorithm>
#include <string_view>

namespace veltor {

std::string applyRunOption(const OptionSpec& spec, const std::optional<std::string>&, RunOptions& options) {
  if (std::string_view(spec.name) == noWindowSpec.name) options.noWindow = true;
  return {};
}

HostSetup hostSetup(const RunOptions& options, WindowSetup window) {
  HostSetup setup;
  if (options.noWindow) {
    // No F2 key where nobody looks: a signal stands for it.
    setup.window.reset();
    setup.restartOnSignal = true;
  } else {
    setup.window = std::move(window);
  }
  return setup;
}

std::string runOptionsHelp(std::string_view indent) {
  struct Entry {
    std::string_view name;
    std::string_view text;  // lines after the first start at column 22
  };
  static constexpr Entry entries[] = {
      {"--no-window",
       "no window: the chart is kept unseen, nothing needs a display;\n"
       "SIGUSR1 restarts the chart as F2 does\n"},
  };
  constexpr size_t column = 22;
  std::string help;
  for (const Entry& e : entries) {
    std::string line = std::string(indent) + std::string(e.name);
    line.resize(std::max(column, line.size() + 1), ' ');
    for (size_t at = 0; at < e.text.size();) {
      const size_t end = e.text.find('\n', at) + 1;
      help += (at == 0 ? line : std::string(column, ' ')) + std::string(e.text.substr(at, end - at));
      at = end;
    }
  }
  return help;
}

}  // namespace veltor
