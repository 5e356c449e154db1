#pragma once
// How this machine is set up for its parallel port, as the set-up check reports it: the kernel
// modules, and the device file's owner, group and mode and whether this process may use it.
#include <string>

#include "platform/port/PpdevPort.h"

namespace veltor {

// A module is loaded when PROC/modules lists it; one built into the kernel shows as SYS/module/NAME
// or, for a driver of a character device, as a line of PROC/devices.
bool kernelModuleLoaded(const PortPaths& paths, const std::string& name);

// A module the running kernel could load: MODULES/RELEASE/modules.dep lists it (one built in is
// not there: it cannot be loaded, it is in all along).
bool kernelModuleAvailable(const PortPaths& paths, const std::string& name);

// Why the kernel lists no parallel port, when it lists none: the modules that would find one
// are not loaded, or there is nothing more to load (they are loaded already, or not there to
// load) and so no port on this machine.
enum class NoPortCause { modulesNotLoaded, noPortOnMachine };
NoPortCause noPortCause(const PortPaths& paths);

// The logger's word for a machine without a parallel port, and the way to run without one.
std::string noPortOnMachineMessage(const PortPaths& paths);

struct DeviceFile {
  int error = 0;                 // why it could not be looked at (an errno value); 0 when it was
  bool characterDevice = false;  // a device node, not a plain file
  std::string owner;             // the owner's user name, or its number
  std::string group;             // the group's name, or its number
  std::string mode;              // as ls writes it: "crw-rw----"
  int accessError = 0;           // why it cannot be read and written; 0 when it can
  std::string user;              // this process's user name
  bool inGroup = false;          // this process has the file's group now
  bool listedInGroup = false;    // the group lists the user (a change takes effect at the next login)
};

// `path` as this process sees it, with its effective ids (access control lists included).
DeviceFile inspectDeviceFile(const std::string& path);

}  // namespace veltor
