// Window manager: anchor blocks, message queues and the loop, window classes,
// the standard frame, painting, mouse capture, system values, message boxes,
// modal dialogs and their items.
#pragma once

#include "pm/os2def.h"

typedef MRESULT (*PFNWP)(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;

// Messages.
inline constexpr USHORT WM_NULL = 0x0000;
inline constexpr USHORT WM_CREATE = 0x0001;
inline constexpr USHORT WM_DESTROY = 0x0002;
inline constexpr USHORT WM_ENABLE = 0x0004;
inline constexpr USHORT WM_SHOW = 0x0005;
inline constexpr USHORT WM_MOVE = 0x0006;
inline constexpr USHORT WM_SIZE = 0x0007;
inline constexpr USHORT WM_ACTIVATE = 0x000D;
inline constexpr USHORT WM_SETFOCUS = 0x000F;
inline constexpr USHORT WM_COMMAND = 0x0020;
inline constexpr USHORT WM_SYSCOMMAND = 0x0021;
inline constexpr USHORT WM_PAINT = 0x0023;
inline constexpr USHORT WM_TIMER = 0x0024;
inline constexpr USHORT WM_CLOSE = 0x0029;
inline constexpr USHORT WM_QUIT = 0x002A;
inline constexpr USHORT WM_CONTROL = 0x0030;
inline constexpr USHORT WM_INITDLG = 0x003B;
inline constexpr USHORT WM_MOUSEMOVE = 0x0070;
inline constexpr USHORT WM_BUTTON1DOWN = 0x0071;
inline constexpr USHORT WM_BUTTON1UP = 0x0072;
inline constexpr USHORT WM_BUTTON1DBLCLK = 0x0073;
inline constexpr USHORT WM_BUTTON2DOWN = 0x0074;
inline constexpr USHORT WM_BUTTON2UP = 0x0075;
inline constexpr USHORT WM_BUTTON2DBLCLK = 0x0076;
inline constexpr USHORT WM_BUTTON3DOWN = 0x0077;
inline constexpr USHORT WM_BUTTON3UP = 0x0078;
inline constexpr USHORT WM_BUTTON3DBLCLK = 0x0079;
inline constexpr USHORT WM_CHAR = 0x007A;
inline constexpr USHORT WM_USER = 0x1000;

// WM_CHAR flags (low word of mp1); mp2 holds the character (low) and the
// virtual key (high).
inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;
inline constexpr USHORT KC_SCANCODE = 0x0004;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;
inline constexpr USHORT KC_ALT = 0x0020;
inline constexpr USHORT KC_KEYUP = 0x0040;
inline constexpr USHORT KC_PREVDOWN = 0x0080;

// Virtual keys: the high word of WM_CHAR's mp2 when KC_VIRTUALKEY is set.
// The values are this layer's own.
inline constexpr USHORT VK_BACKSPACE = 0x01;
inline constexpr USHORT VK_TAB = 0x02;
inline constexpr USHORT VK_BACKTAB = 0x03;
inline constexpr USHORT VK_NEWLINE = 0x04;  // the main Enter key
inline constexpr USHORT VK_ENTER = 0x05;    // Enter on the keypad
inline constexpr USHORT VK_ESC = 0x06;
inline constexpr USHORT VK_SPACE = 0x07;
inline constexpr USHORT VK_SHIFT = 0x08;
inline constexpr USHORT VK_CTRL = 0x09;
inline constexpr USHORT VK_ALT = 0x0A;
inline constexpr USHORT VK_ALTGRAF = 0x0B;
inline constexpr USHORT VK_CAPSLOCK = 0x0C;
inline constexpr USHORT VK_NUMLOCK = 0x0D;
inline constexpr USHORT VK_SCRLLOCK = 0x0E;
inline constexpr USHORT VK_PAUSE = 0x0F;
inline constexpr USHORT VK_PRINTSCRN = 0x10;
inline constexpr USHORT VK_INSERT = 0x11;
inline constexpr USHORT VK_DELETE = 0x12;
inline constexpr USHORT VK_HOME = 0x13;
inline constexpr USHORT VK_END = 0x14;
inline constexpr USHORT VK_PAGEUP = 0x15;
inline constexpr USHORT VK_PAGEDOWN = 0x16;
inline constexpr USHORT VK_LEFT = 0x17;
inline constexpr USHORT VK_UP = 0x18;
inline constexpr USHORT VK_RIGHT = 0x19;
inline constexpr USHORT VK_DOWN = 0x1A;
inline constexpr USHORT VK_F1 = 0x20;  // VK_F1 + n - 1 is Fn, up to F24

// Where a WM_COMMAND came from: the low word of its mp2.
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;

struct QMSG {
    HWND hwnd;
    USHORT msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
};
typedef QMSG* PQMSG;

// Anchor blocks and queues.
HAB WinInitialize(USHORT options);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, SHORT queueSize);
BOOL WinDestroyMsgQueue(HMQ hmq);
BOOL WinGetMsg(HAB hab, PQMSG qmsg, HWND filter, USHORT first, USHORT last);
// What WinGetMsg would fetch now, without waiting: TRUE and the message
// when there is one (with PM_REMOVE it is taken off the queue), FALSE when
// the queue has nothing to dispatch and no window needs painting.
inline constexpr USHORT PM_NOREMOVE = 0x0000;
inline constexpr USHORT PM_REMOVE = 0x0001;
BOOL WinPeekMsg(HAB hab, PQMSG qmsg, HWND filter, USHORT first, USHORT last, USHORT options);
MRESULT WinDispatchMsg(HAB hab, PQMSG qmsg);
// Safe from any thread; wakes the queue's thread.
BOOL WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT WinDefWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Classes and windows.
inline constexpr ULONG CS_MOVENOTIFY = 0x00000001;
inline constexpr ULONG CS_SIZEREDRAW = 0x00000004;
BOOL WinRegisterClass(HAB hab, PCSZ className, PFNWP proc, ULONG style, USHORT cbWindowData);

inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_PARENTCLIP = 0x08000000;
inline constexpr ULONG WS_SAVEBITS = 0x04000000;
inline constexpr ULONG WS_SYNCPAINT = 0x02000000;
inline constexpr ULONG WS_GROUP = 0x00010000;
inline constexpr ULONG WS_TABSTOP = 0x00020000;

inline constexpr ULONG FCF_TITLEBAR = 0x00000001;
inline constexpr ULONG FCF_SYSMENU = 0x00000002;
inline constexpr ULONG FCF_MENU = 0x00000004;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020;
inline constexpr ULONG FCF_MINMAX = FCF_MINBUTTON | FCF_MAXBUTTON;
inline constexpr ULONG FCF_DLGBORDER = 0x00000100;
inline constexpr ULONG FCF_SHELLPOSITION = 0x00000400;
inline constexpr ULONG FCF_TASKLIST = 0x00000800;
inline constexpr ULONG FCF_ICON = 0x00004000;
inline constexpr ULONG FCF_ACCELTABLE = 0x00008000;
inline constexpr ULONG FS_DLGBORDER = 0x00000080;

// Creates a frame with the parts the flags name and a client of the given
// class; the client's WM_CREATE runs inside. Returns 0 if the client refused.
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, PULONG createFlags, PCSZ clientClass, PCSZ title,
                        ULONG clientStyle, HMODULE module, USHORT resourceId, PHWND clientWindow);
// A plain window of a registered class. With parent HWND_OBJECT it is an
// object window: it has a queue and a procedure but nothing on screen, and
// works without a display.
HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ title, ULONG style, LONG x, LONG y, LONG cx, LONG cy,
                     HWND owner, HWND insertBehind, USHORT id, PVOID controlData, PVOID presParams);
// Destroys the window and its children; their WM_DESTROY runs before it returns.
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
HWND WinWindowFromID(HWND parent, USHORT id);
inline constexpr SHORT QWS_ID = -1;
USHORT WinQueryWindowUShort(HWND hwnd, SHORT index);
// Makes `proc` the window's procedure; returns the one it had (0 for no
// such window).
PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc);
BOOL WinEnableWindow(HWND hwnd, BOOL enable);
BOOL WinSetFocus(HWND desktop, HWND hwnd);
// The window with the keyboard focus: the focused control of the innermost
// running dialog (or the dialog itself); 0 while no dialog runs.
HWND WinQueryFocus(HWND desktop);
// The innermost running dialog; 0 while none runs (the layer follows the
// activation of its modal dialogs only).
HWND WinQueryActiveWindow(HWND desktop);

// Painting.
BOOL WinInvalidateRect(HWND hwnd, PRECTL rect, BOOL includeChildren);
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL update);
BOOL WinEndPaint(HPS hps);
HDC WinOpenWindowDC(HWND hwnd);
BOOL WinInvertRect(HPS hps, PRECTL rect);

// Mouse capture: every mouse message goes to `hwnd` (0 releases it).
BOOL WinSetCapture(HWND desktop, HWND hwnd);
// The window that has the capture, or 0.
HWND WinQueryCapture(HWND desktop);

// System values.
inline constexpr SHORT SV_CXSCREEN = 20;
inline constexpr SHORT SV_CYSCREEN = 21;
inline constexpr SHORT SV_CYMENU = 35;
inline constexpr SHORT SV_CXFULLSCREEN = 36;
inline constexpr SHORT SV_CYFULLSCREEN = 37;
LONG WinQuerySysValue(HWND desktop, SHORT index);

// Message boxes.
inline constexpr USHORT MB_OK = 0x0000;
inline constexpr USHORT MB_OKCANCEL = 0x0001;
inline constexpr USHORT MB_ICONQUESTION = 0x0010;
inline constexpr USHORT MB_ICONEXCLAMATION = 0x0020;
inline constexpr USHORT MB_ICONASTERISK = 0x0030;
inline constexpr USHORT MB_INFORMATION = MB_ICONASTERISK;
inline constexpr USHORT MB_ICONHAND = 0x0040;
inline constexpr USHORT MB_APPLMODAL = 0x0000;
inline constexpr USHORT MB_MOVEABLE = 0x4000;
inline constexpr USHORT MBID_OK = 1;
inline constexpr USHORT MBID_CANCEL = 2;
inline constexpr USHORT MBID_ERROR = 0xFFFF;
USHORT WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ caption, USHORT id, USHORT style);

// Resources.
inline constexpr USHORT RT_POINTER = 1;
inline constexpr USHORT RT_BITMAP = 2;
inline constexpr USHORT RT_MENU = 3;
inline constexpr USHORT RT_DIALOG = 4;

// Menus.
inline constexpr USHORT MIS_TEXT = 0x0001;
inline constexpr USHORT MIS_BITMAP = 0x0002;
inline constexpr USHORT MIS_SEPARATOR = 0x0004;
inline constexpr USHORT MIS_SUBMENU = 0x0010;
inline constexpr USHORT MIA_CHECKED = 0x2000;
inline constexpr USHORT MIA_DISABLED = 0x4000;

// Dialogs.
inline constexpr USHORT DID_OK = 1;
inline constexpr USHORT DID_CANCEL = 2;
inline constexpr USHORT DID_ERROR = 0xFFFF;  // WinDlgBox could not run the dialog
// Runs a modal dialog built from template `id`; returns its dismissal value.
USHORT WinDlgBox(HWND parent, HWND owner, PFNWP proc, HMODULE module, USHORT id, PVOID createParams);
BOOL WinDismissDlg(HWND hwndDlg, USHORT result);
MRESULT WinDefDlgProc(HWND hwndDlg, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, USHORT id, USHORT msg, MPARAM mp1, MPARAM mp2);
BOOL WinSetDlgItemText(HWND hwndDlg, USHORT id, PCSZ text);
// Copies at most size - 1 characters and a NUL; returns the count copied.
USHORT WinQueryDlgItemText(HWND hwndDlg, USHORT id, SHORT size, PSZ buffer);
BOOL WinSetDlgItemShort(HWND hwndDlg, USHORT id, USHORT value, BOOL isSigned);
BOOL WinQueryDlgItemShort(HWND hwndDlg, USHORT id, PSHORT result, BOOL isSigned);

// Control classes, named by index in templates.
inline constexpr USHORT WC_FRAME_INDEX = 1;
inline constexpr USHORT WC_BUTTON_INDEX = 3;
inline constexpr USHORT WC_STATIC_INDEX = 5;
inline constexpr USHORT WC_ENTRYFIELD_INDEX = 6;

// Control styles and messages.
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_ICON = 0x0003;
inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG ES_LEFT = 0x0000;
inline constexpr ULONG ES_AUTOSCROLL = 0x0004;
inline constexpr ULONG ES_MARGIN = 0x0008;
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_AUTORADIOBUTTON = 0x0004;
inline constexpr ULONG BS_DEFAULT = 0x0400;
inline constexpr USHORT BM_SETCHECK = 0x0125;
inline constexpr USHORT BM_QUERYCHECK = 0x0124;
inline constexpr USHORT EM_SETTEXTLIMIT = 0x0143;
inline constexpr USHORT BN_CLICKED = 1;
