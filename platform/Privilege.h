#pragma once
// Root in a logger's hands only for as long as it needs it. Direct port I/O needs root (ppdev
// does not, for a user in group lp); once the port is had, a logger started through sudo becomes
// the user who started it, for good, before it opens any file, so that a name typed into the
// dialogue can never reach a file of root's. An open ppdev descriptor and an ioperm grant both
// outlive the change of user.
#include <string>

namespace veltor {

// Who started a process that runs as root: the user named by sudo (SUDO_UID, SUDO_GID), or
// nobody but root itself.
struct RootStarter {
  bool root = false;  // the process runs as root
  bool sudo = false;  // through sudo, for the user below
  unsigned uid = 0;
  unsigned gid = 0;
};

// From the process's own user and sudo's variables (unset: null).
RootStarter rootStarter(const char* sudoUid, const char* sudoGid);

// The note a run by root itself gets on stderr, once; empty for any other run.
std::string rootNote(const RootStarter& starter, const std::string& program);

// Started through sudo: becomes that user, with the user's groups (or the one group where the
// user has no entry), real, effective and saved ids alike, every capability gone. Nothing for any
// other run. Throws FatalError when the change cannot be made whole.
void giveUpRoot(const RootStarter& starter);

}  // namespace veltor
