#pragma once
// The files one run of the logger writes (the data file, a trace, what is kept beside them) and
// reads (a replayed data file), and the rules it opens them by, whatever user it runs as:
//
// - in a directory that anybody may write to and only owners may delete from (sticky, as /tmp),
//   a symbolic link is followed only when it belongs to the user or to the directory's owner, and
//   a file that is there already is written only when it belongs to one of them (the kernel's
//   protected_symlinks and protected_regular rules, kept even where the kernel does not);
// - no file the run writes is a file it reads or another file it writes (the same device and
//   inode, whatever the names).
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace veltor {

// `path` opened for the logger to write, with `flags` and O_CREAT (mode 0666 less the umask) under
// the sticky-directory rules; throws RunTimeError "PATH: cause".
int openForLogger(const std::string& path, int flags);

class LoggerFiles {
 public:
  LoggerFiles() = default;
  ~LoggerFiles();
  LoggerFiles(const LoggerFiles&) = delete;
  LoggerFiles& operator=(const LoggerFiles&) = delete;

  // `path`, read by the run as `role` ("--channel 1=file:run1.dat"); empty, or why it cannot
  // be (it is a file the run writes).
  std::string noteInput(const std::string& path, const std::string& role);

  // openForLogger, and `path` noted as written by the run as `role` ("the trace"), refused when
  // it is another of the run's files. Never emptied here.
  int openForWriting(const std::string& path, int flags, const std::string& role);

  // The data file across F2: a closed data file's descriptor is kept, and with it its lock, until
  // its name is created again. `reopenKept` gives it back when `path` still leads to that file;
  // when the name leads to nothing the kept one is let go (-1: create it anew); when it leads to
  // another file, RunTimeError: the run never writes into a file it did not create.
  void keepClosed(int fd, const std::string& path);
  int reopenKept(const std::string& path);

 private:
  struct Known {
    dev_t device;
    ino_t inode;
    std::string role;
    bool written;  // a file the run writes, else one it reads
  };
  // The role of the known file that `st` is, other than `role` itself; empty for none.
  const Known* sameFile(const struct stat& st, const std::string& role) const;
  void note(const struct stat& st, const std::string& role, bool written);

  std::vector<Known> known_;
  int keptFd_ = -1;  // a data file closed for F2, still locked
  std::string keptPath_;
};

}  // namespace veltor
