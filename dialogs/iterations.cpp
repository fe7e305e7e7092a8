// The Iterations dialog: the iteration limit, with zero refused.
#include "dialogs/dialogs.h"
#include "resources/ids.h"

namespace {

USHORT* pMaxIterations;

}  // namespace

MRESULT IterationsDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        pMaxIterations = static_cast<USHORT*>(PVOIDFROMMP(mp2));
        WinSendDlgItemMsg(hwnd, IDC_ITERATIONS, EM_SETTEXTLIMIT, MPFROMSHORT(9), nullptr);
        WinSetDlgItemShort(hwnd, IDC_ITERATIONS, *pMaxIterations, FALSE);
        return MRFROMSHORT(FALSE);

    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK: {
            // Only the resulting value counts: a text that is no number
            // yields 0 and is refused like a typed 0.
            USHORT usLimit = *pMaxIterations;
            WinQueryDlgItemShort(hwnd, IDC_ITERATIONS, reinterpret_cast<PSHORT>(&usLimit), FALSE);
            if (usLimit == 0) {
                WinMessageBox(HWND_DESKTOP, hwnd, "Zero Iterations?  Get real!", kCaption, 0,
                              MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
                return MRFROMSHORT(0);
            }
            *pMaxIterations = usLimit;
            WinDismissDlg(hwnd, TRUE);
            return MRFROMSHORT(0);
        }
        case DID_CANCEL:
            WinDismissDlg(hwnd, FALSE);
            return MRFROMSHORT(0);
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
