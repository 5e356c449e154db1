#pragma once
// The link to the MQTT broker, through libmosquitto, on a thread of its own: the run hands it
// messages and never waits for the network. The link connects, keeps and restores the
// connection with back-off, sends what was handed to it in order and drops the oldest past its
// bound; what happens to the link is told as notices for the run to report.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/export/BrokerUrl.h"

namespace veltor {

struct MqttMessage {
  std::string topic;
  std::string payload;
  int qos = 0;
  bool retain = false;
};

struct MqttLinkSettings {
  BrokerAddress broker;
  std::string password;  // empty for none
  std::string caFile;    // for TLS: the lab's own CA; empty for the system's
  std::string clientId;  // as the broker knows this client
  MqttMessage will;      // what the broker sends when the link breaks without a goodbye
  MqttMessage greeting;  // sent at every connection, before anything else
  // A message on `resendTopic` with `resendPayload` asks for the retained set again (a home
  // automation server that restarted); empty for none.
  std::string resendTopic;
  std::string resendPayload;
  size_t queueBound = 1000;  // messages waiting for the broker, at most
};

class MqttLink {
 public:
  explicit MqttLink(MqttLinkSettings settings);
  // finish() if it has not been called.
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  // The retained messages (after the greeting) of every connection from now on; sent now when
  // connected.
  void setRetained(std::vector<MqttMessage> messages);
  // Queues `messages` to be sent in order; never waits for the network. Past the bound the
  // oldest waiting messages are dropped.
  void send(std::vector<MqttMessage>& messages);
  // What happened to the link since the last call, a line each ("lost the link to ...").
  std::vector<std::string> takeNotices();
  // Sends `last` first, then what waits, for at most `limit`, and closes the link. Returns the
  // lines to report at the end: the messages dropped over the run, and those left unsent.
  std::vector<std::string> finish(std::vector<MqttMessage> last, std::chrono::milliseconds limit);

  struct State;

 private:
  std::shared_ptr<State> state_;  // shared with the link's thread, which may outlive this at the end
  bool finished_ = false;         // finish() has been called
};

}  // namespace veltor
