#include "platform/Backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/Unwind.h"

namespace veltor {

namespace {

struct ControlName {
  std::string_view name;
  BackupControl control;
};
constexpr ControlName controlNames[] = {
    {"none", BackupControl::none},     {"off", BackupControl::none},          {"numbered", BackupControl::numbered},
    {"t", BackupControl::numbered},    {"existing", BackupControl::existing}, {"nil", BackupControl::existing},
    {"simple", BackupControl::simple}, {"never", BackupControl::simple},
};

// The folder of `path` and its last part.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The N of BASE.~N~, or 0 when `name` is not one.
unsigned long backupNumber(std::string_view name, std::string_view base) {
  if (!name.starts_with(base) || !name.substr(base.size()).starts_with(".~") || !name.ends_with('~')) return 0;
  const std::string_view digits = name.substr(base.size() + 2, name.size() - base.size() - 3);
  unsigned long n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || digits.front() == '0' || ec != std::errc{} || end != digits.data() + digits.size()) return 0;
  return n;
}

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  return names;
}

// Whether `path` is an ordinary file that holds something and that no other logger has locked.
bool worthKeeping(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool keep = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Another logger's file is left where it is: the creation then says whose it is.
  if (keep && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) keep = false;
  ::close(fd);
  return keep;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<BackupControl> parseBackupControl(std::string_view text) {
  std::optional<BackupControl> found;
  for (const ControlName& c : controlNames) {
    if (c.name == text) return c.control;
    // An abbreviation stands for one control, whichever of its names it begins.
    if (!text.empty() && c.name.starts_with(text)) {
      if (found && *found != c.control) return std::nullopt;
      found = c.control;
    }
  }
  return found;
}

std::string readBackupPolicy(const std::optional<std::string>& control, const char* versionControl,
                             const char* simpleSuffix, BackupPolicy& policy) {
  policy = BackupPolicy{};
  // As GNU tools do: a suffix naming a folder is not taken.
  if (simpleSuffix != nullptr && *simpleSuffix != '\0' && std::strchr(simpleSuffix, '/') == nullptr)
    policy.suffix = simpleSuffix;
  const char* valid = "none, off, numbered, t, existing, nil, simple or never";
  if (control) {
    const std::optional<BackupControl> c = parseBackupControl(*control);
    if (!c) return "--backup takes " + std::string(valid) + ", not '" + *control + "'";
    policy.control = *c;
  } else if (versionControl != nullptr && *versionControl != '\0') {
    const std::optional<BackupControl> c = parseBackupControl(versionControl);
    if (!c) return "VERSION_CONTROL takes " + std::string(valid) + ", not '" + versionControl + "'";
    policy.control = *c;
  }
  return {};
}

std::string backupName(const std::string& path, const BackupPolicy& policy, std::span<const std::string> folder) {
  const std::string base = splitPath(path).second;
  unsigned long highest = 0;
  for (const std::string& name : folder) highest = std::max(highest, backupNumber(name, base));
  const bool numbered =
      policy.control == BackupControl::numbered || (policy.control == BackupControl::existing && highest > 0);
  return numbered ? path + ".~" + std::to_string(highest + 1) + "~" : path + policy.suffix;
}

void keepBackup(const std::string& path, const BackupPolicy& policy) {
  if (policy.control == BackupControl::none || !worthKeeping(path)) return;
  const std::string backup = backupName(path, policy, folderNames(splitPath(path).first));
  struct Move {
    std::string from, to;
  };
  std::vector<Move> moves{{path, backup}};
  std::vector<std::string> stale;  // kept beside an earlier backup that this one replaces
  for (std::string_view ending : keptBeside) {
    const std::string beside = path + std::string(ending);
    if (exists(beside)) {
      moves.push_back({beside, backup + std::string(ending)});
    } else {
      stale.push_back(backup + std::string(ending));
    }
  }
  for (size_t i = 0; i < moves.size(); ++i) {
    if (::rename(moves[i].from.c_str(), moves[i].to.c_str()) == 0) continue;
    const int error = errno;
    // All or nothing: the recording and what belongs to it stay together.
    for (size_t j = i; j-- > 0;) ::rename(moves[j].to.c_str(), moves[j].from.c_str());
    throw RunTimeError(moves[i].from + ": cannot keep it as " + moves[i].to + ": " + std::strerror(error));
  }
  // A simple backup replaced: what was kept beside the old one belongs to no recording now.
  for (const std::string& name : stale) ::unlink(name.c_str());
}

}  // namespace veltor
