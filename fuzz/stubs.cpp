// The fuzz targets link the dialog procedure's file without the window
// layer; the procedure itself is never called there.
#include <cstdlib>

#include "pm/win.h"

BOOL WinSetDlgItemText(HWND, USHORT, PCSZ) { std::abort(); }
USHORT WinQueryDlgItemText(HWND, USHORT, SHORT, PSZ) { std::abort(); }
BOOL WinDismissDlg(HWND, USHORT) { std::abort(); }
MRESULT WinDefDlgProc(HWND, USHORT, MPARAM, MPARAM) { std::abort(); }
