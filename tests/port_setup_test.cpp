// What the set-up check reads of the machine: loaded and built-in kernel modules from a fake
// /proc and /sys, and the owner, group, mode and access of real files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/port/PortSetup.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

namespace fs = std::filesystem;

class PortSetupTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "proc");
    fs::create_directories(root / "sys");
  }
  void file(const fs::path& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << text;
  }
  PortPaths paths() const {
    PortPaths p;
    p.proc = (root / "proc").string();
    p.sys = (root / "sys").string();
    return p;
  }
  testing::TempDir temp_;
  const fs::path root = temp_.path;
};

TEST_F(PortSetupTree, AModuleIsLoadedListedBuiltInOrAsADriverOfItsDevice) {
  file("proc/modules",
       "parport_pc 49152 0 - Live 0x0000000000000000\n"
       "lp 20480 0 - Live 0x0000000000000000\n");
  fs::create_directories(root / "sys/module/parport");  // built in: no line in /proc/modules
  file("proc/devices", "Character devices:\n  1 mem\n 99 ppdev\n\nBlock devices:\n  7 loop\n");
  struct Case {
    const char* name;
    bool loaded;
  } cases[] = {
      {"parport_pc", true},
      {"lp", true},
      {"parport", true},
      {"ppdev", true},
      // A word of another line, or a part of a name, is not the module.
      {"parport_p", false},
      {"Live", false},
      {"usblp", false},
      {"49152", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kernelModuleLoaded(paths(), c.name), c.loaded) << c.name;
}

TEST_F(PortSetupTree, NothingListedIsNothingLoaded) {
  for (const char* name : {"parport", "parport_pc", "ppdev"}) EXPECT_FALSE(kernelModuleLoaded(paths(), name)) << name;
}

TEST(PortSetup, ADeviceFileAsThisProcessSeesIt) {
  const DeviceFile null = inspectDeviceFile("/dev/null");
  EXPECT_EQ(null.error, 0);
  EXPECT_TRUE(null.characterDevice);
  EXPECT_EQ(null.mode, "crw-rw-rw-");
  EXPECT_EQ(null.accessError, 0);

  const fs::path plain = fs::temp_directory_path() / ("veltor_port_setup_" + std::to_string(::getpid()));
  std::ofstream(plain) << "x";
  fs::permissions(plain, fs::perms::owner_read | fs::perms::group_read);
  const DeviceFile file = inspectDeviceFile(plain.string());
  EXPECT_EQ(file.error, 0);
  EXPECT_FALSE(file.characterDevice);
  EXPECT_EQ(file.mode, "-r--r-----");
  EXPECT_EQ(file.owner, file.user);  // this process made it
  EXPECT_TRUE(file.inGroup);
  // Not writable by its owner; root may write it all the same.
  EXPECT_EQ(file.accessError, ::geteuid() == 0 ? 0 : EACCES);
  fs::remove(plain);

  EXPECT_EQ(inspectDeviceFile("/nonexistent/parport0").error, ENOENT);
}

}  // namespace
}  // namespace veltor
