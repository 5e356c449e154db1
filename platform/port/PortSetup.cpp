/*
 * Reports on the parallel port's set-up by reading the kernel's text files, the module index and
 * the user and group databases; it loads and changes nothing. The two module queries feed
 * noPortCause, which separates modules that could still be loaded from a machine with no port to
 * find. inspectDeviceFile stands apart from them and gathers what decides whether this process may
 * use a device file.
 */
#include "platform/port/PortSetup.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <vector>

namespace veltor {

namespace {

// Whether a line of `text` has `name` as its word number `word` (from 0).
bool listsWord(const std::string& text, const std::string& name, int word) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string w;
    // A line with too few words ends the loop early and does not match. Words are compared whole,
    // so "parport" is not found in a line that has "parport_pc" there.
    for (int i = 0; i <= word && (words >> w); ++i) {
      if (i == word && w == name) return true;
    }
  }
  return false;
}

std::string modeText(mode_t mode) {
  std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : S_ISBLK(mode) ? "b" : S_ISREG(mode) ? "-" : "?";
  const char letters[] = "rwxrwxrwx";
  // The mask moves from the owner's read bit down to the others' execute bit, in step with
  // letters: a character device with mode 0660 gives "crw-rw----".
  for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
  return text;
}

std::string userName(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry ? entry->pw_name : std::to_string(uid);
}

std::string groupName(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  return entry ? entry->gr_name : std::to_string(gid);
}

bool processHasGroup(gid_t gid) {
  // Checked apart from the list below, since getgroups need not include the effective group.
  if (::getegid() == gid) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  // A failed call gives -1, so the loop does not run and the answer is false.
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == gid) return true;
  }
  return false;
}

bool userListedInGroup(uid_t uid, gid_t gid) {
  const passwd* user = ::getpwuid(uid);
  if (!user) return false;
  // The user's primary group stands in the passwd entry, and the group's member list usually
  // leaves it out.
  if (user->pw_gid == gid) return true;
  const group* entry = ::getgrgid(gid);
  if (!entry) return false;
  for (char** member = entry->gr_mem; *member != nullptr; ++member) {
    if (user->pw_name == std::string(*member)) return true;
  }
  return false;
}

}  // namespace

bool kernelModuleLoaded(const PortPaths& paths, const std::string& name) {
  if (std::optional<std::string> modules = readKernelFile(paths.proc + "/modules");
      modules && listsWord(*modules, name, 0))
    return true;
  const int fd = ::open((paths.sys + "/module/" + name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  std::optional<std::string> devices = readKernelFile(paths.proc + "/devices");
  // The name is word 1 here because the device's major number comes first on the line.
  return devices && listsWord(*devices, name, 1);
}

bool kernelModuleAvailable(const PortPaths& paths, const std::string& name) {
  utsname system{};
  if (::uname(&system) != 0) return false;
  const std::string release = paths.modules + "/" + system.release + "/";
  // Each line starts with a module's file under the release's folder, kernel/.../NAME.ko or
  // NAME.ko.xz, then a colon and the files it needs.
  const std::optional<std::string> text = readKernelFile(release + "modules.dep");
  // Without an index nothing counts as loadable, and noPortCause then answers noPortOnMachine.
  if (!text) return false;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    // Cut at the colon, so that a module named only among another's needs does not match.
    std::string file = line.substr(0, line.find(':'));
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    // "kernel/drivers/parport/parport_pc.ko.xz" becomes "parport_pc.ko.xz".
    file = file.substr(file.rfind('/') + 1);
    if (file == name + ".ko" || file.starts_with(name + ".ko.")) return true;
  }
  return false;
}

NoPortCause noPortCause(const PortPaths& paths) {
  // parport_pc finds the ports of the machine's board and of ISA cards; parport loads with it.
  if (!kernelModuleLoaded(paths, "parport_pc") && kernelModuleAvailable(paths, "parport_pc"))
    return NoPortCause::modulesNotLoaded;
  return NoPortCause::noPortOnMachine;
}

std::string noPortOnMachineMessage(const PortPaths& paths) {
  // Holds only where the kernel lists no port and noPortCause gave noPortOnMachine; neither is
  // checked again here.
  return std::string("no parallel port on this machine: ") +
         (kernelModuleLoaded(paths, "parport_pc")
              ? "parport_pc is loaded and the kernel lists none (a port turned off in the BIOS set-up is not listed)"
              : "the kernel lists none and has no module parport_pc to load") +
         "; veltor-sim runs the logger on a simulated board without one";
}

DeviceFile inspectDeviceFile(const std::string& path) {
  DeviceFile file;
  struct stat status {};
  // Follows a symbolic link, so the fields describe its target. On failure the others keep their
  // defaults, accessError 0 among them, so error has to be looked at first.
  if (::stat(path.c_str(), &status) != 0) {
    file.error = errno;
    return file;
  }
  file.characterDevice = S_ISCHR(status.st_mode);
  file.owner = userName(status.st_uid);
  file.group = groupName(status.st_gid);
  file.mode = modeText(status.st_mode);
  // Asks the kernel instead of working it out from mode and groups, and wants reading and writing
  // together: a file that is only readable counts as refused.
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) file.accessError = errno;
  file.user = userName(::geteuid());
  file.inGroup = processHasGroup(status.st_gid);
  file.listedInGroup = userListedInGroup(::geteuid(), status.st_gid);
  return file;
}

}  // namespace veltor
