#include "platform/Privilege.h"

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/Unwind.h"

namespace veltor {

namespace {

// A decimal id as sudo writes it; nothing for anything else.
std::optional<unsigned> idFrom(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  unsigned long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(*c - '0');
    if (value > 0xFFFFFFFEul) return std::nullopt;  // (uid_t)-1 means "unchanged" to the calls
  }
  return static_cast<unsigned>(value);
}

[[noreturn]] void cannot(const std::string& what, int error) {
  throw FatalError("cannot give up root for the user who ran sudo: " + what + ": " + std::strerror(error),
                   exitStatus::hostError);
}

}  // namespace

RootStarter rootStarter(const char* sudoUid, const char* sudoGid) {
  RootStarter starter;
  starter.root = ::geteuid() == 0 || ::getuid() == 0;
  if (!starter.root) return starter;
  const std::optional<unsigned> uid = idFrom(sudoUid);
  const std::optional<unsigned> gid = idFrom(sudoGid);
  // sudo -u root, or root's own variables: root it stays.
  if (uid && gid && *uid != 0) {
    starter.sudo = true;
    starter.uid = *uid;
    starter.gid = *gid;
  }
  return starter;
}

std::string rootNote(const RootStarter& starter, const std::string& program) {
  if (!starter.root || starter.sudo) return {};
  return program +
         ": running as root: the run keeps root's rights and its files belong to root; the port needs no root "
         "through ppdev (group lp, see the README), and through sudo the logger becomes your own user once it has "
         "the port\n";
}

void giveUpRoot(const RootStarter& starter) {
  if (!starter.sudo) return;
  const auto uid = static_cast<uid_t>(starter.uid);
  const auto gid = static_cast<gid_t>(starter.gid);
  // The user's groups as a login gives them (group lp among them, where the user is in it).
  errno = 0;
  const passwd* user = ::getpwuid(uid);
  if (user != nullptr) {
    if (::initgroups(user->pw_name, gid) != 0) cannot("initgroups", errno);
  } else if (::setgroups(1, &gid) != 0) {
    cannot("setgroups", errno);
  }
  if (::setresgid(gid, gid, gid) != 0) cannot("setresgid", errno);
  // With every id non-zero the kernel clears the permitted and effective capabilities.
  if (::setresuid(uid, uid, uid) != 0) cannot("setresuid", errno);
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  uid_t real, effective, saved;
  gid_t realGroup, effectiveGroup, savedGroup;
  if (::getresuid(&real, &effective, &saved) != 0 || real != uid || effective != uid || saved != uid ||
      ::getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0 || realGroup != gid || effectiveGroup != gid ||
      savedGroup != gid)
    cannot("the ids did not change", EPERM);
  // For good: no way back.
  if (::setuid(0) == 0 || (gid != 0 && ::setgid(0) == 0)) cannot("root could be had back", EPERM);
}

}  // namespace veltor
