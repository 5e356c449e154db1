#include "app/Exports.h"

#include <unistd.h>

#include <climits>

#include "chart/ExportValues.h"
#include "chart/MetricsSink.h"
#include "platform/export/MetricsFile.h"

namespace veltor {

namespace {

// The machine's name without its domain, as the shell's prompt shows it.
std::string shortHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  std::string text(name);
  return text.substr(0, text.find('.'));
}

}  // namespace

Exports::Exports(const ExportOptions& options, bool simulated) : options_(options), simulated_(simulated) {
  if (!options_.metricsFile.empty()) {
    if (std::string problem = MetricsFile(options_.metricsFile).problem(); !problem.empty())
      problem_ = "--metrics: " + problem;
  }
}

std::vector<std::unique_ptr<SetSink>> Exports::makeSinks(Host& host) {
  std::vector<std::unique_ptr<SetSink>> sinks;
  const LoggerName name{options_.name, shortHostName(), simulated_};
  if (!options_.metricsFile.empty())
    sinks.push_back(std::make_unique<MetricsSink>(MetricsFile(options_.metricsFile), name, host));
  return sinks;
}

}  // namespace veltor
