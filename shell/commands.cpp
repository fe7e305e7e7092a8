// The Options menu: each command runs its modal dialog; a confirmed parameter
// dialog restarts the render with the values it stored.
#include "dialogs/dialogs.h"
#include "resources/ids.h"
#include "shell/shell.h"

MRESULT RunMenuCommand(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    PFNWP proc = nullptr;
    USHORT idDialog = 0;
    PVOID param = nullptr;

    switch (SHORT1FROMMP(mp1)) {
    case IDM_COORDINATES:
        proc = CoordinatesDlgProc;
        idDialog = IDD_COORDINATES;
        param = &renderParams.view;
        break;
    case IDM_COLORS:
        proc = ColorsDlgProc;
        idDialog = IDD_COLORS;
        param = &renderParams.colors;
        break;
    case IDM_ITERATIONS:
        proc = IterationsDlgProc;
        idDialog = IDD_ITERATIONS;
        param = &renderParams.maxIterations;
        break;
    case IDM_ABOUT:
        // Touches no shared state: the render goes on behind it.
        WinDlgBox(HWND_DESKTOP, hwnd, AboutDlgProc, 0, IDD_ABOUT, nullptr);
        return MRFROMSHORT(0);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

    // The render thread stays stopped while the dialog rewrites its values.
    DosEnterCritSec();
    if (WinDlgBox(HWND_DESKTOP, hwnd, proc, 0, idDialog, param))
        RequestRestart(hwnd);
    DosExitCritSec();
    return MRFROMSHORT(0);
}
