#pragma once
// The last resort when a signal the logger does not handle is about to end the process: the
// board's lines are set to 0 and the terminal is given back, with async-signal-safe calls only,
// and then the signal's own default action ends the process. The same place re-applies the
// terminal mode the logger needs when it is continued after a stop (SIGCONT): a shell puts its
// own mode back while a job is stopped.
#include <termios.h>

namespace veltor::lastResort {

// Catches every signal whose default action ends the process and that is found neither ignored
// nor handled (a sanitizer's handlers stay), and SIGCONT. Signals the terminal takes over as
// terminate requests are replaced later by their own handlers. May be called again.
void install();

// Sets the port's data register to 0 with async-signal-safe calls only; `handle` is what it needs
// (a descriptor, a base address).
using ZeroLines = void (*)(int handle);
// From now on, until release, the handler sets the lines to 0 through `zero`.
void guardPort(ZeroLines zero, int handle);
void releasePort();

// From now on, until release, the handler gives terminal `fd` back in mode `found`, and a
// continue in the foreground re-applies `running`.
void guardTerminal(int fd, const termios& found, const termios& running);
void releaseTerminal();

}  // namespace veltor::lastResort
