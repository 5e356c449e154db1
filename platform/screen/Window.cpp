#include "platform/screen/Window.h"

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <strings.h>

#include "platform/screen/Damage.h"
#include "platform/screen/Scaling.h"
#include "platform/screen/X11Connection.h"
#include "platform/screen/VideoDriver.h"
#include "platform/Unwind.h"

namespace veltor {

namespace {

void writePng(const char* path, const std::vector<uint8_t>& indexes) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, Framebuffer::width, Framebuffer::height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(Framebuffer::width * 3);
    for (int y = 0; y < Framebuffer::height; ++y) {
      for (int x = 0; x < Framebuffer::width; ++x) {
        uint32_t rgb = vgaPalette[indexes[static_cast<size_t>(y * Framebuffer::width + x)] & 15];
        row[static_cast<size_t>(x * 3)] = static_cast<png_byte>(rgb >> 16);
        row[static_cast<size_t>(x * 3 + 1)] = static_cast<png_byte>(rgb >> 8);
        row[static_cast<size_t>(x * 3 + 2)] = static_cast<png_byte>(rgb);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

}  // namespace

// What lives on the display thread only: the window, the pictures and the pacing of frames.
struct Window::Display {
  using Clock = std::chrono::steady_clock;

  // Opens the window, as large as the display's usable area allows at a whole scale.
  void open(const std::string& title);
  // At most 60 presents a second: a picture that comes sooner waits for its frame (presentAt).
  bool frameDue(Clock::time_point now);
  // Copies the framebuffer out and paints what changed since the last picture, or all of it.
  void present(Framebuffer& screen, uint64_t generation, Clock::time_point now);
  // The palette in the pixel format of `format`, mapped again only when the format changes.
  const std::array<uint32_t, 16>& colours(const SDL_PixelFormat* format);

  SDL_Window* window = nullptr;
  bool painted = false;  // the window's surface can be painted
  std::vector<uint8_t> shown =
      std::vector<uint8_t>(Framebuffer::width * Framebuffer::height);  // the picture in the window
  std::vector<uint8_t> latest =
      std::vector<uint8_t>(Framebuffer::width * Framebuffer::height);  // the framebuffer, copied out
  bool everShown = false;
  uint64_t shownGeneration = 0;  // the framebuffer's generation in `shown`
  bool stale = true;             // the window does not hold the framebuffer's latest picture
  bool redraw = true;            // the window needs its picture drawn again (expose, resize)
  Clock::time_point lastPresent = Clock::now() - std::chrono::seconds(1);
  // The thread sleeps until a window event or a new picture (PictureNotice, through wakeForPicture);
  // a timer runs only while a picture waits for its frame.
  std::optional<Clock::time_point> presentAt;
  SDL_Event event{};                                // the first event that ended the wait
  uint32_t mappedFormat = SDL_PIXELFORMAT_UNKNOWN;  // the pixel format `mapped` is in
  std::array<uint32_t, 16> mapped{};                // vgaPalette in that format
};

namespace {

// Paints `rect` of the screen `pixels` into the window's 32-bit `surface` at the viewport's whole
// scale, clipped to the surface.
void paint(SDL_Surface* surface, const ScreenRect& viewport, const uint8_t* pixels, const ScreenRect& rect,
           const std::array<uint32_t, 16>& colours) {
  const int scale = viewport.width / Framebuffer::width;
  std::vector<uint32_t> line(static_cast<size_t>(rect.width * scale));
  const int outX = viewport.x + rect.x * scale;
  const int from = std::max(0, -outX);
  const int to = std::min(static_cast<int>(line.size()), surface->w - outX);
  if (to <= from) return;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const uint8_t* in = pixels + static_cast<size_t>(y * Framebuffer::width + rect.x);
    for (int x = 0; x < rect.width; ++x) std::fill_n(line.begin() + x * scale, scale, colours[in[x] & 15]);
    for (int k = 0; k < scale; ++k) {
      const int outY = viewport.y + y * scale + k;
      if (outY < 0 || outY >= surface->h) continue;
      auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                              static_cast<ptrdiff_t>(outY) * surface->pitch);
      std::memcpy(out + outX + from, line.data() + from, static_cast<size_t>(to - from) * sizeof(uint32_t));
    }
  }
}

}  // namespace

Window::Window(const WakePipe& wake, WindowSetup setup) : wake_(wake), setup_(std::move(setup)) {
  std::string failure;
  thread_ = std::thread([this, &failure] { run(failure); });
  {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return started_; });
  }
  if (!failure.empty()) {
    thread_.join();
    throw FatalError(failure, exitStatus::hostError);
  }
}

Window::~Window() { close(); }

void Window::show(Framebuffer& screen) {
  screen.notice.setWake([this] { wakeForPicture(); });
  std::lock_guard guard(lock_);
  screen_ = &screen;
  changed_.notify_all();
}

void Window::wakeForPicture() {
  if (lost_.load()) return;  // SDL is not touched again
  std::lock_guard guard(lock_);
  if (waitable_) {
    // SDL wakes a thread that waits for events when one is pushed.
    if (!sdlClosing_) {
      SDL_Event wakeUp{};
      wakeUp.type = SDL_USEREVENT;
      SDL_PushEvent(&wakeUp);
    }
  } else {
    pictureTold_ = true;
    changed_.notify_all();
  }
}

void Window::pictureSettles() {
  Framebuffer* screen = nullptr;
  {
    std::lock_guard guard(lock_);
    screen = screen_;
  }
  if (screen != nullptr) screen->notice.settle();
}

void Window::displayLost(void* window) {
  Window& self = *static_cast<Window*>(window);
  self.lost_.store(true);
  if (KeyEvents* keys = self.keys_.load()) keys->requestTerminate();
  self.wake_.notify();
}

void Window::close() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard guard(lock_);
    if (screen_ != nullptr) screen_->notice.setWake({});
  }
  if (lost_.load()) {
    // The display thread stays parked where the connection broke; SDL is not touched again.
    thread_.detach();
    return;
  }
  {
    // Under the lock, so that SDL is not being shut down while the wake-up event goes in.
    std::lock_guard guard(lock_);
    stop_.store(true);
    if (!sdlClosing_) {
      SDL_Event wakeUp{};
      wakeUp.type = SDL_USEREVENT;
      SDL_PushEvent(&wakeUp);
    }
    changed_.notify_all();
  }
  thread_.join();
}

bool Window::waitForShow() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [this] { return screen_ != nullptr || stop_.load(); });
  return !stop_.load();
}

void Window::run(std::string& failure) {
  // SIGINT, SIGTERM and SIGHUP stay the logger's own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The picture changes in a few places once a set and is scaled by a whole factor: the window's own
  // pixels, painted where they changed, do it. Without a GPU an OpenGL surface is a software
  // rasterizer with a thread per core, some 90 MB and 20 ms a frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  std::vector<std::string> drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) drivers.emplace_back(SDL_GetVideoDriver(i));
  const auto environment = [](const char* name) { return std::getenv(name); };
  const std::string chosen = chooseVideoDrivers(environment, drivers);
  if (!chosen.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, chosen.c_str());
  bool ready = SDL_Init(SDL_INIT_VIDEO) == 0;
  if (!ready) {
    failure = noDisplayMessage(environment, SDL_GetError());
  } else {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    std::string name = driver ? driver : "";
    // Without a display SDL falls back to drawing off screen: nobody would see the chart.
    if (name == "offscreen" && (requested == nullptr || strcasecmp(requested, "offscreen") != 0)) {
      failure = noDisplayMessage(environment, "");
      SDL_Quit();
      ready = false;
    }
    waitable_ = name == "x11" || name == "wayland";
    if (ready && name == "x11") catchLostX11Connection(&Window::displayLost, this);
  }
  {
    std::lock_guard guard(lock_);
    started_ = true;
    changed_.notify_all();
  }
  if (!ready) return;

  Display display;
  if (waitForShow()) presentLoop(display);
  if (!setup_.screenDump.empty() && display.everShown) {
    // The picture as it stands: the last one drawn may not have had its frame yet.
    {
      std::lock_guard guard(screen_->lock);
      std::memcpy(display.shown.data(), screen_->pixels.data(), display.shown.size());
    }
    writePng(setup_.screenDump.c_str(), display.shown);
  }
  {
    std::lock_guard guard(lock_);
    sdlClosing_ = true;
  }
  // The window closes only as the program ends. A display server closes it when the connection
  // goes with the process, and taking the window and SDL down first costs round trips to the
  // server, some 7 ms between F1 and the end; without a server SDL is taken down properly.
  if (waitable_) return;
  if (display.window) SDL_DestroyWindow(display.window);
  SDL_Quit();
}

void Window::Display::open(const std::string& title) {
  SDL_Rect usable{0, 0, Framebuffer::width, Framebuffer::height};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, Framebuffer::width, Framebuffer::height};
  int scale = fittingScale(Framebuffer::width, Framebuffer::height, usable.w, usable.h);
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Framebuffer::width * scale,
                            Framebuffer::height * scale, SDL_WINDOW_RESIZABLE);
  if (window != nullptr) {
    SDL_SetWindowMinimumSize(window, Framebuffer::width, Framebuffer::height);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    painted = surface != nullptr && surface->format->BytesPerPixel == 4;
    if (surface != nullptr && !painted) SDL_SetError("the window's pixels are not 32-bit");
  }
  if (!painted) {
    // The run goes on without a picture; the terminal's keys still work.
    std::string message = std::string("veltor: cannot open the chart window: ") + SDL_GetError() + "\n";
    [[maybe_unused]] size_t n = std::fwrite(message.data(), 1, message.size(), stderr);
  }
}

bool Window::Display::frameDue(Clock::time_point now) {
  if (now - lastPresent < PictureNotice::frame) {
    presentAt = lastPresent + PictureNotice::frame;
    return false;
  }
  presentAt.reset();
  return true;
}

const std::array<uint32_t, 16>& Window::Display::colours(const SDL_PixelFormat* format) {
  if (format->format != mappedFormat) {
    for (size_t i = 0; i < mapped.size(); ++i) {
      mapped[i] = SDL_MapRGB(format, static_cast<uint8_t>(vgaPalette[i] >> 16),
                             static_cast<uint8_t>(vgaPalette[i] >> 8), static_cast<uint8_t>(vgaPalette[i]));
    }
    mappedFormat = format->format;
  }
  return mapped;
}

void Window::Display::present(Framebuffer& screen, uint64_t generation, Clock::time_point now) {
  {
    std::lock_guard guard(screen.lock);
    std::memcpy(latest.data(), screen.pixels.data(), latest.size());
  }
  shownGeneration = generation;
  stale = false;
  SDL_Surface* surface = SDL_GetWindowSurface(window);  // a new one after a resize
  if (surface == nullptr) return;
  const ScreenRect viewport = scaledViewport(Framebuffer::width, Framebuffer::height, surface->w, surface->h);
  const int factor = viewport.width / Framebuffer::width;
  const std::array<uint32_t, 16>& palette = colours(surface->format);
  // A set changes a few characters and points: only their rectangles are painted and sent.
  std::vector<ScreenRect> rects;
  const bool whole = redraw || !everShown;
  if (whole) {
    SDL_FillRect(surface, nullptr, palette[0]);  // colour 0 is black, around the picture too
    rects.push_back({0, 0, Framebuffer::width, Framebuffer::height});
  } else {
    rects = changedRects(shown.data(), latest.data());
  }
  shown.swap(latest);
  everShown = true;
  redraw = false;
  if (rects.empty()) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  std::vector<SDL_Rect> sent;
  for (const ScreenRect& r : rects) {
    paint(surface, viewport, shown.data(), r, palette);
    SDL_Rect target{viewport.x + r.x * factor, viewport.y + r.y * factor, r.width * factor, r.height * factor};
    SDL_Rect bounds{0, 0, surface->w, surface->h};
    SDL_Rect clipped;
    if (SDL_IntersectRect(&target, &bounds, &clipped)) sent.push_back(clipped);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole) {
    SDL_UpdateWindowSurface(window);
  } else if (!sent.empty()) {
    SDL_UpdateWindowSurfaceRects(window, sent.data(), static_cast<int>(sent.size()));
  }
  lastPresent = now;
}

bool Window::waitForWork(Display& d) {
  int timeout = -1;
  if (d.presentAt) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*d.presentAt - Display::Clock::now()).count();
    timeout = static_cast<int>(std::max<decltype(left)>(left, 0));
  }
  if (waitable_) return SDL_WaitEventTimeout(&d.event, timeout) != 0;
  {
    std::unique_lock guard(lock_);
    auto woken = [this] { return pictureTold_ || stop_.load(); };
    if (timeout < 0) {
      changed_.wait(guard, woken);
    } else {
      changed_.wait_for(guard, std::chrono::milliseconds(timeout), woken);
    }
    pictureTold_ = false;
  }
  return SDL_PollEvent(&d.event) != 0;
}

void Window::dispatchEvents(Display& d, bool got) {
  for (SDL_Event& event = d.event; got; got = SDL_PollEvent(&event) != 0) {
    KeyEvents* keys = keys_.load();
    switch (event.type) {
      case SDL_KEYDOWN:
        // A held key repeats; only the first keydown is a press.
        if (event.key.repeat == 0 && keys != nullptr) {
          SDL_Keycode sym = event.key.keysym.sym;
          if (sym == SDLK_F1) keys->press(FunctionKey::F1);
          if (sym == SDLK_F2) keys->press(FunctionKey::F2);
          if (sym == SDLK_F1 || sym == SDLK_F2) wake_.notify();
        }
        break;
      case SDL_QUIT:
        if (keys != nullptr) keys->requestTerminate();
        wake_.notify();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (keys != nullptr) keys->requestTerminate();
          wake_.notify();
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                   event.window.event == SDL_WINDOWEVENT_RESTORED) {
          d.redraw = true;
        }
        break;
      default: break;
    }
  }
}

void Window::presentLoop(Display& d) {
  Framebuffer& screen = *screen_;  // set once before the loop starts
  d.open(setup_.title);
  while (!stop_.load()) {
    dispatchEvents(d, waitForWork(d));
    if (!d.painted) continue;
    const uint64_t generation = screen.generation.load(std::memory_order_acquire);
    if (generation != d.shownGeneration || !d.everShown) d.stale = true;
    if (!d.stale && !d.redraw) continue;
    const Display::Clock::time_point now = Display::Clock::now();
    if (d.frameDue(now)) d.present(screen, generation, now);
  }
}

}  // namespace veltor
