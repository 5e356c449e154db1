// The sweeping trace and its memory of the previous sweep.
#include <cmath>
#include <cstdint>

#include "chart/Chart.h"
#include "chart/ChartSinks.h"

namespace veltor {

// (input - zero) / 200 rounded to the nearest integer, halves to even, in integers throughout.
int32_t plotValue(int32_t inputReading, int32_t zeroReading) {
  const int64_t difference = static_cast<int64_t>(inputReading) - zeroReading;
  int64_t quotient = difference / 200;
  int64_t remainder = difference % 200;
  if (remainder < 0) {  // floor division: remainder in 0 to 199
    remainder += 200;
    quotient -= 1;
  }
  if (remainder > 100 || (remainder == 100 && quotient % 2 != 0)) quotient += 1;
  return static_cast<int32_t>(quotient);
}

void plotChannelPoint(Run& run, const ChannelValue& value, float X) {
  ScreenServices& s = run.services;
  const auto channel = static_cast<size_t>(value.channel);
  const int32_t point = plotValue(value.inputReading, value.zeroReading);
  s.serviceKeyEvents();

  // X is a whole column, 1 to 469; rounding it (halves to even) gives the memory's index.
  const auto column = static_cast<long>(std::nearbyint(X));
  float& memory = run.chart.plotMemory.at(channel).at(static_cast<size_t>(column));
  const float remembered = memory;
  s.setPixel(X, remembered, 0);
  s.serviceKeyEvents();

  // The test is on the remembered value: a remembered -1 lies on the zero line's row too, and is
  // not repaired.
  if (remembered == 0) s.setPixel(X, 0, 1);
  s.serviceKeyEvents();

  memory = static_cast<float>(point);
  s.serviceKeyEvents();

  s.setPixel(X, memory, run.chart.channelStyle.at(channel).colour);
  s.serviceKeyEvents();
}

void Trace::channelTaken(const SetValues& set, const ChannelValue& value) {
  plotChannelPoint(run_, value, set.sweepColumn);
  run_.services.serviceKeyEvents();
}

}  // namespace veltor
