/*
 * Holds the span of time a view shows and keeps it within the file. zoom and pan first move low_
 * and high_ without regard to the file's ends, then clampToFile brings them back. extend lets the
 * file's end grow, and the shown span follows only if it touched that end.
 */
#include "tools/veltor-data/ViewState.h"

#include <algorithm>
#include <tuple>

#include "tools/veltor-data/PlotDrawing.h"

namespace veltor::data {

namespace {

// The whole file's span: a file of one instant still gets room either side of it.
std::pair<double, double> wholeSpan(double first, double last) {
  if (last - first >= leastSpan) return {first, last};
  // A file from 10 to 11 has its middle at 10.5 and is shown from 8.5 to 12.5.
  const double middle = (first + last) / 2;
  return {middle - leastSpan / 2, middle + leastSpan / 2};
}

}  // namespace

ViewState::ViewState(int64_t first, int64_t last, int channelCount)
    : first_(static_cast<double>(std::min(first, last))),
      last_(static_cast<double>(std::max(first, last))),
      channelCount_(channelCount) {
  for (int c = 1; c <= channelCount; ++c) channels_.push_back(c);
  showWhole();
}

void ViewState::clampToFile() {
  const auto [first, last] = wholeSpan(first_, last_);
  // A span past an end is shifted, not cut; only one wider than the file loses width.
  const double span = std::min(high_ - low_, last - first);
  if (low_ < first) low_ = first;
  if (low_ + span > last) low_ = last - span;
  high_ = low_ + span;
}

void ViewState::zoom(double factor, double anchor) {
  const auto [first, last] = wholeSpan(first_, last_);
  const double span = std::clamp((high_ - low_) * factor, leastSpan, last - first);
  const double at = low_ + std::clamp(anchor, 0.0, 1.0) * (high_ - low_);
  // From 0 to 100 with factor 0.8 and anchor 0.25, at is 25 and the new span 5 to 85, where 25 is
  // again a quarter in.
  low_ = at - std::clamp(anchor, 0.0, 1.0) * span;
  high_ = low_ + span;
  clampToFile();
}

void ViewState::pan(double fraction) {
  const double shift = fraction * (high_ - low_);
  low_ += shift;
  high_ += shift;
  clampToFile();
}

void ViewState::showWhole() { std::tie(low_, high_) = wholeSpan(first_, last_); }

void ViewState::extend(int64_t last) {
  // Both are asked before last_ grows; afterwards a view at the old end would no longer count as
  // showing the end.
  const bool atEnd = high_ >= wholeSpan(first_, last_).second;
  const bool whole = low_ <= wholeSpan(first_, last_).first && atEnd;
  last_ = std::max(last_, static_cast<double>(last));
  if (whole) {
    showWhole();
  } else if (atEnd) {
    const double span = high_ - low_;
    high_ = wholeSpan(first_, last_).second;
    low_ = high_ - span;
  }
}

void ViewState::toggle(int channel) {
  if (channel < 1 || channel > channelCount_) return;
  const auto at = std::find(channels_.begin(), channels_.end(), channel);
  if (at != channels_.end()) {
    if (channels_.size() > 1) channels_.erase(at);
    return;
  }
  channels_.insert(std::upper_bound(channels_.begin(), channels_.end(), channel), channel);
}

Axis ViewState::millivoltAxis() const {
  if (fitted_) return niceAxis(fitted_->first, fitted_->second, plotMostTicks, true);
  return niceAxis(boardLowest, boardHighest, plotMostTicks, false);
}

}  // namespace veltor::data
