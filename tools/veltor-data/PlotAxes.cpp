#include "tools/veltor-data/PlotAxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace veltor::data {

namespace {

// Ends beyond this are taken as this, so that every span and step stays a finite double.
constexpr double largestEnd = 1e300;
// The smallest span relative to the ends' size: ticks then lie fewer than 2^53 steps from zero,
// where a double counts them one by one, and their labels differ within 15 digits.
constexpr double leastRelativeSpan = 0x1p-40;
// And the smallest span at all, far from where a tenth of it would be lost below the doubles.
constexpr double leastSpan = 1e-200;

}  // namespace

Axis niceAxis(double low, double high, int mostTicks, bool widen) {
  mostTicks = std::max(mostTicks, 2);
  if (!std::isfinite(low) || !std::isfinite(high)) low = high = 0;
  low = std::clamp(low, -largestEnd, largestEnd);
  high = std::clamp(high, -largestEnd, largestEnd);
  const double least = std::max(std::fabs(low), std::fabs(high)) * leastRelativeSpan;
  if (!(high - low >= std::max(least, leastSpan))) {
    const double middle = low / 2 + high / 2;
    const double half = std::max(1.0, least);
    low = middle - half;
    high = middle + half;
  }
  Axis axis;
  const double span = high - low;
  // The smallest round step that gives no more ticks than asked for; a step of the span itself
  // gives two at most, so the search ends.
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
        // Some 1e12 steps from zero the quotient has lost the digits that tell on which side of
        // the end a tick falls: the first tick is the lowest whose product lies on the axis.
        const double lowest = axis.low - step * 1e-9;
        double k = std::ceil(axis.low / step - 1e-9);
        while (k * step < lowest) ++k;
        while ((k - 1) * step >= lowest) --k;
        for (; k * step <= axis.high + step * 1e-9 && axis.ticks.size() < static_cast<size_t>(mostTicks) + 2; ++k)
          axis.ticks.push_back(k * step);
        axis.decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
        // Beyond what fixed decimals show in a label's room: the digits that tell ticks apart.
        const double largest = std::max(std::fabs(axis.low), std::fabs(axis.high));
        if (axis.decimals > 9 || largest >= 1e12)
          axis.significant =
              std::clamp(static_cast<int>(std::floor(std::log10(largest)) - std::floor(std::log10(step))) + 1, 1, 17);
        return axis;
      }
    }
    power *= 10;
  }
}

std::string tickLabel(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 30), value);
  std::string label = text;
  if (label[0] == '-' && label.find_first_not_of("-0.") == std::string::npos) label.erase(0, 1);
  return label;
}

std::string tickLabel(const Axis& axis, double value) {
  if (axis.significant == 0) return tickLabel(value, axis.decimals);
  // A tick at zero among ticks of 1e-20 is zero, not the rounding left of a sum.
  if (std::fabs(value) < axis.step * 1e-6) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", axis.significant, value);
  return text;
}

TimeUnit timeUnitFor(double seconds) {
  seconds = std::fabs(seconds);
  if (seconds <= 600) return {"s", 1};
  if (seconds <= 6 * 3600) return {"min", 60};
  if (seconds <= 6 * 86400) return {"h", 3600};
  return {"d", 86400};
}

}  // namespace veltor::data
