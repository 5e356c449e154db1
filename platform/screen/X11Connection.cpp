#include "platform/screen/X11Connection.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>

namespace veltor {

namespace {

// Xlib's handler takes no context of its own: what it reaches is process-wide.
std::atomic<void (*)(void*)> lostCall{nullptr};
std::atomic<void*> lostContext{nullptr};
std::atomic<bool> told{false};

// Returning would hand over to Xlib's exit; the connection is dead, so the thread stays here.
int onConnectionBroken(Display*) {
  void (*lost)(void*) = lostCall.load();
  if (lost != nullptr && !told.exchange(true)) lost(lostContext.load());
  for (;;) ::pause();
}

}  // namespace

void catchLostX11Connection(void (*lost)(void* context), void* context) {
  lostContext.store(context);
  lostCall.store(lost);
  XSetIOErrorHandler(onConnectionBroken);
}

}  // namespace veltor
