/*
 * Decides which video drivers SDL should try and words the message for when no window opens.
 * Variables are looked up through the caller's function, so the one direct look at the system is a
 * stat of the Wayland socket.
 */
#include "platform/screen/VideoDriver.h"

#include <sys/stat.h>

#include <strings.h>

namespace veltor {

namespace {

// Shows that a socket file exists, not that a compositor answers on it.
bool isSocket(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISSOCK(s.st_mode);
}

// Where libwayland would connect: WAYLAND_SOCKET (a descriptor handed over), else WAYLAND_DISPLAY
// (default wayland-0), relative to XDG_RUNTIME_DIR unless it is a path.
bool waylandReachable(const std::function<const char*(const char*)>& environment) {
  const char* handedOver = environment("WAYLAND_SOCKET");
  // A descriptor has no path to look at, so a non-empty value is enough.
  if (handedOver != nullptr && *handedOver != '\0') return true;
  const char* display = environment("WAYLAND_DISPLAY");
  const std::string name = display != nullptr && *display != '\0' ? display : "wayland-0";
  // The default name keeps this string from being empty, which front() needs.
  if (name.front() == '/') return isSocket(name);
  const char* runtime = environment("XDG_RUNTIME_DIR");
  return runtime != nullptr && *runtime != '\0' && isSocket(std::string(runtime) + "/" + name);
}

}  // namespace

std::string chooseVideoDrivers(const std::function<const char*(const char*)>& environment,
                               const std::vector<std::string>& drivers) {
  const char* requested = environment("SDL_VIDEODRIVER");
  if (requested != nullptr && *requested != '\0') return "";
  if (waylandReachable(environment)) return "";
  std::string list;
  for (const std::string& driver : drivers) {
    // The order of the rest is kept: x11, wayland, dummy gives "x11,dummy".
    if (strcasecmp(driver.c_str(), "wayland") == 0) continue;
    list += (list.empty() ? "" : ",") + driver;
  }
  return list;
}

std::string noDisplayMessage(const std::function<const char*(const char*)>& environment,
                             const std::string& sdlFailure) {
  const char* display = environment("DISPLAY");
  const char* wayland = environment("WAYLAND_DISPLAY");
  // SDL's own error goes first. Without one, an empty variable counts as unset, and DISPLAY is
  // named ahead of WAYLAND_DISPLAY when both are set.
  std::string why;
  if (!sdlFailure.empty())
    why = sdlFailure;
  else if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0'))
    why = "DISPLAY is not set";
  else
    why = std::string("nothing answers at ") +
          (display && *display ? std::string("DISPLAY=") + display : std::string("WAYLAND_DISPLAY=") + wayland);
  return "no display: the chart's window cannot be opened (" + why +
         "); run it in a desktop, over ssh -X, under xvfb-run, or with no window: --no-window (or "
         "SDL_VIDEODRIVER=dummy)";
}

}  // namespace veltor
