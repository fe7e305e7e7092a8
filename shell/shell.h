// The application shell's shared state and procedures.
#pragma once

#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "render/params.h"
#include "resources/ids.h"

// Program-wide, set once at start.
extern HAB hab;
extern ULONG flFrameFlags;

// The one record that the render thread shares.
extern RenderParams renderParams;

// Owned by the client window, valid from a successful WM_CREATE to WM_DESTROY.
extern HDC hdcWindow;
extern HDC hdcMemory;
extern HBITMAP hbmImage;
extern SHORT cxStatusText;
extern SHORT cyDescender;
extern CHAR szStatusText[80];
extern int tidRender;

// The rubber-band selection.
extern SHORT fTracking;
extern POINTL ptlAnchor;
extern POINTL ptlCurrent;

inline constexpr PCSZ kClientClass = "Zorvinte";

// The entry function: the whole life of the main thread. Returns 0 after the
// window has been closed, 1 when it could not be created.
int ZorvinteMain(void);
// Its first and last steps: the anchor block, the queue, the client class
// and the frame with its client (0 if it could not be made); and the
// frame's destruction, the queue's and the anchor block's.
HWND OpenViewer(PHWND hwndClient);
void CloseViewer(HWND hwndFrame);

MRESULT ImageWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Handlers of ImageWndProc, one group per concern.
MRESULT CreateClient(HWND hwnd);
MRESULT SizeClient(MPARAM mp2);
MRESULT DestroyClient(void);
MRESULT PaintClient(HWND hwnd);
MRESULT ImageComplete(HWND hwnd);
MRESULT RunMenuCommand(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT Button1DoubleClick(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT MouseMove(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT Button1Down(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT CancelTrackingOnKey(void);
MRESULT FocusChange(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Ends a selection in progress: the rectangle erased, the capture released and
// the selection's hold on the critical section given up.
void CancelTracking(void);

// The view-bounds text of the status line, formatted into szStatusText;
// returns the number of characters (at most sizeof szStatusText - 1).
LONG FormatViewBounds(const ViewRect& view);

// The main thread's half of the handshake (handshake.cpp). The start, once
// window creation has stored the record's creation values: the render
// thread's id, or -1 when it could not be started.
int StartRenderThread(void);
// The restart that a confirmed dialog and the end of a zoom both make, inside
// the critical section: the render thread drops what it does and starts anew.
void RequestRestart(HWND hwnd);
// The shutdown, outside the critical section: returns once the render thread
// has stopped drawing, without waiting for it to run.
void StopRenderThread(void);
// After the graphics objects are released: lets the stopped render thread go
// on to its end, drawing nothing.
void FinishRenderThread(void);
