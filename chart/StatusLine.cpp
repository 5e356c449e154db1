// The line the terminal shows while the chart runs, for a user who cannot see the window.
#include "chart/Chart.h"

namespace veltor {

std::string statusLineText(Run& run) {
  const ChartState& c = run.chart;
  std::string text = c.elapsedText;
  for (int16_t channel = 1; channel <= run.settings.channelCount; ++channel) {
    const auto at = static_cast<size_t>(channel);
    // As the readout beside the chart shows it.
    text += "  " + std::to_string(channel) + " " + formatMillivolts(c.channelMillivolts.at(at)) + "mV";
    if (c.softOverrange.at(at)) text += " OVERRANGE";
  }
  if (run.settings.logging) {
    const uint64_t records = run.services.fileRecords();
    text += "  " + run.settings.fileName + ": " + std::to_string(records) + (records == 1 ? " record" : " records");
  } else {
    text += "  no data file";
  }
  text += "  F1 ends, F2 restarts";
  return text;
}

}  // namespace veltor
