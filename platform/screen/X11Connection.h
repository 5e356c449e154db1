#pragma once
// Xlib ends the whole process when the connection to the X server breaks (the server ends, the
// window is killed by `xkill` or a window manager's force-quit), before the logger can close its
// file, set the board's lines to 0 or give the terminal back. The handler here tells the logger
// instead and parks the thread that met the break: nothing may use the connection again, and
// the logger's own thread ends the run.

namespace veltor {

// From now on a broken X connection calls `lost(context)` once, on the thread that used the
// connection, which then never returns from Xlib.
void catchLostX11Connection(void (*lost)(void* context), void* context);

}  // namespace veltor
