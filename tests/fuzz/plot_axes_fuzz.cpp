// The plot's axis code on any pair of doubles (not-a-number, infinities and subnormals too), any
// tick count and either kind of end: it ends, with a finite axis whose ticks rise within it and
// whose labels tell them apart.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "tools/veltor-data/PlotAxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor::data;
  if (size < 2 * sizeof(double) + 1) return 0;
  double low = 0, high = 0;
  std::memcpy(&low, data, sizeof low);
  std::memcpy(&high, data + sizeof low, sizeof high);
  const uint8_t shape = data[2 * sizeof(double)];
  const int mostTicks = shape & 0x1F;
  const bool widen = (shape & 0x80) != 0;

  const Axis axis = niceAxis(low, high, mostTicks, widen);
  FUZZ_CHECK(std::isfinite(axis.low) && std::isfinite(axis.high) && std::isfinite(axis.step));
  FUZZ_CHECK(axis.low < axis.high && axis.step > 0);
  FUZZ_CHECK(axis.ticks.size() <= static_cast<size_t>(std::max(mostTicks, 2) + 2));
  std::set<std::string> labels;
  for (size_t i = 0; i < axis.ticks.size(); ++i) {
    FUZZ_CHECK(i == 0 || axis.ticks[i - 1] < axis.ticks[i]);
    FUZZ_CHECK(axis.ticks[i] >= axis.low - axis.step * 1e-6 && axis.ticks[i] <= axis.high + axis.step * 1e-6);
    const std::string label = tickLabel(axis, axis.ticks[i]);
    FUZZ_CHECK(!label.empty() && label.size() <= 24);
    labels.insert(label);
  }
  FUZZ_CHECK(labels.size() == axis.ticks.size());
  const TimeUnit unit = timeUnitFor(high - low);
  FUZZ_CHECK(unit.seconds >= 1);
  return 0;
}
