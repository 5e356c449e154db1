#pragma once
// The function keys F1 and F2 and the event points at which their presses are acted on.
//
// Presses arrive from other threads (the chart window, the terminal reader) or from a test
// script; they are only recorded there. They are acted on at `serviceKeyEvents`, which the logger
// calls after every step of its work: with nothing waiting it costs one relaxed atomic load and
// one compare. Acting on a press throws EnterHandler, so the interrupted work is abandoned.
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

namespace veltor {

enum class FunctionKey : uint8_t { F1 = 0, F2 = 1 };

class KeyEvents {
 public:
  using Handler = std::function<void()>;

  // Binds `key` to `handler` and enables it; the key stops being held.
  void armFunctionKey(FunctionKey key, Handler handler);
  // The handler entered when the host asks the run to end (SIGTERM, SIGHUP, a closed window).
  void setTerminateHandler(Handler handler);
  // From now on no press and no terminate request is acted on: the run is ending.
  void stopActing();

  // Event point: acts on a pending press of an armed key that is not held.
  void serviceKeyEvents() {
    ++eventPoint_;
    if (eventPoint_ >= scriptedDue_ || waiting_.load(std::memory_order_relaxed)) [[unlikely]]
      act();
  }

  // A press of `key`, made now; any thread. A key that is not armed ignores it.
  void press(FunctionKey key);
  // The host asks the run to end; async-signal-safe.
  void requestTerminate();
  // A press of `key` that a signal stands for; async-signal-safe. A key that is not armed when
  // the press is looked at ignores it.
  void pressBySignal(FunctionKey key);
  // Scripting for tests: a press made during the step that ends in event point `eventPoint`
  // (event points are counted from 1 over the whole run).
  void pressAt(uint64_t eventPoint, FunctionKey key);

  uint64_t eventPoints() const { return eventPoint_; }
  bool isArmed(FunctionKey key) const { return slot(key).armed.load(std::memory_order_relaxed); }
  bool isHeld(FunctionKey key) const { return slot(key).held; }
  bool isPending(FunctionKey key) const { return slot(key).pending; }

 private:
  struct Slot {
    std::atomic<bool> armed{false};
    Handler handler;
    bool pending = false;      // a press recorded and not yet acted on
    uint64_t pendingStep = 0;  // the step during which it was recorded
    bool held = false;         // from entering the handler until the key is armed again
  };
  struct ScriptedPress {
    uint64_t eventPoint;
    FunctionKey key;
  };

  void act();
  void record(FunctionKey key);
  Slot& slot(FunctionKey key) { return slots_[static_cast<int>(key)]; }
  const Slot& slot(FunctionKey key) const { return slots_[static_cast<int>(key)]; }

  uint64_t eventPoint_ = 0;
  uint64_t scriptedDue_ = std::numeric_limits<uint64_t>::max();  // event point of the next scripted press
  std::atomic<bool> waiting_{false};                             // something arrived that `act` has not looked at
  std::atomic<bool> terminateRequested_{false};
  std::atomic<uint8_t> signalled_{0};  // presses by signal, a bit per key, not yet recorded
  bool stopped_ = false;
  Handler terminateHandler_;
  Slot slots_[2];
  std::mutex inboxLock_;
  std::vector<FunctionKey> inbox_;       // presses from other threads, in the order made
  std::vector<ScriptedPress> scripted_;  // sorted by event point
};

}  // namespace veltor
