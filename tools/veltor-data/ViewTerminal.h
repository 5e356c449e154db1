#pragma once
// The view drawn in the terminal, for a machine reached without a display (over SSH): the braille
// picture of TerminalPicture on the alternate screen, drawn again at every key, resize and new
// records of a followed file. The terminal is given back as it was found on every end.
#include "tools/veltor-data/ViewSource.h"
#include "tools/veltor-data/ViewState.h"

namespace veltor::data {

// Whether standard input and output are a terminal to draw the view in.
bool terminalAvailable();

// Shows the view until q, Esc, Ctrl+C, a request to end (SIGTERM, SIGHUP, SIGQUIT, SIGINT) or the
// loss of the terminal.
void runViewTerminal(const ViewSource& source, ViewState& state);

}  // namespace veltor::data
