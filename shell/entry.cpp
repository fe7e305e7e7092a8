// The program's entry: connect to the window system, create the frame with
// its client, menu and icon, run the message loop, and tear down in order.
#include "shell/shell.h"
#include "resources/ids.h"

HAB hab;
ULONG flFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON |
                     FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON;
static_assert(FCF_TITLEBAR + FCF_SYSMENU + FCF_MENU + FCF_SIZEBORDER + FCF_MINBUTTON + FCF_MAXBUTTON +
                  FCF_SHELLPOSITION + FCF_TASKLIST + FCF_ICON == 0x00004C3F);

namespace {
HMQ hmq;
}

HWND OpenViewer(PHWND hwndClient)
{
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, kClientClass, ImageWndProc, CS_SIZEREDRAW, 0);
    return WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrameFlags, kClientClass, nullptr, 0, 0,
                              ID_FRAME_RESOURCES, hwndClient);
}

void CloseViewer(HWND hwndFrame)
{
    if (hwndFrame != NULLHANDLE)
        WinDestroyWindow(hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

int ZorvinteMain(void)
{
    QMSG qmsg;
    HWND hwndClient = NULLHANDLE;

    HWND hwndFrame = OpenViewer(&hwndClient);
    if (hwndFrame != NULLHANDLE) {
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
    }
    CloseViewer(hwndFrame);
    // A window that could not be made is a failure to whoever started us.
    return hwndFrame != NULLHANDLE ? 0 : 1;
}
