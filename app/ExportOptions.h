#pragma once
// The options of both programs that send the readings to monitoring as well: --metrics for
// node_exporter's text files and --name for the logger's name there.
#include <span>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace veltor {

struct ExportOptions {
  std::string metricsFile;  // --metrics: the Prometheus text file; empty for none
  std::string name;         // --name: the logger's name in the exports; empty for the default
};

// `own` followed by the export options, for readCommandLine; an index past `own` is an export
// option's.
std::vector<OptionSpec> withExportOptions(std::span<const OptionSpec> own);

// Takes the value of export option `index` (counted from the first export option); what is
// wrong with it, or nothing.
std::string readExportOption(size_t index, const std::string& value, ExportOptions& options);

// The usage's part of the export options, its lines after the first begun with `indent`; and
// the help text's lines of them.
std::string exportUsage(const std::string& indent);
std::string exportHelp();

}  // namespace veltor
