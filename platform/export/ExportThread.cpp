#include "platform/export/ExportThread.h"

#include <mosquitto.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace veltor {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int keepaliveSeconds = 30;
constexpr auto idleWake = std::chrono::seconds(10);      // housekeeping while nothing happens
constexpr auto connectLimit = std::chrono::seconds(10);  // an attempt without an answer is given up
constexpr auto firstRetry = milliseconds(500);           // then doubled, up to
constexpr auto longestRetry = std::chrono::seconds(3);   // so a broker back is used within seconds
constexpr size_t inLibraryBound = 64;                    // messages handed to the library, not yet out

// libmosquitto's error as text; MOSQ_ERR_ERRNO means errno says it.
std::string errorText(int rc, int error) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(error);
  if (rc == MOSQ_ERR_EAI) return "the host name does not resolve";
  return mosquitto_strerror(rc);
}

}  // namespace

struct ExportThread::State {
  State() : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  // The last owner, the run or the thread, closes it: a wake never writes to a reused descriptor.
  ~State() { ::close(wake); }

  MqttLinkSettings settings;  // the thread's copy, once the link is asked for
  const int wake;             // eventfd: the run has handed over something, or asks to finish

  std::mutex mutex;                           // guards what follows, up to the thread's own part
  std::condition_variable ended;              // the thread has ended
  std::condition_variable written;            // the file work handed over is done
  std::optional<MqttLinkSettings> mqttAsked;  // for the thread to take up
  std::optional<MetricsFile> file;            // the metrics file, once handed over
  std::optional<std::string> text;            // its newest text, not yet written
  bool writing = false;                       // a text is being written
  std::deque<MqttMessage> queue;              // waiting for the broker, oldest first
  std::vector<MqttMessage> retained;          // sent at every connection
  bool retainedChanged = false;               // to be sent again now
  std::vector<std::string> notices;           // for the run to report
  size_t queueBound = 1000;                   // from the link\'s settings
  uint64_t dropped = 0;                       // messages dropped past the bound, over the run
  std::vector<MqttMessage> last;              // for finish: sent before what waits
  bool finishing = false;                     // send what waits until `deadline`, then close
  Clock::time_point deadline;
  bool threadEnded = false;
  uint64_t unsent = 0;             // left waiting when the link closed at the end
  bool unsentWithoutLink = false;  // because there was no link then

  // The thread's own.
  bool fileFailing = false;     // the last write failed, and that was said
  mosquitto* client = nullptr;  // from the link's start
  bool connected = false;       // the broker accepted the connection
  bool attempting = false;      // a connection is being made
  bool everAttempted = false;   // mosquitto_connect_async has been called once
  bool down = false;            // that the link is down has been said
  bool everUp = false;          // the link has been up
  Clock::time_point attemptStarted;
  Clock::time_point nextAttempt;
  Clock::duration retry = firstRetry;
  std::map<int, int> inLibrary;  // message id to QoS, handed to the library and not yet out
  std::set<int> outAtOnce;       // ids the library sent out before mosquitto_publish returned them
  bool resendRequested = false;  // the resend topic asked for the retained set

  void notice(const std::string& line) {
    std::lock_guard lock(mutex);
    notices.push_back(line);
  }
  // Without `mutex` held, so that the thread woken does not wait for it at once.
  void signal() const {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wake, &one, sizeof one);
  }

  // The link is down, or could not be made: said once until it is back.
  void failed(const std::string& why) {
    connected = attempting = false;
    // Messages of QoS 0 in the library die with the connection; those of QoS 1 are sent again.
    std::erase_if(inLibrary, [](const auto& entry) { return entry.second == 0; });
    if (!down) {
      down = true;
      notice((everUp ? "MQTT: lost the link to the broker at " : "MQTT: cannot reach the broker at ") +
             settings.broker.where() + " (" + why + "); the run goes on, retrying");
    }
    nextAttempt = Clock::now() + retry;
    retry = std::min<Clock::duration>(retry * 2, longestRetry);
  }

  void attempt() {
    attempting = true;
    attemptStarted = Clock::now();
    errno = 0;
    const int rc = everAttempted ? mosquitto_reconnect_async(client)
                                 : mosquitto_connect_async(client, settings.broker.host.c_str(), settings.broker.port,
                                                           keepaliveSeconds);
    everAttempted = true;
    if (rc != MOSQ_ERR_SUCCESS) failed(errorText(rc, errno));
  }

  bool publish(const MqttMessage& m) {
    int mid = 0;
    const int rc = mosquitto_publish(client, &mid, m.topic.c_str(), static_cast<int>(m.payload.size()),
                                     m.payload.data(), m.qos, m.retain);
    if (rc != MOSQ_ERR_SUCCESS) return false;
    if (outAtOnce.erase(mid) == 0) inLibrary[mid] = m.qos;
    return true;
  }

  // Hands the library what is due: the retained set when asked, the last message, then what
  // waits, while the library holds less than its bound.
  void pump() {
    std::vector<MqttMessage> batch;
    std::vector<MqttMessage> first;
    {
      std::lock_guard lock(mutex);
      if (retainedChanged || resendRequested) batch = retained;
      retainedChanged = resendRequested = false;
      first.swap(last);
      while (!queue.empty() && inLibrary.size() + batch.size() < inLibraryBound) {
        batch.push_back(std::move(queue.front()));
        queue.pop_front();
      }
    }
    for (const MqttMessage& m : first) publish(m);
    for (const MqttMessage& m : batch) publish(m);
  }
};

namespace {

ExportThread::State& stateOf(void* data) { return *static_cast<ExportThread::State*>(data); }

void onConnect(mosquitto* client, void* data, int rc) {
  ExportThread::State& s = stateOf(data);
  if (rc != 0) {
    // The CONNACK's refusal; the library closes the socket and calls onDisconnect.
    s.failed(std::string("refused: ") + mosquitto_connack_string(rc));
    return;
  }
  s.connected = true;
  s.attempting = false;
  s.retry = firstRetry;
  if (s.down) s.notice("MQTT: the link to the broker at " + s.settings.broker.where() + " is back");
  s.down = false;
  s.everUp = true;
  s.publish(s.settings.greeting);
  {
    std::lock_guard lock(s.mutex);
    s.retainedChanged = true;
  }
  if (!s.settings.resendTopic.empty()) mosquitto_subscribe(client, nullptr, s.settings.resendTopic.c_str(), 1);
}

void onDisconnect(mosquitto*, void* data, int rc) {
  ExportThread::State& s = stateOf(data);
  if (!s.connected && !s.attempting) return;
  s.failed(rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_ERRNO ? "the connection broke" : errorText(rc, errno));
}

// A message of QoS 0 is out when written, which may be inside mosquitto_publish itself.
void onPublish(mosquitto*, void* data, int mid) {
  ExportThread::State& s = stateOf(data);
  if (s.inLibrary.erase(mid) == 0) s.outAtOnce.insert(mid);
}

void onMessage(mosquitto*, void* data, const mosquitto_message* message) {
  ExportThread::State& s = stateOf(data);
  const std::string payload(static_cast<const char*>(message->payload), static_cast<size_t>(message->payloadlen));
  if (message->topic == s.settings.resendTopic && payload == s.settings.resendPayload) s.resendRequested = true;
}

// The client of the link, as its settings say; on the thread.
void setUpClient(ExportThread::State& s) {
  const MqttLinkSettings& c = s.settings;
  s.client = mosquitto_new(c.clientId.c_str(), true, &s);
  mosquitto_int_option(s.client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  if (!c.broker.user.empty())
    mosquitto_username_pw_set(s.client, c.broker.user.c_str(), c.password.empty() ? nullptr : c.password.c_str());
  mosquitto_will_set(s.client, c.will.topic.c_str(), static_cast<int>(c.will.payload.size()), c.will.payload.data(),
                     c.will.qos, c.will.retain);
  if (c.broker.tls) {
    if (c.caFile.empty()) {
      mosquitto_int_option(s.client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    } else {
      mosquitto_tls_set(s.client, c.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  mosquitto_connect_callback_set(s.client, onConnect);
  mosquitto_disconnect_callback_set(s.client, onDisconnect);
  mosquitto_publish_callback_set(s.client, onPublish);
  mosquitto_message_callback_set(s.client, onMessage);
  s.nextAttempt = Clock::now();
}

// The newest text of the metrics file, written; one line when that fails, one when it works again.
void writeFile(ExportThread::State& s) {
  std::optional<MetricsFile> file;
  std::string text;
  {
    std::lock_guard lock(s.mutex);
    if (!s.text) return;
    file = s.file;
    text = std::move(*s.text);
    s.text.reset();
    s.writing = true;
  }
  const std::string error = file->replace(text);
  if (error.empty() == s.fileFailing) {
    s.fileFailing = !error.empty();
    s.notice(s.fileFailing ? "the metrics file is not written: " + error + "; the run goes on"
                           : "the metrics file " + file->path() + " is written again");
  }
  std::lock_guard lock(s.mutex);
  s.writing = false;
  s.written.notify_all();
}

// The thread: waits on the run's signal and the broker's socket, and on nothing else.
void runLink(std::shared_ptr<ExportThread::State> state) {
  ExportThread::State& s = *state;
  // Woken at the end of a set, the thread is not to preempt the run's thread, which still has
  // the picture to hand over before it sleeps: a batch thread does not preempt on waking.
  sched_param batch{};
  ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &batch);
  for (;;) {
    writeFile(s);
    const Clock::time_point now = Clock::now();
    bool finishing = false;
    Clock::time_point deadline;
    {
      std::lock_guard lock(s.mutex);
      if (s.mqttAsked && !s.client) {
        s.settings = std::move(*s.mqttAsked);
        s.mqttAsked.reset();
      }
      finishing = s.finishing;
      deadline = s.deadline;
      // At the end: done when everything is out, or when the time is up, or at once when there
      // is no link to send it on.
      const bool allOut = s.queue.empty() && s.last.empty() && s.inLibrary.empty();
      if (finishing && s.text && now < deadline) continue;  // the file's last text first
      if (finishing && (now >= deadline || !s.connected || allOut)) {
        s.unsent = s.queue.size() + s.inLibrary.size() + s.last.size();
        s.unsentWithoutLink = !s.connected;
        break;
      }
    }
    if (!s.client && !s.settings.broker.host.empty()) setUpClient(s);
    if (s.client && !s.connected && !s.attempting && now >= s.nextAttempt) s.attempt();
    if (s.attempting && now - s.attemptStarted > connectLimit) s.failed("no answer within 10 s");
    if (s.connected) s.pump();

    const int socket = s.client ? mosquitto_socket(s.client) : -1;
    const bool watching = socket >= 0 && (s.connected || s.attempting);
    pollfd fds[2] = {{s.wake, POLLIN, 0}, {socket, 0, 0}};
    if (watching) fds[1].events = static_cast<short>(POLLIN | (mosquitto_want_write(s.client) ? POLLOUT : 0));
    Clock::time_point until = now + idleWake;
    if (s.attempting) until = std::min(until, s.attemptStarted + connectLimit);
    if (s.client && !s.connected && !s.attempting) until = std::min(until, s.nextAttempt);
    if (finishing) until = std::min(until, deadline);
    const auto wait = std::chrono::ceil<milliseconds>(std::max(until - Clock::now(), Clock::duration::zero()));
    const int ready = ::poll(fds, watching ? 2 : 1, static_cast<int>(wait.count()));
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t ignored = ::read(s.wake, &count, sizeof count);
    }
    // The library reads, writes and keeps the connection alive; a break it reports to onDisconnect.
    if (watching && (ready == 0 || fds[1].revents != 0)) mosquitto_loop(s.client, 0, 1);
  }
  if (s.connected) {
    // A goodbye: the broker keeps the last will to itself. Not connected from here, so the
    // close says nothing.
    s.connected = false;
    mosquitto_disconnect(s.client);
    mosquitto_loop(s.client, 0, 1);
  }
  if (s.client) mosquitto_destroy(s.client);
  s.client = nullptr;
  std::lock_guard lock(s.mutex);
  s.threadEnded = true;
  s.ended.notify_all();
  s.written.notify_all();
}

}  // namespace

ExportThread::ExportThread() : state_(std::make_shared<State>()) {
  // Not safe to call from two threads at once: here, on the run's thread, before the thread.
  mosquitto_lib_init();
  std::thread(runLink, state_).detach();
}

void ExportThread::startMqtt(MqttLinkSettings settings) {
  {
    std::lock_guard lock(state_->mutex);
    state_->queueBound = settings.queueBound;
    state_->mqttAsked = std::move(settings);
  }
  state_->signal();
}

void ExportThread::replaceFile(const MetricsFile& file, std::string text) {
  std::lock_guard lock(state_->mutex);
  if (!state_->file) state_->file = file;
  state_->text = std::move(text);
}

void ExportThread::wake() { state_->signal(); }

bool ExportThread::fileWritten(milliseconds limit) {
  State& s = *state_;
  s.signal();
  std::unique_lock lock(s.mutex);
  return s.written.wait_for(lock, limit, [&s] { return s.threadEnded || (!s.text && !s.writing); });
}

ExportThread::~ExportThread() {
  if (!finished_) finish({}, milliseconds(1000));
}

void ExportThread::setRetained(std::vector<MqttMessage> messages) {
  {
    std::lock_guard lock(state_->mutex);
    state_->retained = std::move(messages);
    state_->retainedChanged = true;
  }
  state_->signal();
}

void ExportThread::send(std::vector<MqttMessage>& messages) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    for (MqttMessage& m : messages) s.queue.push_back(std::move(m));
    // The newest readings matter most to whoever watches: the oldest go.
    while (s.queue.size() > s.queueBound) {
      s.queue.pop_front();
      ++s.dropped;
    }
  }
  messages.clear();
}

std::vector<std::string> ExportThread::takeNotices() {
  std::lock_guard lock(state_->mutex);
  return std::exchange(state_->notices, {});
}

std::vector<std::string> ExportThread::finish(std::vector<MqttMessage> last, milliseconds limit) {
  if (finished_) return {};
  finished_ = true;
  State& s = *state_;
  const Clock::time_point deadline = Clock::now() + limit;
  {
    std::lock_guard lock(s.mutex);
    s.last = std::move(last);
    s.finishing = true;
    s.deadline = deadline;
  }
  s.signal();
  std::unique_lock lock(s.mutex);
  // A thread caught in a name look-up is left behind: the end waits no longer than `limit`.
  s.ended.wait_until(lock, deadline + milliseconds(100), [&s] { return s.threadEnded; });
  std::vector<std::string> lines = std::exchange(s.notices, {});
  if (s.dropped > 0)
    lines.push_back("MQTT: " + std::to_string(s.dropped) +
                    " messages were dropped: the broker could not take them in time");
  if (s.threadEnded && s.unsent > 0)
    lines.push_back("MQTT: " + std::to_string(s.unsent) +
                    " messages were not sent at the end: the broker did not take them within " +
                    std::to_string(limit.count()) + " ms");
  return lines;
}

}  // namespace veltor
