// Anchor blocks: one per thread that uses the window or graphics calls.
#include <atomic>

#include "pm/win.h"
#include "port/port.h"

namespace {
std::atomic<HAB> nextAnchor{1};
thread_local HAB threadAnchor = 0;
}  // namespace

HAB WinInitialize(USHORT)
{
    if (threadAnchor == 0)
        threadAnchor = nextAnchor.fetch_add(1);
    return threadAnchor;
}

BOOL WinTerminate(HAB hab)
{
    if (hab == 0 || hab != threadAnchor)
        return FALSE;
    threadAnchor = 0;
    pm::port::host().close();
    return TRUE;
}
