#pragma once
// The options of both programs that send the readings to monitoring as well: --metrics for
// node_exporter's text files, --mqtt and its companions for a broker, --name for the logger's
// name in both.
#include <span>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace veltor {

struct ExportOptions {
  std::string metricsFile;       // --metrics: the Prometheus text file; empty for none
  std::string mqttUrl;           // --mqtt: the broker's URL, checked; empty for none
  std::string mqttCaFile;        // --mqtt-ca: the lab's own CA for mqtts://; empty for the system's
  std::string mqttPasswordFile;  // --mqtt-password-file: empty for VELTOR_MQTT_PASSWORD or none
  int mqttQos = 0;               // --mqtt-qos: 0 or 1 for the readings
  bool mqttDiscovery = true;     // false with --mqtt-no-discovery
  std::string name;              // --name: the logger's name in the exports; empty for the default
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
