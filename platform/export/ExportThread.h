#pragma once
// The exports' slow work on a thread of its own, so that no set waits for a disk or a network:
// the metrics file replaced whole, and the link to the MQTT broker through libmosquitto. The run
// hands over work and never waits for it. The link connects, keeps and restores the connection
// with back-off, sends what was handed to it in order and drops the oldest past its bound; of a
// metrics file only the newest text is written. What happens is told as notices for the run to
// report. One thread for both, so that a set wakes one thread, not two.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/export/BrokerUrl.h"
#include "platform/export/MetricsFile.h"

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

class ExportThread {
 public:
  ExportThread();
  // finish() if it has not been called.
  ~ExportThread();
  ExportThread(const ExportThread&) = delete;
  ExportThread& operator=(const ExportThread&) = delete;

  // Connects to the broker from now on (once).
  void startMqtt(MqttLinkSettings settings);
  // Replaces `file` with `text`; a text not yet written when the next comes is passed over.
  void replaceFile(const MetricsFile& file, std::string text);
  // Waits until the file work handed over is done, for at most `limit`: true when it is.
  bool fileWritten(std::chrono::milliseconds limit);
  // Sets the thread to the work handed over by replaceFile and send since the last wake: once a
  // set for all of a set's work, so that a set wakes the thread once.
  void wake();

  // The retained messages (after the greeting) of every connection from now on; sent now when
  // connected.
  void setRetained(std::vector<MqttMessage> messages);
  // Queues `messages` to be sent in order, at the next wake; never waits for the network. Past
  // the bound the oldest waiting messages are dropped.
  void send(std::vector<MqttMessage>& messages);
  // What happened since the last call, a line each ("MQTT: lost the link to ...").
  std::vector<std::string> takeNotices();
  // Writes the file's last text, sends `last` first, then what waits, for at most `limit`, and
  // ends the thread. Returns the lines to report at the end: what has not been said yet, the
  // messages dropped over the run, and those left unsent.
  std::vector<std::string> finish(std::vector<MqttMessage> last, std::chrono::milliseconds limit);

  struct State;

 private:
  std::shared_ptr<State> state_;  // shared with the thread, which may outlive this at the end
  bool finished_ = false;         // finish() has been called
};

}  // namespace veltor
