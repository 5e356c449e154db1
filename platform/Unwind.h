#pragma once
// The ways in which work is abandoned. Routines that "never return" throw one of these; the run
// loop (runLogger, app/RunControl) catches it at the bottom of the stack and carries on from there, so any
// number of restarts leaves the stack where the first one left it.
#include <functional>
#include <stdexcept>
#include <string>

namespace veltor {

// A key handler (or the terminate request) is entered: the interrupted work is dropped and the
// run loop calls `handler` next.
struct EnterHandler {
  std::function<void()> handler;
};

// endProgram: the run is over with this exit status.
struct ProgramEnd {
  int status;
};

// A failed file operation or any other fault that the error trap catches when it is armed.
class RunTimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fault the error trap does not catch: the host reports it on stderr and the program ends
// with `status` (no port device, end of input in the dialogue, ...).
class FatalError : public std::runtime_error {
 public:
  FatalError(const std::string& what, int exitStatus) : std::runtime_error(what), status(exitStatus) {}
  int status;
};

// The board never raised its conversion-complete line within the time limit.
struct BoardNotResponding {};

// Exit statuses of the program.
namespace exitStatus {
inline constexpr int ok = 0;
inline constexpr int diskError = 1;
inline constexpr int hostError = 2;
inline constexpr int boardNotResponding = 3;
inline constexpr int interrupted = 130;
}  // namespace exitStatus

}  // namespace veltor
