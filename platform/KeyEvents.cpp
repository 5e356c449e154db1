/*
 * Gathers function-key presses from other threads, signals and a script, and turns them into at
 * most one thrown EnterHandler per event point. Each source has its own store; act() moves what is
 * due into the per-key slots through record(), then picks what to enter. The slots' pending and
 * held fields have no lock, so they belong to the thread that services event points.
 */
#include "platform/KeyEvents.h"

#include <algorithm>

#include "platform/Unwind.h"

namespace veltor {

void KeyEvents::armFunctionKey(FunctionKey key, Handler handler) {
  Slot& s = slot(key);
  s.handler = std::move(handler);
  s.held = false;
  s.armed.store(true, std::memory_order_relaxed);
  // A press recorded while the key was held is acted on at the next event point.
  if (s.pending) waiting_.store(true, std::memory_order_relaxed);
}

void KeyEvents::setTerminateHandler(Handler handler) { terminateHandler_ = std::move(handler); }

void KeyEvents::stopActing() { stopped_ = true; }

void KeyEvents::press(FunctionKey key) {
  if (!isArmed(key)) return;
  {
    std::lock_guard guard(inboxLock_);
    inbox_.push_back(key);
  }
  // Raised only after the push: act() lowers the flag before it empties the inbox, so a press that
  // misses one round is found in the next.
  waiting_.store(true, std::memory_order_release);
}

void KeyEvents::requestTerminate() {
  terminateRequested_.store(true, std::memory_order_relaxed);
  waiting_.store(true, std::memory_order_release);
}

void KeyEvents::pressBySignal(FunctionKey key) {
  // A signal handler must not take the inbox lock, so a bit stands for the press; repeats before
  // the next act() merge into one.
  signalled_.fetch_or(static_cast<uint8_t>(1u << static_cast<int>(key)), std::memory_order_relaxed);
  waiting_.store(true, std::memory_order_release);
}

void KeyEvents::pressAt(uint64_t eventPoint, FunctionKey key) {
  ScriptedPress p{eventPoint, key};
  // Presses for the same event point stay in the order they were added.
  auto at = std::upper_bound(scripted_.begin(), scripted_.end(), p, [](const ScriptedPress& a, const ScriptedPress& b) {
    return a.eventPoint < b.eventPoint;
  });
  scripted_.insert(at, p);
  scriptedDue_ = scripted_.front().eventPoint;
}

void KeyEvents::record(FunctionKey key) {
  Slot& s = slot(key);
  if (!s.armed.load(std::memory_order_relaxed) || s.pending) return;  // at most one pending press per key
  s.pending = true;
  s.pendingStep = eventPoint_;
}

void KeyEvents::act() {
  waiting_.store(false, std::memory_order_relaxed);
  while (!scripted_.empty() && scripted_.front().eventPoint <= eventPoint_) {
    record(scripted_.front().key);
    scripted_.erase(scripted_.begin());
  }
  scriptedDue_ = scripted_.empty() ? std::numeric_limits<uint64_t>::max() : scripted_.front().eventPoint;
  std::vector<FunctionKey> arrived;
  {
    std::lock_guard guard(inboxLock_);
    arrived.swap(inbox_);
  }
  for (FunctionKey key : arrived) record(key);
  const uint8_t signalled = signalled_.exchange(0, std::memory_order_relaxed);
  for (FunctionKey key : {FunctionKey::F1, FunctionKey::F2})
    if ((signalled & (1u << static_cast<int>(key))) != 0) record(key);

  if (stopped_) return;
  // Termination goes before any key, and the request is not cleared.
  if (terminateRequested_.load(std::memory_order_relaxed) && terminateHandler_) {
    throw EnterHandler{terminateHandler_};
  }
  // The earliest press wins; presses recorded during the same step go F1 first.
  Slot* chosen = nullptr;
  for (Slot& s : slots_) {
    if (s.pending && !s.held && (chosen == nullptr || s.pendingStep < chosen->pendingStep)) chosen = &s;
  }
  if (chosen == nullptr) return;
  chosen->pending = false;
  // Set before the throw, since nothing after it runs. A further press of this key can be recorded
  // but waits until armFunctionKey clears held.
  chosen->held = true;
  // Whatever is still pending is looked at again at the next event point.
  for (const Slot& s : slots_) {
    if (s.pending && !s.held) waiting_.store(true, std::memory_order_relaxed);
  }
  throw EnterHandler{chosen->handler};
}

}  // namespace veltor
