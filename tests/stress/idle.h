// Whether the calling thread's loop has nothing to do: no message posted or
// sent to its queue, and none of its windows waiting for a paint.
#pragma once

#include "pm/win.h"

inline bool QueueIdle()
{
    QMSG qmsg;
    return !WinPeekMsg(0, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE);
}
