// Layer-internal: the procedure of the dialog controls. Qt-free.
#pragma once

#include "pm/win.h"

namespace pm::win {

// Static texts and icons, entry fields, push and radio buttons: the
// messages the program sends them (BM_SETCHECK, BM_QUERYCHECK,
// EM_SETTEXTLIMIT); what the user does to them the host reports to the
// dialog.
MRESULT ControlWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

}  // namespace pm::win
