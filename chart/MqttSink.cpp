/*
 * Turns chart events into MQTT messages and hands them to the export thread, which does the
 * talking to the broker. The first chart start settles the topics, starts the link and hands over
 * the retained messages; each set then becomes one batch, and the run's end sends the closing
 * states. Until that first start there are no topics, and sets and endings are ignored. What the
 * thread has to say is collected on these calls and reported through the host.
 */
#include "chart/MqttSink.h"

#include <unistd.h>

#include <algorithm>

namespace veltor {

namespace {

constexpr auto endLimit = std::chrono::milliseconds(1000);  // a clean end waits no longer for the broker

// Quotes the text for JSON, putting a backslash before each quote and backslash: a"b becomes
// "a\"b".
std::string jsonString(const std::string& text) {
  std::string json = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') json += '\\';
    json += c;
  }
  return json + "\"";
}

}  // namespace

// The other topics are built from base, so base must stay declared first in the struct: members
// are initialised in declaration order.
MqttTopics::MqttTopics(const std::string& prefix, const std::string& name)
    : base(prefix + "/" + name), availability(base + "/availability"), state(base + "/state"), board(base + "/board") {}

std::string objectId(const std::string& name) {
  std::string id;
  for (char c : name) {
    // Tested byte by byte and without the locale, so a two-byte UTF-8 letter becomes two
    // underscores; "lab 1" gives "lab_1".
    const bool kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    id += kept ? c : '_';
  }
  return id;
}

std::vector<MqttMessage> setMessages(const MqttTopics& topics, const SetValues& set, int qos) {
  std::vector<MqttMessage> messages;
  std::string state = "{\"elapsed\":" + jsonString(set.elapsedText) +
                      ",\"time\":" + jsonString(isoTimeText(set.pulseTime)) + ",\"channels\":[";
  // Channels go into the array in set order, channel 1 at index 0; the discovery template picks
  // its attributes by that position.
  for (int16_t i = 0; i < set.channelCount; ++i) {
    const ChannelValue& v = set.channels.at(static_cast<size_t>(i));
    const std::string millivolts = plainMillivolts(v.millivolts);
    messages.push_back({topics.channel(v.channel), millivolts, qos, false});
    state += std::string(i ? "," : "") + "{\"channel\":" + std::to_string(v.channel) + ",\"millivolts\":" + millivolts +
             ",\"overrange\":" + (v.softOverrange ? "true" : "false") + "}";
  }
  messages.push_back({topics.state, state + "]}", qos, false});
  return messages;
}

std::vector<MqttMessage> discoveryMessages(const MqttTopics& topics, const std::string& name, const ChartStart& start,
                                           bool simulated) {
  const int16_t channelCount = start.channelCount;
  // In seconds. An interval of 10 gives 30; an interval of 0 counts as 1 and gives 3, so the
  // expiry never becomes zero.
  const std::string expireAfter = std::to_string(3 * std::max(start.intervalSeconds, 1));
  const std::string id = "veltor_" + objectId(name);
  const std::string device = "\"device\":{\"identifiers\":[" + jsonString(id) + "],\"name\":" + jsonString(name) +
                             ",\"manufacturer\":\"VELTOR\",\"model\":" +
                             (simulated ? "\"VELTOR board (simulated)\"" : "\"VELTOR four-channel converter board\"") +
                             ",\"sw_version\":\"" VELTOR_VERSION "\"}";
  std::vector<MqttMessage> messages;
  // Runs over all four channels, not just those sampled: with two sampled, 3 and 4 get an empty
  // retained payload, which clears a config left on the broker by an earlier run with more
  // channels.
  for (int16_t channel = 1; channel <= 4; ++channel) {
    const std::string unique = id + "_ch" + std::to_string(channel);
    const std::string topic = "homeassistant/sensor/" + unique + "/config";
    if (channel > channelCount) {
      messages.push_back({topic, "", 1, true});
      continue;
    }
    const std::string index = std::to_string(channel - 1);
    messages.push_back(
        {topic,
         "{\"name\":\"Channel " + std::to_string(channel) + "\",\"unique_id\":" + jsonString(unique) +
             ",\"object_id\":" + jsonString(unique) + ",\"state_topic\":" + jsonString(topics.channel(channel)) +
             ",\"unit_of_measurement\":\"mV\",\"device_class\":\"voltage\",\"state_class\":\"measurement\","
             "\"suggested_display_precision\":2,\"expire_after\":" +
             expireAfter + ",\"availability_topic\":" + jsonString(topics.availability) +
             ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\","
             "\"json_attributes_topic\":" +
             jsonString(topics.state) + ",\"json_attributes_template\":\"{{ {'overrange': value_json.channels[" +
             index + "].overrange, 'elapsed': value_json.elapsed, 'time': value_json.time} | tojson }}\"," + device +
             "}",
         1, true});
  }
  return messages;
}

MqttSink::MqttSink(MqttExport settings, LoggerName name, Host& host, std::shared_ptr<ExportThread> thread)
    : settings_(std::move(settings)), name_(std::move(name)), host_(host), thread_(std::move(thread)) {}

MqttSink::~MqttSink() = default;

void MqttSink::chartStarting(const ChartStart& start) {
  // Topics exist once the link was started, so a restarted chart keeps the first start's name,
  // link and discovery configs and only passes on waiting notices.
  if (topics_) {
    report(thread_->takeNotices());
    return;
  }
  const std::string name = name_.forPort(start.portBase);
  topics_ = std::make_unique<MqttTopics>(settings_.broker.prefix, name);
  MqttLinkSettings link;
  link.broker = settings_.broker;
  link.password = settings_.password;
  link.caFile = settings_.caFile;
  // The process id keeps two loggers of the same name on one machine apart; a broker drops the
  // older connection when a client id is used twice.
  link.clientId = "veltor-" + objectId(name) + "-" + std::to_string(::getpid());
  // The broker publishes the will itself when the connection breaks off; being retained, it also
  // reaches later subscribers.
  link.will = {topics_->availability, "offline", 1, true};
  link.greeting = {topics_->availability, "online", 1, true};
  if (settings_.discovery) {
    // Home Assistant says so when it starts: it has forgotten the sensors then.
    link.resendTopic = "homeassistant/status";
    link.resendPayload = "online";
  }
  thread_->startMqtt(std::move(link));
  // Retained, so it replaces a "not responding" that an earlier run left on the broker.
  std::vector<MqttMessage> retained{{topics_->board, "responding", 1, true}};
  if (settings_.discovery) {
    for (MqttMessage& m : discoveryMessages(*topics_, name, start, settings_.simulated))
      retained.push_back(std::move(m));
  }
  thread_->setRetained(std::move(retained));
}

void MqttSink::setTaken(const SetValues& set) {
  if (!topics_) return;
  batch_ = setMessages(*topics_, set, settings_.qos);
  thread_->send(batch_);
  report(thread_->takeNotices());
}

void MqttSink::runEnding(RunEnd end) {
  if (!topics_) return;
  std::vector<MqttMessage> last;
  if (end == RunEnd::boardNotResponding) last.push_back({topics_->board, "not responding", 1, true});
  // A broker discards the will on a normal disconnect, so a clean end has to say offline itself.
  // It goes last, after the board's state.
  last.push_back({topics_->availability, "offline", 1, true});
  report(thread_->finish(std::move(last), endLimit));
}

void MqttSink::report(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) host_.hostReport("veltor: " + line + "\n");
}

}  // namespace veltor
