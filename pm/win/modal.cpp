// The modal loop of message boxes and dialogs.
#include "win/modal.h"

#include "port/port.h"
#include "win/window.h"

namespace pm::win {

bool runModal(HWND modal, layer::ModalKind kind, bool (*ended)(void*), void* context)
{
    const std::shared_ptr<Queue> q = currentQueue();
    if (!q)
        return true;
    host::beginModal(modal);
    bool quit = false;
    QMSG qmsg;
    for (;;) {
        if (ended(context))
            break;
        if (const layer::ModalIdleHook hook = layer::modalIdleHook(); hook != nullptr && queueIdle(*q))
            if (hook(modal, kind))
                continue;
        if (!WinGetMsg(0, &qmsg, NULLHANDLE, 0, 0)) {
            // Ending the box or dialog must not swallow the program's end.
            if (!WinPostMsg(qmsg.hwnd, WM_QUIT, qmsg.mp1, qmsg.mp2))
                WinPostMsg(NULLHANDLE, WM_QUIT, qmsg.mp1, qmsg.mp2);
            quit = true;
            break;
        }
        WinDispatchMsg(0, &qmsg);
    }
    host::endModal(modal);
    return !quit;
}

}  // namespace pm::win
