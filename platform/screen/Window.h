#pragma once
// The chart window. SDL belongs to one display thread: it opens the window, copies the
// framebuffer out under its lock when the generation moved (at most 60 times a second), and
// turns window events into key presses and terminate requests. The logger's thread never waits
// for it.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen/Framebuffer.h"
#include "platform/KeyEvents.h"
#include "platform/WakePipe.h"

namespace veltor {

struct WindowSetup {
  std::string title = "VELTOR data logger";
  // When not empty, the file that receives the picture as a PNG when the window closes, if the
  // window ever showed one (the simulator offers it, for comparing screenshots).
  std::string screenDump;
};

class Window {
 public:
  // Starts SDL's video on the display thread; throws FatalError (status 2) when there is no
  // display. `wake` is notified after every key press and terminate request.
  Window(const WakePipe& wake, WindowSetup setup);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void connectKeys(KeyEvents& keys) { keys_.store(&keys); }
  // Opens the window on `screen`; `screen` must outlive close(). Its changes wake the display
  // thread through the screen's PictureNotice, called on the thread that draws.
  void show(Framebuffer& screen);
  // The drawing thread is about to sleep: the display thread hears of what it drew.
  void pictureSettles();
  // Closes the window and SDL; may be called twice.
  void close();
  // The connection to the display broke: a terminate request went to the keys, and close() leaves
  // SDL alone.
  bool lost() const { return lost_.load(); }

 private:
  struct Display;  // what lives on the display thread only

  static void displayLost(void* window);

  void run(std::string& failure);
  // The display thread's work: wait, take the window's events, present at the frame's pace.
  void presentLoop(Display& display);
  // Until a window event, a new picture or the frame a waiting picture is due at; true when an
  // event is in `display.event`.
  bool waitForWork(Display& display);
  // That event and every other one queued: key presses, terminate requests, a picture to redraw.
  void dispatchEvents(Display& display, bool got);
  bool waitForShow();
  void wakeForPicture();

  const WakePipe& wake_;
  const WindowSetup setup_;
  std::atomic<KeyEvents*> keys_{nullptr};
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable changed_;
  Framebuffer* screen_ = nullptr;  // under lock_
  bool started_ = false;           // under lock_: the init result is known
  bool sdlClosing_ = false;        // under lock_: SDL takes no more events
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};  // the connection to the display broke
  bool waitable_ = false;          // the video driver can sleep in SDL_WaitEventTimeout
  bool pictureTold_ = false;       // under lock_: a new picture, for a driver that cannot wait
};

}  // namespace veltor
