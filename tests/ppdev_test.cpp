// The hardware port: which /dev/parportN serves a port address, read from a fake /proc tree, and
// what the program says when no port can be had.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/port/DirectPort.h"
#include "platform/port/HardwarePort.h"
#include "platform/port/PortBackend.h"
#include "platform/port/PortLock.h"
#include "platform/port/PpdevPort.h"
#include "platform/Unwind.h"
#include "support/TempDir.h"

namespace veltor {
namespace {

namespace fs = std::filesystem;

// A scratch /proc and /dev for one test.
class HardwarePortTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "proc");
    fs::create_directories(root / "dev");
  }

  // Makes missing parent directories and replaces an earlier file of that name, so the cases of
  // one test can reuse a path.
  void file(const fs::path& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << text;
  }
  // parportN with this base-addr text, as the kernel writes it: base, tab, extended base.
  void kernelPort(int number, const std::string& baseAddr) {
    file("proc/sys/dev/parport/parport" + std::to_string(number) + "/base-addr", baseAddr);
  }
  PortPaths paths() const {
    // The false turns direct port I/O off, which keeps the tests away from the machine's own port.
    // SetUp does not create the lock, sys and modules places named below; a test that needs one
    // makes it.
    PortPaths p{(root / "proc").string(), (root / "dev").string(), false};
    p.lock = (root / "lock").string();
    p.sys = (root / "sys").string();
    p.modules = (root / "modules").string();
    return p;
  }
  std::string dev() const { return (root / "dev").string(); }

  // The message of the FatalError that the first access throws.
  std::string firstAccessFailure(bool write = true) {
    // Made outside the try, because making the port has to succeed and the failure belongs to the
    // first access. If that access passes, the text "no failure" comes back and matches none of
    // the expected messages.
    auto port = makeHardwarePort(paths());
    try {
      if (write)
        port->portWrite(0x378, 0x13);
      else
        port->portRead(0x379);
    } catch (const FatalError& e) {
      EXPECT_EQ(e.status, exitStatus::hostError);
      // Every later access fails the same way; none is tried again blind.
      try {
        // A read follows even where the first access was a write, so both kinds have to report the
        // same failure.
        port->portRead(0x379);
        ADD_FAILURE() << "a later access passed";
      } catch (const FatalError& again) {
        EXPECT_STREQ(again.what(), e.what());
      }
      return e.what();
    }
    return "no failure";
  }

  testing::TempDir temp_;
  const fs::path root = temp_.path;
};

TEST_F(HardwarePortTree, ListsTheKernelsPortsWithTheirBases) {
  // The numbers are decimal: 888 is 0x378, 53264 is 0xD010 and 632 is 0x278. The checks look at
  // the first one, the base.
  kernelPort(0, "888\t0\n");
  kernelPort(1, "53264\t53256\n");
  kernelPort(3, "632\t1656\n");  // numbers can have gaps
  kernelPort(4, "bogus\n");      // unreadable entries are left out
  const std::vector<KernelPort> ports = kernelPorts(paths().proc);
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].number, 0);
  EXPECT_EQ(ports[0].base, 0x378);
  EXPECT_EQ(ports[1].number, 1);
  EXPECT_EQ(ports[1].base, 0xD010);
  EXPECT_EQ(ports[2].number, 3);
  EXPECT_EQ(ports[2].base, 0x278);
  // A missing tree yields an empty list, not an error.
  EXPECT_TRUE(kernelPorts((root / "nothing").string()).empty());
}

// An address within the three registers of a listed port goes to that port. Failing that, 0x378
// and 0x278 stand for the first and second port in the kernel's list, but only while no port sits
// at a legacy base. So 0x279 with cards at 0xD010 and 0xD000 is parport1, while 0x378 with ports
// at 0x278 and 0xD010 finds nothing.
TEST(PpdevDevice, MapsEachAddressToItsPort) {
  using Ports = std::vector<KernelPort>;
  struct Case {
    const char* what;
    Ports ports;
    int32_t address;
    std::string device;  // empty: none
    // The base the address belongs to, worked out even when no device serves it: 0x379 gives 0x378
    // and 0x27A gives 0x278. An address past the three registers stands for itself, as 0x37B does.
    int32_t requestedBase;
  };
  const Case cases[] = {
      {"LPT1 on the mainboard", {{0, 0x378}}, 0x378, "/dev/parport0", 0x378},
      {"its status register", {{0, 0x378}}, 0x379, "/dev/parport0", 0x378},
      {"both legacy ports", {{0, 0x278}, {1, 0x378}}, 0x378, "/dev/parport1", 0x378},
      {"both legacy ports, LPT2", {{0, 0x278}, {1, 0x378}}, 0x27A, "/dev/parport0", 0x278},
      {"LPT2 missing", {{0, 0x378}}, 0x278, "", 0x278},
      {"a card off 0x378: LPT1 is the first port", {{0, 0xD010}, {1, 0xD000}}, 0x378, "/dev/parport0", 0x378},
      {"a card off 0x378: LPT2 is the second", {{0, 0xD010}, {1, 0xD000}}, 0x279, "/dev/parport1", 0x278},
      {"the first port the kernel knows, whatever its number", {{2, 0xE800}}, 0x378, "/dev/parport2", 0x378},
      {"one card and LPT2", {{0, 0xD010}}, 0x278, "", 0x278},
      {"a card next to a legacy port is not LPT1", {{0, 0x278}, {1, 0xD010}}, 0x378, "", 0x378},
      {"a card at its own address", {{0, 0x278}, {1, 0xD010}}, 0xD011, "/dev/parport1", 0xD010},
      {"past the three registers", {{0, 0x378}}, 0x37B, "", 0x37B},
      {"no port at all", {}, 0x378, "", 0x378},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PpdevChoice choice = choosePpdevDevice(c.ports, c.address, "/dev");
    EXPECT_EQ(choice.device, c.device);
    // A choice holds either a device with its port or a failure text; these two checks rule out
    // both together and neither.
    EXPECT_EQ(choice.port.has_value(), !c.device.empty());
    EXPECT_EQ(choice.failure.empty(), !c.device.empty());
    EXPECT_EQ(choice.requestedBase, c.requestedBase);
  }
}

// The advice depends on the list: an empty one leads to loading the modules, while a filled one is
// spelled out, with bases in lower-case hex, so that the user can pick a port that exists.
TEST(PpdevDevice, SaysWhichPortsTheKernelKnowsWhenTheAddressHasNone) {
  EXPECT_EQ(choosePpdevDevice({}, 0x378, "/dev").failure,
            "no parallel port at 0x378: the kernel knows none; load the modules parport_pc and ppdev "
            "(sudo modprobe parport_pc ppdev); with no port on this machine, veltor-sim runs the logger on a "
            "simulated board");
  EXPECT_EQ(choosePpdevDevice({{0, 0x378}, {1, 0xd010}}, 0x278, "/dev").failure,
            "no parallel port at 0x278: the kernel knows parport0 at 0x378, parport1 at 0xd010; choose the LPT "
            "port that is there, or enable the port in the BIOS set-up");
}

// The operation decides what an errno means: ENXIO from open says that no port is behind the
// device, but from PPCLAIM it says, like EBUSY, that the port is in use. A pair without advice of
// its own gets the system's error text, as PPWDATA with EIO does.
TEST(PpdevDevice, NamesTheDeviceTheCauseAndTheFix) {
  struct Case {
    const char* operation;
    int error;
    std::string message;
  };
  const Case cases[] = {
      {"open", ENOENT, "/dev/parport0: no such device; load the module ppdev (sudo modprobe ppdev)"},
      {"open", EACCES,
       "/dev/parport0: permission denied; add the user to group lp (sudo usermod -aG lp $USER, then log in again)"},
      {"open", ENXIO,
       "/dev/parport0: no port behind the device; load the module parport_pc (sudo modprobe parport_pc)"},
      {"PPCLAIM", EBUSY,
       "/dev/parport0: the port is in use; unload the printer driver (sudo modprobe -r lp) or end the program that "
       "holds /dev/parport0"},
      {"PPCLAIM", ENXIO,
       "/dev/parport0: the port is in use; unload the printer driver (sudo modprobe -r lp) or end the program that "
       "holds /dev/parport0"},
      {"PPEXCL", ENOTTY,
       "/dev/parport0: PPEXCL failed (Inappropriate ioctl for device): /dev/parport0 is not a parallel port device"},
      {"PPWDATA", EIO, "/dev/parport0: PPWDATA failed: Input/output error"},
  };
  for (const Case& c : cases) EXPECT_EQ(ppdevFailure("/dev/parport0", c.operation, c.error), c.message);
}

// Loading the modules is the fix only where they are there to load and not loaded yet.
TEST_F(HardwarePortTree, StopsAtTheFirstAccessWhenTheKernelKnowsNoPort) {
  // The module lists are looked up under the running kernel's release, so the fake tree has to
  // carry that name.
  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  const std::string release = std::string("modules/") + system.release;
  const std::string sim = "; veltor-sim runs the logger on a simulated board without one";
  struct Case {
    const char* what;
    // Text of modules.dep, modules.builtin and proc/modules; an empty one leaves the file out
    // altogether.
    std::string modulesDep, builtin, loaded, message;
  } cases[] = {
      {"no modules at all", "", "", "",
       "no parallel port on this machine: the kernel lists none and has no module "
       "parport_pc to load" +
           sim},
      {"others to load", "kernel/drivers/char/lp.ko.xz: kernel/drivers/parport/parport.ko.xz\n", "", "",
       "no parallel port on this machine: the kernel lists none and has no module parport_pc to load" + sim},
      {"to load, compressed", "kernel/drivers/parport/parport_pc.ko.xz: kernel/drivers/parport/parport.ko.xz\n", "", "",
       "no parallel port at 0x378: the kernel knows none; load the modules parport_pc and ppdev (sudo modprobe "
       "parport_pc ppdev); with no port on this machine, veltor-sim runs the logger on a simulated board"},
      {"to load, plain", "kernel/drivers/parport/parport_pc.ko:\n", "", "",
       "no parallel port at 0x378: the kernel knows none; load the modules parport_pc and ppdev (sudo modprobe "
       "parport_pc ppdev); with no port on this machine, veltor-sim runs the logger on a simulated board"},
      // Built in, it is there all along: nothing to load.
      {"built in", "", "kernel/drivers/parport/parport_pc.ko\n", "",
       "no parallel port on this machine: the kernel lists none and has no module parport_pc to load" + sim},
      {"loaded, found none", "kernel/drivers/parport/parport_pc.ko.xz:\n", "",
       "parport_pc 49152 0 - Live 0x0000000000000000\n",
       "no parallel port on this machine: parport_pc is loaded and the kernel lists none (a port turned off in "
       "the BIOS set-up is not listed)" +
           sim},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A modules.dep left from the case before would make the built-in module look like one to
    // load.
    fs::remove_all(root / "modules");
    fs::remove_all(root / "proc/modules");
    if (!c.modulesDep.empty()) file(release + "/modules.dep", c.modulesDep);
    if (!c.builtin.empty()) file(release + "/modules.builtin", c.builtin);
    if (!c.loaded.empty()) file("proc/modules", c.loaded);
    EXPECT_EQ(firstAccessFailure(), c.message);
  }
}

TEST_F(HardwarePortTree, StopsAtTheFirstAccessWhenTheDeviceIsMissing) {
  kernelPort(0, "888\t0\n");
  // The false makes the first access a read of 0x379, so a read has to open the device too, and
  // the status register has to lead to the port at 888.
  EXPECT_EQ(firstAccessFailure(false),
            dev() + "/parport0: no such device; load the module ppdev (sudo modprobe ppdev)");
}

TEST_F(HardwarePortTree, StopsAtTheFirstAccessWhenTheDeviceIsNoPort) {
  // A card off 0x378, so LPT1 is parport0; a plain file there opens, but takes no ioctl.
  kernelPort(0, "53264\t0\n");
  // 53248 is 0xD000. Neither base is a legacy one, so LPT1 goes by port number and not by the
  // lower address.
  kernelPort(1, "53248\t0\n");
  file("dev/parport0", "");
  const std::string device = dev() + "/parport0";
  EXPECT_EQ(firstAccessFailure(),
            device + ": PPEXCL failed (Inappropriate ioctl for device): " + device + " is not a parallel port device");
}

TEST_F(HardwarePortTree, LetsDirectPortIoStandInOnlyWherePpdevIsMissing) {
  // Direct port I/O is turned off in the paths, so the rule shows before anything is tried.
  struct Case {
    const char* what;
    const char* baseAddr;  // of parport0; none when empty
    const char* device;    // what dev/parport0 is: "" none, "file" a plain file (no ioctl)
    const char* ioports;
    DirectIo directIo;
    int32_t base;
  };
  // turnedOff is the answer where ioports lists a parallel port at the wanted base, so that the
  // switch in the paths alone stands in the way. Without such an entry, or with its addresses
  // shown as zeros, it is notListed. A device that is there but takes no ioctl gives ppdevRefused,
  // even though ioports lists the port.
  const Case cases[] = {
      {"the kernel knows no port", "", "", "  0378-037a : parport0\n", DirectIo::turnedOff, 0x378},
      {"the kernel knows no port, nor ioports", "", "", "", DirectIo::notListed, 0x378},
      {"no device node", "888\t0\n", "", "  0378-037a : parport0\n", DirectIo::turnedOff, 0x378},
      {"no device node, nor ioports", "888\t0\n", "", "", DirectIo::notListed, 0x378},
      {"ioports hides its addresses", "888\t0\n", "", "  0000-0000 : parport0\n", DirectIo::notListed, 0x378},
      {"ppdev refuses the port", "888\t0\n", "file", "  0378-037a : parport0\n", DirectIo::ppdevRefused, 0x378},
      {"a card off 0x378", "53264\t0\n", "", "    d010-d012 : parport0\n", DirectIo::turnedOff, 0xD010},
      {"a card off 0x378, ioports at 0x378", "53264\t0\n", "", "  0378-037a : parport1\n", DirectIo::notListed, 0xD010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A base-addr or device file from the case before would change which port and device are
    // found.
    fs::remove_all(root / "proc");
    fs::remove_all(root / "dev");
    fs::create_directories(root / "dev");
    if (*c.baseAddr) kernelPort(0, c.baseAddr);
    if (*c.device) file("dev/parport0", "");
    file("proc/ioports", c.ioports);
    // The address is one above the base, so a choice that merely handed it back as the base would
    // fail.
    const PortBackendChoice choice = choosePortBackend(paths(), 0x379);
    EXPECT_EQ(choice.port, nullptr);
    EXPECT_EQ(choice.directIo, c.directIo);
    EXPECT_EQ(choice.base, c.base);
    // The distance from 0x378 to the real base: 0xD010 - 0x378 is 0xCC98, which takes 0x379 to
    // 0xD011. For a port at 0x378 it is 0.
    EXPECT_EQ(choice.shift, c.base - 0x378);
    // The failure the logger reports is ppdev's: its fix needs no root.
    EXPECT_EQ(choice.failure, choice.ppdevError ? choice.ppdevError->message : choice.ppdev.failure);
    EXPECT_FALSE(choice.failure.empty());
  }
}

// Another process holds the lock of the port at 0x378 until it is told to go (a byte on its pipe).
struct LockHolder {
  // Stays or becomes -1 when the child did not start or did not get the lock, so a test has to
  // check it first.
  pid_t pid = -1;
  int go[2] = {-1, -1};
  // Returns after the child has reported on the ready pipe, so the lock is already held when the
  // test goes on.
  LockHolder(const std::string& lockDir, int32_t base) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid = fork();
    if (pid == 0) {
      // With this copy of the write end open, the child's read would not see the pipe end when the
      // parent closes its own.
      close(go[1]);
      char byte = 0;
      try {
        PortLock lock(lockDir, base);
        [[maybe_unused]] ssize_t n = ::write(ready[1], &byte, 1);
        // Waits here with the lock held. The destructor sends no byte: its close ends this read
        // with 0, and leaving the block then releases the lock.
        n = ::read(go[0], &byte, 1);
      } catch (const PortLockError&) {
      }
      _exit(0);
    }
    // Otherwise the read below would wait for good when the child leaves without having got the
    // lock.
    close(ready[1]);
    close(go[0]);
    char byte;
    if (::read(ready[0], &byte, 1) != 1) pid = -1;
    close(ready[0]);
  }
  // Waits until the child is gone, so the lock is free once the holder's scope has ended.
  ~LockHolder() {
    close(go[1]);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

TEST_F(HardwarePortTree, APortDrivenDirectlyByAnotherProcessIsRefusedWithItsPid) {
  fs::create_directories(root / "lock");
  kernelPort(0, "888\t0\n");
  file("dev/parport0", "");  // a device there: ppdev would be tried first, but is not touched
  const std::string lockFile = paths().lock + "/LCK..port-0x378";
  {
    LockHolder other(paths().lock, 0x378);
    ASSERT_GT(other.pid, 0);
    EXPECT_EQ(portLockHolder(paths().lock, 0x378), other.pid);
    EXPECT_EQ(portLockHolder(paths().lock, 0x278), 0) << "another port's lock is its own";
    const std::string inUse = "the port at 0x378 is in use by another veltor (pid " + std::to_string(other.pid) +
                              "), which drives it by direct port I/O; fix: end that one first";
    const PortBackendChoice choice = choosePortBackend(paths(), 0x378);
    EXPECT_EQ(choice.port, nullptr);
    EXPECT_EQ(choice.directIo, DirectIo::locked);
    EXPECT_EQ(choice.lockHolder, other.pid);
    EXPECT_EQ(choice.failure, inUse);
    // The plain file would have failed its ioctl and left an error here, so an empty ppdevError
    // shows that the lock is checked before the device.
    EXPECT_FALSE(choice.ppdevError) << "the device was opened";
    EXPECT_EQ(firstAccessFailure(), inUse);
    try {
      PortLock second(paths().lock, 0x378);
      ADD_FAILURE() << "a second lock of the port";
    } catch (const PortLockError& e) {
      EXPECT_EQ(e.holder, other.pid);
      EXPECT_EQ(e.message, inUse);
    }
  }
  // The holder gone, the lock is free without anybody removing its file.
  EXPECT_TRUE(fs::exists(lockFile));
  // 0 means no holder. The file is still there, so its mere existence must not count as a lock.
  EXPECT_EQ(portLockHolder(paths().lock, 0x378), 0);
  EXPECT_NO_THROW(PortLock(paths().lock, 0x378));
  EXPECT_EQ(fs::status(lockFile).permissions() & fs::perms::all, fs::perms(0666)) << "any user's logger takes it";
  // The directory is anybody's: a link or a second name there is never opened for the lock.
  fs::remove(lockFile);
  // The target does not exist, so an open that followed the link could create it, which the check
  // below would show.
  fs::create_symlink(root / "elsewhere", lockFile);
  EXPECT_THROW(PortLock(paths().lock, 0x378), PortLockError);
  EXPECT_FALSE(fs::exists(root / "elsewhere")) << "the lock followed a link";
  fs::remove(lockFile);
  file("precious", "kept\n");
  // A hard link looks like an ordinary file, so a check for symbolic links alone would let it
  // through.
  fs::create_hard_link(root / "precious", lockFile);
  EXPECT_THROW(PortLock(paths().lock, 0x378), PortLockError);
}

TEST_F(HardwarePortTree, OpensNothingBeforeTheFirstAccess) {
  // No tree at all: making the port is fine; only an access needs one.
  EXPECT_NO_THROW(makeHardwarePort(PortPaths{(root / "none").string(), (root / "none").string(), false}));
}

TEST_F(HardwarePortTree, ListsTheParallelPortRangesOfIoports) {
  // Indentation shows nesting: parport2 lies inside its card's range d010-d017. The expected list
  // holds just the parport lines, in file order, without the enclosing ranges or vga+. Addresses
  // are hex without a 0x.
  file("proc/ioports",
       "0000-0cf7 : PCI Bus 0000:00\n"
       "  0000-001f : dma1\n"
       "  0278-027a : parport1\n"
       "  0378-037a : parport0\n"
       "  03c0-03df : vga+\n"
       "d000-dfff : PCI Bus 0000:05\n"
       "  d010-d017 : 0000:05:00.0\n"
       "    d010-d012 : parport2\n");
  const std::vector<IoPortRange> expected{
      {0x278, 0x27A, "parport1"}, {0x378, 0x37A, "parport0"}, {0xD010, 0xD012, "parport2"}};
  EXPECT_EQ(parallelPortRanges(paths().proc), expected);
  EXPECT_EQ(listedParallelPort(paths().proc, 0x378), (IoPortRange{0x378, 0x37A, "parport0"}));
  EXPECT_FALSE(listedParallelPort(paths().proc, 0x3BC).has_value());
  EXPECT_FALSE(listedParallelPort(paths().proc, 0x3C0).has_value());  // not a parallel port
}

TEST_F(HardwarePortTree, TakesNoAddressFromIoportsThatShowsZeros) {
  // What a process without the right sees: the ranges are there, their addresses are not.
  file("proc/ioports", "  0000-0000 : parport0\n  0000-0000 : parport1\n");
  EXPECT_EQ(parallelPortRanges(paths().proc).size(), 2u);
  EXPECT_FALSE(listedParallelPort(paths().proc, 0x378).has_value());
  // Address 0 would match the hidden ranges by number, but zeros there mean an unknown address, so
  // it finds nothing either.
  EXPECT_FALSE(listedParallelPort(paths().proc, 0).has_value());
}

}  // namespace
}  // namespace veltor
