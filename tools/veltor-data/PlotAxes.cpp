#include "tools/veltor-data/PlotAxes.h"

#include <cmath>
#include <cstdio>

namespace veltor::data {

Axis niceAxis(double low, double high, int mostTicks, bool widen) {
  if (!std::isfinite(low) || !std::isfinite(high)) low = high = 0;
  if (!(high > low)) {
    const double middle = low / 2 + high / 2;
    low = middle - 1;
    high = middle + 1;
  }
  Axis axis;
  const double span = high - low;
  // The smallest round step that gives no more ticks than asked for.
  double power = std::pow(10.0, std::floor(std::log10(span / mostTicks)));
  for (;;) {
    for (double factor : {1.0, 2.0, 5.0}) {
      const double step = factor * power;
      const double first = std::ceil(low / step - 1e-9);
      const double last = std::floor(high / step + 1e-9);
      if (last - first + 1 <= mostTicks) {
        axis.step = step;
        axis.low = widen ? std::floor(low / step + 1e-9) * step : low;
        axis.high = widen ? std::ceil(high / step - 1e-9) * step : high;
        for (double k = std::ceil(axis.low / step - 1e-9); k * step <= axis.high + step * 1e-9; ++k)
          axis.ticks.push_back(k * step);
        axis.decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
        return axis;
      }
    }
    power *= 10;
  }
}

std::string tickLabel(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string label = text;
  if (label[0] == '-' && label.find_first_not_of("-0.") == std::string::npos) label.erase(0, 1);
  return label;
}

TimeUnit timeUnitFor(double seconds) {
  seconds = std::fabs(seconds);
  if (seconds <= 600) return {"s", 1};
  if (seconds <= 6 * 3600) return {"min", 60};
  if (seconds <= 6 * 86400) return {"h", 3600};
  return {"d", 86400};
}

}  // namespace veltor::data
