#pragma once
// Keeping a data file before it is emptied, as GNU cp, mv and install keep a file they replace:
// renamed to NAME.~N~ (numbered) or NAME~ (simple), together with what is kept beside it under
// its name, so that every recording stays whole and readable.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace veltor {

enum class BackupControl {
  none,      // none, off: the file is emptied as it is
  numbered,  // numbered, t: NAME.~N~, one past the highest N there
  existing,  // existing, nil: numbered where numbered backups are there already, else simple
  simple,    // simple, never: NAME followed by the suffix, replacing an earlier one
};

struct BackupPolicy {
  BackupControl control = BackupControl::existing;
  std::string suffix = "~";  // of a simple backup
};

// Files kept beside a data file under its name with these endings: the time journal
// (journalName in platform/datafile, which this part of platform does not include).
inline constexpr std::string_view keptBeside[] = {".times"};

// A control as GNU tools take it, an unambiguous abbreviation included; nothing for a bad one.
std::optional<BackupControl> parseBackupControl(std::string_view text);
// The policy of `--backup[=CONTROL]`: `control` when given, else the environment's
// VERSION_CONTROL, else existing; the suffix from SIMPLE_BACKUP_SUFFIX. An error message for a bad
// control, or empty.
std::string readBackupPolicy(const std::optional<std::string>& control, const char* versionControl,
                             const char* simpleSuffix, BackupPolicy& policy);

// The name `path` is kept under, given the names in its folder (the last parts only).
std::string backupName(const std::string& path, const BackupPolicy& policy, std::span<const std::string> folder);

// Before `path` is emptied: an ordinary file there that holds something and that no other logger
// holds is renamed to its backup name, and each file kept beside it with it; nothing is renamed
// when any rename fails. Throws RunTimeError "PATH: cannot keep it as BACKUP: cause".
void keepBackup(const std::string& path, const BackupPolicy& policy);

}  // namespace veltor
