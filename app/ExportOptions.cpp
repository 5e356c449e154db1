#include "app/ExportOptions.h"

#include "chart/ExportValues.h"

namespace veltor {

namespace {

enum Option : size_t { metrics, name };
constexpr OptionSpec exportSpecs[] = {
    {"metrics", 0, OptionSpec::Value::required},
    {"name", 0, OptionSpec::Value::required},
};

}  // namespace

std::vector<OptionSpec> withExportOptions(std::span<const OptionSpec> own) {
  std::vector<OptionSpec> specs(own.begin(), own.end());
  specs.insert(specs.end(), std::begin(exportSpecs), std::end(exportSpecs));
  return specs;
}

std::string readExportOption(size_t index, const std::string& value, ExportOptions& options) {
  switch (index) {
    case metrics:
      if (value.empty()) return "--metrics needs a file name";
      options.metricsFile = value;
      return {};
    case name:
      if (const std::string problem = loggerNameProblem(value); !problem.empty())
        return "--name '" + value + "': " + problem;
      options.name = value;
      return {};
  }
  return "unknown option";
}

std::string exportUsage(const std::string&) { return "[--metrics FILE] [--name NAME]"; }

std::string exportHelp() {
  return "  --metrics FILE      after every set, write the readings to FILE in the Prometheus text\n"
         "                      format, replacing it whole (for node_exporter's text-file collector:\n"
         "                      a FILE.prom in its --collector.textfile.directory)\n"
         "  --name NAME         the logger's name in the exports (default: the machine's name and\n"
         "                      the port, e.g. labpc-lpt1; labpc-sim for veltor-sim); no '/', '+',\n"
         "                      '#' or control characters\n";
}

}  // namespace veltor
