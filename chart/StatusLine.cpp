// The line the terminal shows while the chart runs, for a user who cannot see the window.
#include "chart/Chart.h"
#include "chart/ChartSinks.h"
#include "platform/Clock.h"

namespace veltor {

std::string statusLineText(const SetValues& set, const RunSettings& settings) {
  // The elapsed time counts intervals; the time of day says when the set was taken.
  std::string text = set.elapsedText + " at " + clockText(localClockTime(set.pulseTime), 0).substr(11, 8);
  for (int i = 0; i < set.channelCount; ++i) {
    const ChannelValue& value = set.channels.at(static_cast<size_t>(i));
    // As the readout beside the chart shows it.
    text += "  " + std::to_string(value.channel) + " " + formatMillivolts(value.millivolts) + "mV";
    if (value.softOverrange) text += " OVERRANGE";
  }
  if (settings.logging) {
    text += "  " + settings.fileName + ": " + std::to_string(set.records) + (set.records == 1 ? " record" : " records");
  } else {
    text += "  no data file";
  }
  text += "  F1 ends, F2 restarts";
  return text;
}

void StatusLine::setTaken(const SetValues& set) {
  Host& host = run_.services.host();
  if (host.showsTerminalStatus()) host.terminalStatus(statusLineText(set, run_.settings));
}

}  // namespace veltor
