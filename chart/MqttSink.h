#pragma once
// --mqtt URL: every set on an MQTT broker, a topic per channel and one for the whole set, the
// logger's availability, and Home Assistant's discovery of a sensor per channel.
#include <memory>
#include <string>
#include <vector>

#include "chart/ExportValues.h"
#include "platform/Host.h"
#include "platform/export/BrokerUrl.h"
#include "platform/export/ExportThread.h"
#include "run/SetSink.h"

namespace veltor {

// What the command line says of the broker, checked.
struct MqttExport {
  BrokerAddress broker;
  std::string password;    // from the password file or VELTOR_MQTT_PASSWORD; empty for none
  std::string caFile;      // --mqtt-ca; empty for the system's CAs
  int qos = 0;             // of the channel and state messages
  bool discovery = true;   // Home Assistant's discovery configs are sent
  bool simulated = false;  // the board is the simulated one (the device's model says so)
};

// The topics of one logger.
struct MqttTopics {
  explicit MqttTopics(const std::string& prefix, const std::string& name);
  std::string base;          // PREFIX/NAME
  std::string availability;  // PREFIX/NAME/availability
  std::string state;         // PREFIX/NAME/state
  std::string board;         // PREFIX/NAME/board: "responding", or "not responding" at such an end
  std::string channel(int16_t channel) const { return base + "/channel/" + std::to_string(channel); }
};

// The messages of one set: each channel's value, then the state object.
std::vector<MqttMessage> setMessages(const MqttTopics& topics, const SetValues& set, int qos);
// The retained discovery configs: one per channel sampled, an empty one (which removes the sensor)
// for each channel that is not. A sensor whose value is three intervals old shows as unavailable.
std::vector<MqttMessage> discoveryMessages(const MqttTopics& topics, const std::string& name, const ChartStart& start,
                                           bool simulated);
// Home Assistant's object id of a name: letters, digits, '_' and '-' kept, anything else '_'.
std::string objectId(const std::string& name);

class MqttSink : public SetSink {
 public:
  // The link runs on `thread`, from the first chart start on.
  MqttSink(MqttExport settings, LoggerName name, Host& host, std::shared_ptr<ExportThread> thread);
  ~MqttSink() override;
  void chartStarting(const ChartStart& start) override;
  void setTaken(const SetValues& set) override;
  void runEnding(RunEnd end) override;

 private:
  void report(const std::vector<std::string>& lines);

  MqttExport settings_;
  LoggerName name_;                       // settled at the first chart start
  Host& host_;                            // for what the thread has to say, on stderr
  std::shared_ptr<ExportThread> thread_;  // the link's
  std::unique_ptr<MqttTopics> topics_;    // from the first chart start on
  std::vector<MqttMessage> batch_;        // one set's messages
};

}  // namespace veltor
