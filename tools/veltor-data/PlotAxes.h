#pragma once
// The plot's axes: ticks on round values (1, 2 or 5 times a power of ten) and the unit of the
// time axis.
#include <string>
#include <vector>

namespace veltor::data {

struct Axis {
  double low = 0, high = 1;   // the ends of the axis
  double step = 1;            // between ticks
  std::vector<double> ticks;  // from low to high
  int decimals = 0;           // the labels' decimals, enough to tell the ticks apart
  int significant = 0;        // for ends too large or steps too small for decimals: the labels'
                              // significant digits in exponent form; 0 for fixed decimals
};

// An axis over `low` to `high` with at most `mostTicks` ticks. `widen` moves the ends out to
// the ticks around the data; otherwise the ends stay and the ticks fall inside. An empty or
// reversed range becomes one unit either side of its middle (more where the ends are so large that
// a unit is lost in their last digit). Any input, not-a-number and infinities too, gives an axis
// with low < high, both finite, and at most mostTicks + 2 ticks.
Axis niceAxis(double low, double high, int mostTicks, bool widen);

// A tick's label: the value with the axis' decimals, never "-0".
std::string tickLabel(double value, int decimals);
// A tick's label as its axis shows it: fixed decimals, or exponent form for the extremes.
std::string tickLabel(const Axis& axis, double value);

struct TimeUnit {
  const char* name;  // as the axis title shows it: s, min, h, d
  double seconds;
};
// The unit for a time axis spanning `seconds`: one in which the span is a handful of units.
TimeUnit timeUnitFor(double seconds);

}  // namespace veltor::data
