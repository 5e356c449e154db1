#include "chart/NotifySink.h"

#include <ctime>

#include "chart/Chart.h"

namespace veltor {

namespace {

// HH:MM:SS of the local clock at `at`.
std::string clockText(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  char text[16] = "??:??:??";
  if (::localtime_r(&seconds, &local) != nullptr) std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace

std::string serviceStatusText(const SetValues& set, const ChartStart& start) {
  std::string text = set.elapsedText + " at " + clockText(set.pulseTime);
  for (int i = 0; i < set.channelCount; ++i) {
    const ChannelValue& value = set.channels.at(static_cast<size_t>(i));
    text += "  " + std::to_string(value.channel) + " " + formatMillivolts(value.millivolts) + "mV";
    if (value.softOverrange) text += " OVERRANGE";
  }
  if (start.logging) {
    text += "  " + start.fileName + ": " + std::to_string(set.records) + (set.records == 1 ? " record" : " records");
  }
  return text;
}

NotifySink::NotifySink(Send send, std::chrono::microseconds watchdog, Clock now)
    : send_(std::move(send)), pingEvery_(watchdog / 2), now_(std::move(now)), lastPing_(now_()) {}

void NotifySink::setTaken(const SetValues& set) {
  std::string message;
  if (!ready_) {
    ready_ = true;
    message += "READY=1\n";
  }
  // At most one STATUS= in each second of the clock, so that a flat-out run sends one a second.
  const auto second = std::chrono::floor<std::chrono::seconds>(set.pulseTime);
  if (message.size() > 0 || second != lastStatusSecond_) {
    lastStatusSecond_ = second;
    message += "STATUS=" + serviceStatusText(set, start_) + "\n";
  }
  if (pingEvery_.count() > 0) {
    lastPing_ = now_();
    message += "WATCHDOG=1\n";
  }
  if (!message.empty()) send_(message);
}

void NotifySink::waiting(std::chrono::nanoseconds& sleep) {
  if (pingEvery_.count() == 0) return;
  const auto now = now_();
  // A ping that would fall due before this sleep ends goes now, while the wait is awake anyway:
  // a wake-up is added only where the wait would sleep longer than half the period.
  if (now + sleep >= lastPing_ + pingEvery_) {
    lastPing_ = now;
    send_("WATCHDOG=1\n");
  }
  sleep = std::min(sleep, std::chrono::duration_cast<std::chrono::nanoseconds>(lastPing_ + pingEvery_ - now));
}

void NotifySink::runEnding(RunEnd end) {
  send_(end == RunEnd::boardNotResponding ? "STOPPING=1\nSTATUS=BOARD NOT RESPONDING. CHECK CABLE AND POWER\n"
                                          : "STOPPING=1\n");
}

}  // namespace veltor
