// Layer-internal: the message loop, above the queues and the windows.
#pragma once

#include "pm/win.h"
#include "win/queue.h"

namespace pm::win {

// Puts a message at the end of the window's queue (like WinPostMsg) or, for
// mouse moves, replaces a move to the same window still waiting at the end,
// as the pointer's position is what matters. Main thread, for host input.
BOOL postInput(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Nothing to dispatch on the queue and nothing to paint: what the user sees
// is up to date.
bool queueIdle(const Queue& q);

}  // namespace pm::win
