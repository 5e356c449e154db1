/*
 * Adds the monitoring options to a program's own table and stores their values in an
 * ExportOptions, refusing those whose text is already wrong. A program passes the joined table to
 * readCommandLine, then takes the number of its own options off an item's index and hands the rest
 * to readExportOption. The files named are opened later, by Exports.
 */
#include "app/ExportOptions.h"

#include "chart/ExportValues.h"
#include "platform/export/BrokerUrl.h"

namespace veltor {

namespace {

// The values are positions in exportSpecs as well as the case labels of readExportOption, so both
// lists must keep the same order: mqttQos is 4 and its row is the fifth.
enum Option : size_t { metrics, mqtt, mqttCa, mqttPasswordFile, mqttQos, mqttNoDiscovery, name };
constexpr OptionSpec exportSpecs[] = {
    {"metrics", 0, OptionSpec::Value::required},  {"mqtt", 0, OptionSpec::Value::required},
    {"mqtt-ca", 0, OptionSpec::Value::required},  {"mqtt-password-file", 0, OptionSpec::Value::required},
    {"mqtt-qos", 0, OptionSpec::Value::required}, {"mqtt-no-discovery", 0, OptionSpec::Value::none},
    {"name", 0, OptionSpec::Value::required},
};

}  // namespace

// The program's own options come first so that their indices stay as they were: after 3 of its
// own, --metrics has index 3, and 0 once those are taken off.
std::vector<OptionSpec> withExportOptions(std::span<const OptionSpec> own) {
  std::vector<OptionSpec> specs(own.begin(), own.end());
  specs.insert(specs.end(), std::begin(exportSpecs), std::end(exportSpecs));
  return specs;
}

// A refused value leaves `options` as it was; an option given twice keeps the later value.
std::string readExportOption(size_t index, const std::string& value, ExportOptions& options) {
  switch (index) {
    case metrics:
      // `--metrics=` arrives as an empty value, and an empty field means that the option was not
      // given, so storing it would drop the export without a word.
      if (value.empty()) return "--metrics needs a file name";
      options.metricsFile = value;
      return {};
    case mqtt: {
      std::string error;
      // The parsed broker is dropped and the text kept; checkMqtt parses it again and relies on
      // its having passed here.
      if (!parseBrokerUrl(value, error)) return "--mqtt: " + error;
      options.mqttUrl = value;
      return {};
    }
    case mqttCa:
      if (value.empty()) return "--mqtt-ca needs a file name";
      options.mqttCaFile = value;
      return {};
    case mqttPasswordFile:
      if (value.empty()) return "--mqtt-password-file needs a file name";
      options.mqttPasswordFile = value;
      return {};
    case mqttQos:
      // Compared as text, so 01 is refused too.
      if (value != "0" && value != "1") return "--mqtt-qos takes 0 or 1, not '" + value + "'";
      options.mqttQos = value == "1" ? 1 : 0;
      return {};
    case mqttNoDiscovery: options.mqttDiscovery = false; return {};
    case name:
      if (const std::string problem = loggerNameProblem(value); !problem.empty())
        return "--name '" + value + "': " + problem;
      options.name = value;
      return {};
  }
  return "unknown option";
}

// Unlike exportHelp, this ends without a line break.
std::string exportUsage(const std::string& indent) {
  return "[--metrics FILE] [--mqtt URL] [--mqtt-ca FILE] [--mqtt-password-file FILE]\n" + indent +
         "[--mqtt-qos 0|1] [--mqtt-no-discovery] [--name NAME]";
}

std::string exportHelp() {
  return "  --metrics FILE      after every set, write the readings to FILE in the Prometheus text\n"
         "                      format, replacing it whole (for node_exporter's text-file collector:\n"
         "                      a FILE.prom in its --collector.textfile.directory)\n"
         "  --mqtt URL          send every set to an MQTT broker: mqtt://[USER@]HOST[:PORT][/PREFIX],\n"
         "                      or mqtts://... for TLS; topics PREFIX/NAME/channel/N, PREFIX/NAME/state,\n"
         "                      PREFIX/NAME/availability (PREFIX defaults to veltor), and Home\n"
         "                      Assistant's discovery; the run never waits for the broker\n"
         "  --mqtt-ca FILE      the CA certificate that signed the broker's, for mqtts:// (default:\n"
         "                      the system's CAs)\n"
         "  --mqtt-password-file FILE\n"
         "                      the user's password, the file's first line (or VELTOR_MQTT_PASSWORD)\n"
         "  --mqtt-qos 0|1      the QoS of the readings (default 0)\n"
         "  --mqtt-no-discovery send no Home Assistant discovery configs\n"
         "  --name NAME         the logger's name in the exports (default: the machine's name and\n"
         "                      the port, e.g. labpc-lpt1; labpc-sim for veltor-sim); no '/', '+',\n"
         "                      '#' or control characters\n";
}

}  // namespace veltor
