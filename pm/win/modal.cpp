// The modal loop of message boxes and dialogs.
#include "win/modal.h"

#include <vector>

#include "port/port.h"
#include "win/dialog.h"
#include "win/loop.h"
#include "win/window.h"

namespace pm::win {
namespace {

// The windows of the modal loops now running on the host's thread,
// innermost last.
std::vector<HWND>& modalWindows()
{
    static std::vector<HWND> list;
    return list;
}

// Where the keyboard focus goes when a modal window ends: to the one it
// ran inside (a dialog's focused control), else to its owner.
HWND focusAfter(HWND owner)
{
    const HWND to = modalWindows().empty() ? owner : modalWindows().back();
    if (const Dialog* dialog = findDialog(to); dialog != nullptr && dialog->focus != 0)
        return dialog->focus;
    const auto w = find(to);
    if (!w)
        return 0;
    // A frame's focus is its client's.
    return w->native == Native::Frame && w->client != 0 ? w->client : to;
}

}  // namespace

bool blockedByModal(HWND hwnd)
{
    const auto& list = modalWindows();
    if (list.empty())
        return false;
    const HWND modal = list.back();
    for (HWND h = hwnd; h != 0;) {
        if (h == modal)
            return false;
        const auto w = find(h);
        if (!w)
            break;
        h = w->parent;
    }
    return true;
}

bool runModal(HWND modal, HWND owner, layer::ModalKind kind, bool (*ended)(void*), void* context)
{
    const std::shared_ptr<Queue> q = currentQueue();
    if (!q)
        return true;
    // The pointer is given up before the other windows are disabled, and
    // taken back after they are enabled again.
    modalWindows().push_back(modal);
    syncHostCapture();
    pm::port::host().beginModal(modal);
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
    std::erase(modalWindows(), modal);
    pm::port::host().endModal(modal, focusAfter(owner));
    syncHostCapture();
    return !quit;
}

}  // namespace pm::win

namespace pm::layer {
namespace {
ModalIdleHook idleHook = nullptr;
}

void setModalIdleHook(ModalIdleHook hook) { idleHook = hook; }
ModalIdleHook modalIdleHook() { return idleHook; }

}  // namespace pm::layer
