// The Colours dialog: 2, 16 or 256 colours, as far as the display allows.
#include "dialogs/dialogs.h"
#include "render/params.h"
#include "resources/ids.h"

namespace {

// Set at WM_INITDLG from the creation parameter, since later messages do not carry it; it must
// stay valid until the dialog is dismissed.
ColorChoice* pChoice;
// Holds the selection until OK, so that Cancel leaves the caller's count untouched.
SHORT sPendingCount;
SHORT idChecked;

}  // namespace

MRESULT ColorsDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        pChoice = static_cast<ColorChoice*>(PVOIDFROMMP(mp2));
        if (!pChoice->allow16Colors)
            WinEnableWindow(WinWindowFromID(hwnd, IDC_COLORS16), FALSE);
        if (!pChoice->allow256Colors)
            WinEnableWindow(WinWindowFromID(hwnd, IDC_COLORS256), FALSE);
        sPendingCount = pChoice->colorCount;
        // Any count other than 2 or 16 checks the 256-colour button: 16 gives IDC_COLORS16, 256
        // falls through to IDC_COLORS256.
        idChecked = sPendingCount == 2 ? IDC_COLORS2 : sPendingCount == 16 ? IDC_COLORS16 : IDC_COLORS256;
        WinSendDlgItemMsg(hwnd, static_cast<USHORT>(idChecked), BM_SETCHECK, MPFROMSHORT(1), nullptr);
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, static_cast<USHORT>(idChecked)));
        // TRUE says the focus was set here; with FALSE the dialog manager would choose the focus
        // itself.
        return MRFROMSHORT(TRUE);

    case WM_CONTROL:
        // Only the control's id is tested, so any notification from a button selects its count.
        switch (SHORT1FROMMP(mp1)) {
        case IDC_COLORS2:
            sPendingCount = 2;
            break;
        case IDC_COLORS16:
            sPendingCount = 16;
            break;
        case IDC_COLORS256:
            sPendingCount = 256;
            break;
        }
        return MRFROMSHORT(0);

    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            pChoice->colorCount = sPendingCount;
            WinDismissDlg(hwnd, TRUE);
            return MRFROMSHORT(0);
        case DID_CANCEL:
            WinDismissDlg(hwnd, FALSE);
            return MRFROMSHORT(0);
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
