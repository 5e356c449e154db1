#pragma once
// A time axis of clock times: ticks on round clock values (whole seconds, minutes, quarter and
// half hours, hours, midnights), labelled as a clock shows them.
#include <cstdint>
#include <string>

#include "tools/veltor-data/PlotAxes.h"

namespace veltor::data {

// An axis over `low` to `high`, in seconds of local time since 1970-01-01 (UTC plus the offset
// the axis is shown in), with at most `mostTicks` ticks; `widen` moves the ends out to ticks.
Axis clockAxis(double low, double high, int mostTicks, bool widen);
// A tick's label: 14:30, 14:30:15, 12-26 14:30 across midnights, or 2026-12-26 for whole days.
std::string clockTickLabel(const Axis& axis, double seconds);
// The axis title: the day when the axis lies within one, and the offset from UTC; `brief`, for a
// picture too narrow for it, the day without the words before it.
std::string clockAxisTitle(const Axis& axis, int32_t offsetSeconds, bool brief = false);

}  // namespace veltor::data
