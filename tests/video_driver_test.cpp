// The choice of SDL's video drivers: Wayland is left out only where no compositor can be
// reached, and a driver the user asked for is never overridden. Real sockets in a scratch
// directory stand for a compositor's.
#include "platform/screen/VideoDriver.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/TempDir.h"

namespace veltor {
namespace {

// Each test gets its own scratch directory holding two bound sockets and one plain file, so an
// existing name can be told from a real socket.
class VideoDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    listen("wayland-0");
    listen("wayland-7");
    std::ofstream(dir_ + "/not-a-socket") << "x";
  }
  void TearDown() override {
    for (int fd : sockets_) close(fd);
  }
  // Binding creates the socket file at the path. A failed ASSERT returns from this helper only, so
  // SetUp carries on with its next line.
  void listen(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir_ + "/" + name;
    // The address starts zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sockets_.push_back(fd);
  }

  testing::TempDir temp_;
  // Initialised from temp_, so it must stay declared after it.
  const std::string dir_ = temp_.path.string();
  std::vector<int> sockets_;
};

TEST_F(VideoDriver, LeavesWaylandOutOnlyWhereNoCompositorListens) {
  const std::vector<std::string> drivers = {"x11", "wayland", "KMSDRM", "offscreen", "dummy"};
  const std::string withoutWayland = "x11,KMSDRM,offscreen,dummy";
  const std::string empty = dir_ + "/empty";
  std::filesystem::create_directory(empty);
  struct Case {
    std::map<std::string, std::string> environment;
    std::string chosen;
  };
  // An unset or empty WAYLAND_DISPLAY is expected to mean wayland-0. A relative name is sought in
  // XDG_RUNTIME_DIR: wayland-7 is there, wayland-3 is not. An absolute path works even when that
  // directory is empty. An empty SDL_VIDEODRIVER counts as no request.
  const Case cases[] = {
      {{}, withoutWayland},
      {{{"XDG_RUNTIME_DIR", empty}}, withoutWayland},
      {{{"XDG_RUNTIME_DIR", dir_}}, ""},
      {{{"XDG_RUNTIME_DIR", dir_}, {"WAYLAND_DISPLAY", ""}}, ""},
      {{{"XDG_RUNTIME_DIR", dir_}, {"WAYLAND_DISPLAY", "wayland-7"}}, ""},
      {{{"XDG_RUNTIME_DIR", dir_}, {"WAYLAND_DISPLAY", "wayland-3"}}, withoutWayland},
      {{{"XDG_RUNTIME_DIR", dir_}, {"WAYLAND_DISPLAY", "not-a-socket"}}, withoutWayland},
      {{{"XDG_RUNTIME_DIR", empty}, {"WAYLAND_DISPLAY", dir_ + "/wayland-7"}}, ""},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, withoutWayland},
      {{{"WAYLAND_SOCKET", "5"}}, ""},
      // What the user asked for stands, whatever it is.
      {{{"SDL_VIDEODRIVER", "wayland"}}, ""},
      {{{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", dir_}}, ""},
      {{{"SDL_VIDEODRIVER", ""}}, withoutWayland},
  };
  for (const Case& c : cases) {
    // Answers like getenv: nullptr for an unset name, but "" for one set empty, which the cases
    // tell apart. The pointer stays valid as long as the case's map does.
    auto lookup = [&](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(chooseVideoDrivers(lookup, drivers), c.chosen) << ::testing::PrintToString(c.environment);
  }
}

}  // namespace
}  // namespace veltor
