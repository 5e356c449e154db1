#pragma once
// Tells a presenter that sleeps until the picture changes that it did, without waking it for each
// stroke: a set draws dozens of strokes within a few milliseconds, then the logger waits. The
// presenter is told when the drawing side is about to sleep (`settle`), and, while drawing goes on
// without a pause, by the first stroke that comes a frame or more after the oldest one it has not
// been told of. All calls come from the drawing thread.
#include <chrono>
#include <functional>

namespace veltor {

class PictureNotice {
 public:
  using Wake = std::function<void()>;
  static constexpr std::chrono::milliseconds frame{16};  // the shortest time between two tellings while drawing

  // Who is told from now on; an empty `wake` tells nobody.
  void setWake(Wake wake) {
    wake_ = std::move(wake);
    untold_ = false;
  }
  // After every change of the picture.
  void changed() {
    if (!wake_) return;
    const auto now = coarseNow();
    if (!untold_) {
      untold_ = true;
      oldestUntold_ = now;
    } else if (now - oldestUntold_ >= frame) {
      tell();
    }
  }
  // The drawing side stops for a while (the wait between sets): the presenter hears of every change.
  void settle() {
    if (untold_) tell();
  }

 private:
  using Clock = std::chrono::steady_clock;
  // A few milliseconds of resolution are enough for a frame, and cost a fraction of a precise reading.
  static Clock::time_point coarseNow();
  void tell() {
    untold_ = false;
    wake_();
  }

  Wake wake_;
  bool untold_ = false;             // a change the presenter has not been told of
  Clock::time_point oldestUntold_;  // when the oldest of them was made
};

}  // namespace veltor
