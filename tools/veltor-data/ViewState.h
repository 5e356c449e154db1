#pragma once
// What a view shows, and how its keys and the mouse change it: the span of elapsed time, the
// channels, the millivolt axis. Pure arithmetic on the span, the same for the window and the
// terminal.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/veltor-data/PlotAxes.h"

namespace veltor::data {

// The board's whole range, which the view's millivolt axis shows unless fitted to the data.
inline constexpr double boardLowest = -2000, boardHighest = 2000;
// The least span a zoom goes down to, in seconds.
inline constexpr double leastSpan = 4;
// What a key or the wheel does to the span, in the window and the terminal alike.
inline constexpr double wheelZoom = 0.8;  // of the span, per notch of the wheel or press of +
inline constexpr double arrowPan = 0.1;   // of the span, per press of an arrow key
inline constexpr double pagePan = 0.9;    // per PgUp or PgDn

class ViewState {
 public:
  // A file whose records' stamps run from `first` to `last` seconds, holding `channelCount` channels.
  ViewState(int64_t first, int64_t last, int channelCount);

  double low() const { return low_; }
  double high() const { return high_; }
  double span() const { return high_ - low_; }

  // Zooms by `factor` (below 1: in) keeping the instant at `anchor` (0 the left end, 1 the right)
  // where it is; never narrower than leastSpan, never wider than the whole file.
  void zoom(double factor, double anchor);
  // Moves the span by `fraction` of itself (positive: later), within the file.
  void pan(double fraction);
  // The whole file.
  void showWhole();
  // A file that has grown to `last`: a view that showed the end moves with it, any other stays.
  void extend(int64_t last);

  // The channels shown, in order; toggle hides or shows one of the file's (the last is kept).
  const std::vector<int>& channels() const { return channels_; }
  void toggle(int channel);

  // The millivolt axis: the board's range, or fitted to what is shown.
  void fit(double least, double greatest) { fitted_ = {least, greatest}; }
  void unfit() { fitted_.reset(); }
  Axis millivoltAxis() const;

 private:
  void clampToFile();

  double first_, last_;
  double low_, high_;
  int channelCount_;
  std::vector<int> channels_;
  std::optional<std::pair<double, double>> fitted_;
};

}  // namespace veltor::data
