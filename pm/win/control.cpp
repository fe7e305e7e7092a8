// Dialog controls: their procedure, enabling and the keyboard focus.
#include "win/control.h"

#include "port/port.h"
#include "win/dialog.h"
#include "win/window.h"

namespace pm::win {

MRESULT ControlWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case BM_SETCHECK: {
        const bool was = pm::port::host().isChecked(hwnd);
        pm::port::host().setChecked(hwnd, SHORT1FROMMP(mp1) != 0);
        return MRFROMSHORT(was ? 1 : 0);
    }
    case BM_QUERYCHECK:
        return MRFROMSHORT(pm::port::host().isChecked(hwnd) ? 1 : 0);
    case EM_SETTEXTLIMIT:
        if (DialogControl* c = controlRecord(hwnd))
            c->textLimit = SHORT1FROMMP(mp1);
        return MRFROMSHORT(TRUE);
    case WM_CHAR:
        // What the control does not use is the dialog's keyboard interface.
        if (const auto w = find(hwnd); w && w->owner != 0)
            return WinSendMsg(w->owner, msg, mp1, mp2);
        return MRFROMSHORT(FALSE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::win

using namespace pm;
using namespace pm::win;

BOOL WinEnableWindow(HWND hwnd, BOOL enable)
{
    const auto w = find(hwnd);
    if (!w || w->queue != currentQueue())
        return FALSE;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    if (const Dialog* dialog = dialogOf(hwnd)) {
        pm::port::host().setEnabled(hwnd, enable != FALSE);
        // A disabled button is pressed by no Enter.
        showEnterButton(*dialog);
    }
    return TRUE;
}

BOOL WinSetFocus(HWND desktop, HWND hwnd)
{
    if (desktop != HWND_DESKTOP)
        return FALSE;
    if (hwnd == 0)
        return TRUE;
    if (!find(hwnd))
        return FALSE;
    Dialog* dialog = dialogOf(hwnd);
    if (dialog == nullptr)
        return TRUE;
    if (dialog->hwnd == hwnd) {
        // The dialog itself: its first control takes the focus.
        focusControl(*dialog, firstFocus(*dialog));
        return TRUE;
    }
    focusControl(*dialog, hwnd);
    return TRUE;
}

HWND WinQueryFocus(HWND desktop)
{
    if (desktop != HWND_DESKTOP)
        return 0;
    // The layer keeps the focus of dialogs; the innermost running one has it.
    const Dialog* dialog = activeDialog();
    if (dialog == nullptr)
        return 0;
    return dialog->focus != 0 ? dialog->focus : dialog->hwnd;
}

HWND WinQueryActiveWindow(HWND desktop)
{
    const Dialog* dialog = desktop == HWND_DESKTOP ? activeDialog() : nullptr;
    return dialog != nullptr ? dialog->hwnd : 0;
}
