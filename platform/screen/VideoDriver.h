#pragma once
// Which of SDL's video drivers to try. SDL tries Wayland after X11; on a machine without a
// Wayland compositor that attempt only prints libwayland's complaint about XDG_RUNTIME_DIR
// before the logger's own "no display". So Wayland is left out unless its socket is there.
#include <functional>
#include <string>
#include <vector>

namespace veltor {

// `environment` looks a variable up (nullptr when unset); `drivers` are SDL's, in its order.
// Returns the list for SDL_HINT_VIDEODRIVER, or "" to leave SDL's own choice: when the user set
// SDL_VIDEODRIVER, or when a Wayland compositor can be reached.
std::string chooseVideoDrivers(const std::function<const char*(const char*)>& environment,
                               const std::vector<std::string>& drivers);

// The logger's word when no window can be opened: what failed (`sdlFailure`, SDL's own error,
// or empty when SDL fell back to drawing off screen) and the ways that work.
std::string noDisplayMessage(const std::function<const char*(const char*)>& environment, const std::string& sdlFailure);

}  // namespace veltor
