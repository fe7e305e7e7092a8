// The Coordinates dialog: the four bounds of the view, typed as numbers.
#include <cstring>

#include "dialogs/bounds.h"
#include "dialogs/dialogs.h"
#include "render/params.h"
#include "resources/ids.h"

namespace {

ViewRect* pView;
CHAR szBuffer[40];
// The text each field was given. Seven decimals cannot carry every bound, so
// a field that still holds exactly this text keeps its bound as it was.
CHAR aszShown[4][40];

constexpr USHORT kFieldIds[4] = {IDC_REALMIN, IDC_REALMAX, IDC_IMAGMIN, IDC_IMAGMAX};

double& Bound(ViewRect& view, int i)
{
    switch (i) {
    case 0:
        return view.realMin;
    case 1:
        return view.realMax;
    case 2:
        return view.imagMin;
    default:
        return view.imagMax;
    }
}

}  // namespace

MRESULT CoordinatesDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        pView = static_cast<ViewRect*>(PVOIDFROMMP(mp2));
        for (int i = 0; i < 4; ++i) {
            FormatBound(Bound(*pView, i), szBuffer, sizeof szBuffer);
            std::memcpy(aszShown[i], szBuffer, sizeof szBuffer);
            WinSetDlgItemText(hwnd, kFieldIds[i], szBuffer);
        }
        return MRFROMSHORT(FALSE);

    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            // Each bound is stored as soon as its field is read, within the
            // range that keeps everything derived from the view finite.
            for (int i = 0; i < 4; ++i) {
                WinQueryDlgItemText(hwnd, kFieldIds[i], sizeof szBuffer, szBuffer);
                if (std::strcmp(szBuffer, aszShown[i]) != 0)
                    Bound(*pView, i) = LimitBound(ParseBound(szBuffer));
            }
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
