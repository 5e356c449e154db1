/*
 * Renders the state of the run as metrics text in the Prometheus format and hands it whole to the
 * export thread. The hooks change state_ first and then call write(), which builds the text anew
 * from it. Notices from the thread come back through report(), after a set and at the end of the
 * run. chartStarting has to come first, since it supplies the logger name and the interval that
 * the text carries.
 */
#include "chart/MetricsSink.h"

namespace veltor {

namespace {

// A label value with its backslashes, quotes and line ends escaped, in quotes.
std::string labelValue(const std::string& value) {
  std::string text = "\"";
  for (char c : value) {
    if (c == '\\' || c == '"') text += '\\';
    // A line end becomes a backslash and the letter n, because a raw one would break the sample
    // line in two.
    text += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return text + "\"";
}

// The HELP and TYPE lines go once before the samples of their family, so callers add the samples
// right after this.
void family(std::string& text, const char* name, const char* type, const char* help) {
  text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

std::string metricsText(const MetricsState& state) {
  const std::string logger = "logger=" + labelValue(state.logger);
  const std::string of = "{" + logger + "} ";
  std::string text;
  const SetValues& set = state.last;
  // Before the first set there is no value or pulse time to show, so those families are left out
  // rather than written as zeros.
  const bool anySet = state.sets > 0;
  if (anySet) {
    family(text, "veltor_millivolts", "gauge", "The last set's value of each channel in millivolts, as logged.");
    for (int16_t i = 0; i < set.channelCount; ++i) {
      const ChannelValue& v = set.channels.at(static_cast<size_t>(i));
      text += "veltor_millivolts{" + logger + ",channel=\"" + std::to_string(v.channel) + "\"} " +
              plainMillivolts(v.millivolts) + "\n";
    }
    family(text, "veltor_overrange", "gauge",
           "1 when the channel's readout says SOFT OVERRANGE in the last set, else 0.");
    for (int16_t i = 0; i < set.channelCount; ++i) {
      const ChannelValue& v = set.channels.at(static_cast<size_t>(i));
      text += "veltor_overrange{" + logger + ",channel=\"" + std::to_string(v.channel) + "\"} " +
              (v.softOverrange ? "1" : "0") + "\n";
    }
  }
  family(text, "veltor_sets_total", "counter", "Sets taken since the program started (F2 does not reset it).");
  text += "veltor_sets_total" + of + std::to_string(state.sets) + "\n";
  if (anySet) {
    family(text, "veltor_last_set_timestamp_seconds", "gauge",
           "Wall-clock time of the last set's strobe pulse, in seconds since 1970 (UTC).");
    text += "veltor_last_set_timestamp_seconds" + of + epochSecondsText(set.pulseTime) + "\n";
  }
  family(text, "veltor_interval_seconds", "gauge", "The interval between sets, as answered in the dialogue.");
  text += "veltor_interval_seconds" + of + std::to_string(state.intervalSeconds) + "\n";
  family(text, "veltor_board_responding", "gauge", "1 while the board answers, 0 once a conversion never completed.");
  text += "veltor_board_responding" + of + (state.boardResponding ? "1" : "0") + "\n";
  return text;
}

MetricsSink::MetricsSink(MetricsFile file, LoggerName name, Host& host, std::shared_ptr<ExportThread> thread)
    : file_(std::move(file)), name_(std::move(name)), host_(host), thread_(std::move(thread)) {}

void MetricsSink::chartStarting(const ChartStart& start) {
  // Only the first chart start counts: a later one leaves the name, the interval and the running
  // count of sets as they are.
  if (started_) return;
  started_ = true;
  state_.logger = name_.forPort(start.portBase);
  state_.intervalSeconds = start.intervalSeconds;
  write();
}

void MetricsSink::setTaken(const SetValues& set) {
  // Counted before write(), so the first set already makes metricsText include the channel values.
  ++state_.sets;
  state_.last = set;
  write();
  report();
}

void MetricsSink::runEnding(RunEnd end) {
  // Without a chart start state_ has no logger name, so no file is written for such a run.
  if (!started_) return;
  if (end == RunEnd::boardNotResponding) {
    // The count and the last set stay in the text; only the responding gauge drops to 0.
    state_.boardResponding = false;
    write();
  }
  // What the file says at the end is on disk before the program ends, a slow disk allowing.
  thread_->fileWritten(std::chrono::milliseconds(1000));
  // Comes after the wait, so notices about the final write can still be reported.
  report();
}

void MetricsSink::write() { thread_->replaceFile(file_, metricsText(state_)); }

void MetricsSink::report() {
  for (const std::string& line : thread_->takeNotices()) host_.hostReport("veltor: " + line + "\n");
}

}  // namespace veltor
