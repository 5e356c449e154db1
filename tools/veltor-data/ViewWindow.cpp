/*
 * Shows the view in an SDL window and turns mouse and keyboard input into changes of the caller's
 * ViewState. Drawing has two layers: redraw makes the plot anew from the state and the pyramid
 * into plot_, and present copies it into frame_, adds the cursor and puts the result onto the
 * window. Events therefore report either changed, which needs a redraw, or moved, which needs
 * present alone. The mouse is mapped to time through the picture last drawn, so run draws once
 * before it waits for input. A followed file is looked at in the same loop.
 */
#include "tools/veltor-data/ViewWindow.h"

#include <SDL.h>
#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/screen/VideoDriver.h"
#include "tools/veltor-data/DataTool.h"
#include "tools/veltor-data/OutputFile.h"
#include "tools/veltor-data/PyramidBuild.h"
#include "tools/veltor-data/ViewPicture.h"

namespace veltor::data {

namespace {

constexpr int smallestWindow = 320;

// Quits the video subsystem only if its start succeeded, since SDL counts starts and stops; it
// must outlive the window made under it.
struct SdlVideo {
  SdlVideo() : ok(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
  ~SdlVideo() {
    if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool ok;
};

using Surface = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;

// The first name STEM-view-N.png not yet in the current folder.
std::string freePictureName(const std::string& stem) {
  for (int n = 1;; ++n) {
    std::string name = stem + "-view-" + std::to_string(n) + ".png";
    // lstat does not follow links, so a symbolic link whose target is gone still counts as a name
    // in use.
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) return name;
  }
}

class Viewer {
 public:
  Viewer(const ViewSource& source, ViewState& state, SDL_Window* window, std::FILE* out, std::FILE* err)
      : source_(source), state_(state), window_(window), out_(out), err_(err) {}

  void run() {
    redraw();
    for (;;) {
      SDL_Event event;
      bool changed = false, moved = false;
      // Without a followed file the wait is -1, for ever; with one it ends after followPeriodMs so
      // that new records show without input.
      if (!SDL_WaitEventTimeout(&event, source_.follow ? followPeriodMs : -1)) {
        // Nothing came: time to look at a followed file again.
        if (source_.follow) changed = follow();
        if (changed) redraw();
        continue;
      }
      // Steady input, such as a moving pointer, would keep the wait from timing out, so the time
      // since the last look is checked here too.
      if (source_.follow && SDL_GetTicks64() - lookedAt_ >= followPeriodMs) changed = follow();
      do {
        if (event.type == SDL_QUIT) return;
        if (event.type == SDL_KEYDOWN && (event.key.keysym.sym == SDLK_q || event.key.keysym.sym == SDLK_ESCAPE))
          return;
        handle(event, changed, moved);
      } while (SDL_PollEvent(&event));
      if (changed)
        redraw();
      else if (moved)
        present();
    }
  }

 private:
  // A look at the followed file; true when the view changed.
  bool follow() {
    lookedAt_ = SDL_GetTicks64();
    return followView(source_, state_);
  }

  double anchorAt(int x) const {
    const PlotArea& a = picture_.plot.area;
    return (x - a.left) / (a.right - a.left);
  }
  int pointerX() const {
    int x = 0;
    SDL_GetMouseState(&x, nullptr);
    return x;
  }
  double pointerAnchor() const { return anchorOf(pointerX()); }
  // A point left or right of the plot counts as the middle rather than the nearest edge, so a zoom
  // from the margin holds the centre still.
  double anchorOf(int x) const {
    const double a = anchorAt(x);
    return a >= 0 && a <= 1 ? a : 0.5;
  }

  void handle(const SDL_Event& event, bool& changed, bool& moved) {
    switch (event.type) {
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED)
          changed = true;
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
          cursorX_ = -1;
          moved = true;
        }
        break;
      case SDL_MOUSEWHEEL:
        // The notches multiply the span: y of 2 gives 0.8 * 0.8 = 0.64 of it, and -1 gives 1 / 0.8
        // = 1.25 times it.
        if (event.wheel.y != 0) {
          // Where the pointer was at the notch: it may have moved on before the notch is handled.
          state_.zoom(std::pow(wheelZoom, event.wheel.y), anchorOf(event.wheel.mouseX));
          changed = true;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) dragX_ = event.button.x;
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) dragX_.reset();
        break;
      case SDL_MOUSEMOTION:
        cursorX_ = event.motion.x;
        moved = true;
        // The button state in the event is checked as well, so motion does not pan if the release
        // never reached the window.
        if (dragX_ && (event.motion.state & SDL_BUTTON_LMASK)) {
          const PlotArea& a = picture_.plot.area;
          // Negative because the plot follows the hand: a drag to the right brings in earlier
          // time. dragX_ then moves on, so the next event adds only its own distance.
          state_.pan(-(event.motion.x - *dragX_) / (a.right - a.left));
          dragX_ = event.motion.x;
          changed = true;
        }
        break;
      case SDL_KEYDOWN: changed = key(event.key.keysym); break;
      default: break;
    }
  }

  bool key(const SDL_Keysym& k) {
    const bool shift = (k.mod & KMOD_SHIFT) != 0;
    switch (k.sym) {
      case SDLK_PLUS:
      case SDLK_KP_PLUS:
      case SDLK_EQUALS: state_.zoom(wheelZoom, pointerAnchor()); return true;
      case SDLK_MINUS:
      case SDLK_KP_MINUS: state_.zoom(1 / wheelZoom, pointerAnchor()); return true;
      case SDLK_LEFT: state_.pan(-arrowPan); return true;
      case SDLK_RIGHT: state_.pan(arrowPan); return true;
      case SDLK_PAGEUP: state_.pan(-pagePan); return true;
      case SDLK_PAGEDOWN: state_.pan(pagePan); return true;
      case SDLK_0:
      case SDLK_KP_0:
      case SDLK_HOME: state_.showWhole(); return true;
      case SDLK_1:
      case SDLK_2:
      case SDLK_3:
      case SDLK_4: state_.toggle(static_cast<int>(k.sym - SDLK_0)); return true;
      case SDLK_y:
        // SDL gives SDLK_y with or without shift, so the modifier tells y from Y.
        if (shift) {
          state_.unfit();
        } else if (const auto range = shownRange(picture_.columns)) {
          // The range comes from the columns last drawn and stays fixed through later zooms and
          // pans until y or Y is pressed again.
          state_.fit(range->first, range->second);
        }
        return true;
      case SDLK_s: save(); return false;
      default: return false;
    }
  }

  // Writes the plot last drawn, without the cursor, which is drawn only into frame_. A FileError
  // is reported on err_ and the view goes on.
  void save() {
    const std::string name = freePictureName(source_.stem);
    try {
      OutputFile output(name, out_, source_.input);
      writePlot(picture_.plot, PictureFormat::png, output);
      std::fprintf(out_, "veltor-data view: the view is saved in %s\n", output.shownName().c_str());
      std::fflush(out_);
    } catch (const FileError& e) {
      std::fprintf(err_, "veltor-data view: %s\n", e.what());
    }
  }

  void redraw() {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    // Should the window be 200 wide, the plot is still drawn 320 wide and the blit in present cuts
    // off the rest.
    width = std::max(width, smallestWindow);
    height = std::max(height, smallestWindow);
    picture_ =
        viewPicture(state_, source_.pyramid, source_.descriptor(), width, height, source_.input.title(), source_.clock);
    plot_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cairo_t* cr = cairo_create(plot_.get());
    drawPlot(cr, picture_.plot);
    cairo_destroy(cr);
    cairo_surface_flush(plot_.get());
    present();
  }

  // The plot's picture, and the cursor over it, onto the window.
  void present() {
    // Fetched at each call because SDL discards the window's surface when the window is resized.
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target || !plot_) return;
    const int width = cairo_image_surface_get_width(plot_.get());
    const int height = cairo_image_surface_get_height(plot_.get());
    frame_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cairo_t* cr = cairo_create(frame_.get());
    cairo_set_source_surface(cr, plot_.get(), 0, 0);
    cairo_paint(cr);
    std::string readout;
    const PlotArea& a = picture_.plot.area;
    if (cursorX_ >= a.left && cursorX_ < a.right) {
      drawCursor(cr, picture_, cursorX_);
      readout = cursorReadout(picture_, static_cast<size_t>(cursorX_ - a.left));
    }
    cairo_destroy(cr);
    cairo_surface_flush(frame_.get());
    // This surface borrows frame_'s pixels, so it is freed before frame_ is replaced. Cairo's
    // RGB24 and SDL's RGB888 both keep a pixel in 32 bits with red, green and blue in the same
    // places, so the data can be used as it is.
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(frame_.get()), width, height, 32,
                                           cairo_image_surface_get_stride(frame_.get()), SDL_PIXELFORMAT_RGB888);
    if (picture) {
      SDL_BlitSurface(picture, nullptr, target, nullptr);
      SDL_FreeSurface(picture);
    }
    SDL_UpdateWindowSurface(window_);
    // The readout in the title too, where a reader of the screen finds it as text.
    const std::string title =
        "veltor-data view: " + source_.input.title() + (readout.empty() ? std::string() : "  |  " + readout);
    if (title != shownTitle_) {
      SDL_SetWindowTitle(window_, title.c_str());
      shownTitle_ = title;
    }
  }

  const ViewSource& source_;
  ViewState& state_;
  SDL_Window* window_;
  std::FILE* out_;
  std::FILE* err_;
  ViewPicture picture_;
  Surface plot_{nullptr, cairo_surface_destroy};   // the plot's picture of the view
  Surface frame_{nullptr, cairo_surface_destroy};  // with the cursor over it
  int cursorX_ = -1;                               // the pointer's column in the window; -1 outside
  std::optional<int> dragX_;                       // where a drag with the left button stands
  std::string shownTitle_;
  uint64_t lookedAt_ = 0;  // SDL's ticks at the last look at a followed file
};

}  // namespace

bool runViewWindow(const ViewSource& source, ViewState& state, int width, int height, std::FILE* out, std::FILE* err) {
  // As the logger chooses: Wayland only where a compositor can be reached (libwayland's complaint
  // spared), and SDL's fall-back of drawing off screen is no window anybody would see.
  std::vector<std::string> drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) drivers.emplace_back(SDL_GetVideoDriver(i));
  const auto environment = [](const char* name) { return std::getenv(name); };
  // The hint has to be set before SdlVideo starts the subsystem, which is when SDL picks its
  // driver.
  if (const std::string chosen = chooseVideoDrivers(environment, drivers); !chosen.empty())
    SDL_SetHint(SDL_HINT_VIDEODRIVER, chosen.c_str());
  SdlVideo video;
  if (!video.ok) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // Drawing off screen is accepted when the environment asks for it by name.
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && strcasecmp(driver, "offscreen") == 0 &&
      (requested == nullptr || strcasecmp(requested, "offscreen") != 0))
    return false;
  std::unique_ptr<SDL_Window, void (*)(SDL_Window*)> window(
      SDL_CreateWindow(("veltor-data view: " + source.input.title()).c_str(), SDL_WINDOWPOS_UNDEFINED,
                       SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_RESIZABLE),
      SDL_DestroyWindow);
  if (!window) throw FileError(std::string("no window can be opened: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window.get(), smallestWindow, smallestWindow);
  Viewer(source, state, window.get(), out, err).run();
  return true;
}

}  // namespace veltor::data
