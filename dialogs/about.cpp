// The About box: name, icon and authorship; OK and Escape both close it.
#include "dialogs/dialogs.h"

MRESULT AboutDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) {
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
        case DID_CANCEL:
            WinDismissDlg(hwnd, TRUE);
            return MRFROMSHORT(0);
        }
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
