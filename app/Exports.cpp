/*
 * Turns the export options into sinks that pass each set on to a metrics file, a broker or both.
 * The constructor tries the options out and keeps the first trouble in problem_; makeSinks then
 * builds from the same options and the broker settings prepared in mqtt_, so it counts on problem_
 * being empty. The sinks share one ExportThread, which the last of them wakes.
 */
#include "app/Exports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "chart/ExportValues.h"
#include "chart/MetricsSink.h"
#include "platform/export/MetricsFile.h"

namespace veltor {

namespace {

// The machine's name without its domain, as the shell's prompt shows it.
std::string shortHostName() {
  // gethostname need not end a cut name with a NUL; the spare zeroed byte does.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  std::string text(name);
  return text.substr(0, text.find('.'));
}

// The whole of a small file, or what is wrong with it in `error`.
std::string readSmallFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return {};
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // What was read before the failure is still returned, so callers test `error`, not the text.
    if (got < 0) error = path + ": " + std::strerror(errno);
    // The size is tested before appending, so the text can reach 69632 bytes (65536 + 4096); what
    // lies beyond is left out without an error.
    if (got <= 0 || text.size() > 65536) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return text;
}

// What is wrong with the MQTT options, or nothing; the broker and its password into `mqtt`.
std::string checkMqtt(const ExportOptions& options, MqttExport& mqtt) {
  const bool any = !options.mqttCaFile.empty() || !options.mqttPasswordFile.empty() || options.mqttQos != 0 ||
                   !options.mqttDiscovery;
  if (options.mqttUrl.empty()) return any ? "the --mqtt- options need --mqtt URL" : "";
  std::string error;
  // Dereferenced untested, because readExportOption stores a URL only once it has parsed.
  mqtt.broker = *parseBrokerUrl(options.mqttUrl, error);
  mqtt.qos = options.mqttQos;
  mqtt.discovery = options.mqttDiscovery;
  if (!options.mqttCaFile.empty()) {
    if (!mqtt.broker.tls) return "--mqtt-ca is for a broker with TLS: mqtts://";
    // Read just to learn now whether it can be; the path goes on, not the content.
    readSmallFile(options.mqttCaFile, error);
    if (!error.empty()) return "--mqtt-ca: " + error;
    mqtt.caFile = options.mqttCaFile;
  }
  // A password file goes before the environment variable, which is looked at only when no file is
  // given.
  if (!options.mqttPasswordFile.empty()) {
    const std::string text = readSmallFile(options.mqttPasswordFile, error);
    if (!error.empty()) return "--mqtt-password-file: " + error;
    // Cutting at either character takes a CRLF ending off as well.
    mqtt.password = text.substr(0, text.find_first_of("\r\n"));
    if (mqtt.password.empty()) return "--mqtt-password-file: " + options.mqttPasswordFile + " holds no password";
  } else if (const char* password = std::getenv("VELTOR_MQTT_PASSWORD"); password && *password) {
    mqtt.password = password;
  }
  if (!mqtt.password.empty() && mqtt.broker.user.empty()) return "a password needs a user: --mqtt mqtt://USER@HOST";
  return {};
}

// Ignores the values and wakes the thread it shares with the other sinks; its shared ownership
// keeps the thread object alive as long as this sink.
class WakeAfterSet : public SetSink {
 public:
  explicit WakeAfterSet(std::shared_ptr<ExportThread> thread) : thread_(std::move(thread)) {}
  void setTaken(const SetValues&) override { thread_->wake(); }

 private:
  std::shared_ptr<ExportThread> thread_;  // the exports' thread
};

}  // namespace

std::unique_ptr<SetSink> wakeAfterSet(std::shared_ptr<ExportThread> thread) {
  return std::make_unique<WakeAfterSet>(std::move(thread));
}

Exports::Exports(const ExportOptions& options, bool simulated) : options_(options), simulated_(simulated) {
  if (!options_.metricsFile.empty()) {
    if (std::string problem = MetricsFile(options_.metricsFile).problem(); !problem.empty())
      problem_ = "--metrics: " + problem;
  }
  mqtt_.simulated = simulated;
  if (problem_.empty()) problem_ = checkMqtt(options_, mqtt_);
}

std::vector<std::unique_ptr<SetSink>> Exports::makeSinks(Host& host) {
  std::vector<std::unique_ptr<SetSink>> sinks;
  const LoggerName name{options_.name, shortHostName(), simulated_};
  if (options_.metricsFile.empty() && options_.mqttUrl.empty()) return sinks;
  // One thread for both: a set wakes one thread.
  auto thread = std::make_shared<ExportThread>();
  if (!options_.metricsFile.empty())
    sinks.push_back(std::make_unique<MetricsSink>(MetricsFile(options_.metricsFile), name, host, thread));
  if (!options_.mqttUrl.empty()) sinks.push_back(std::make_unique<MqttSink>(mqtt_, name, host, thread));
  // Last, so that sinks served in list order have the set before the thread wakes.
  sinks.push_back(wakeAfterSet(thread));
  return sinks;
}

}  // namespace veltor
