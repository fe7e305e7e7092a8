// The rubber-band zoom (double-click, move, click) and the pointer readout.
#include <cstdio>

#include "dialogs/bounds.h"
#include "shell/shell.h"

SHORT fTracking;
POINTL ptlAnchor;
POINTL ptlCurrent;

namespace {

POINTL PointFromMP(MPARAM mp)
{
    return POINTL{static_cast<SHORT>(SHORT1FROMMP(mp)), static_cast<SHORT>(SHORT2FROMMP(mp))};
}

// Blanks that the readout draws after its text to the client's right edge:
// their character cells paint the background over whatever a longer readout
// left in the strip.
CHAR szBlanks[] = "                                "
                  "                                "
                  "                                "
                  "                                ";
static_assert(sizeof szBlanks == 128 + 1);

// The point of the plane under a client position, through the bitmap's grid.
void ShowPointerReadout(POINTL ptlMouse)
{
    GpiSetBackMix(renderParams.hpsWindow, BM_OVERPAINT);
    POINTL ptl = {cxStatusText, static_cast<SHORT>(renderParams.cyClient - renderParams.cyStatusLine + cyDescender)};

    const ViewRect& view = renderParams.view;
    const double re = static_cast<double>(ptlMouse.x) * (view.realMax - view.realMin) / renderParams.cxBitmap +
                      view.realMin;
    const double im = static_cast<double>(ptlMouse.y) * (view.imagMax - view.imagMin) / renderParams.cyBitmap +
                      view.imagMin;

    // Values of very large magnitude are cut to the buffer.
    int cch = std::snprintf(szStatusText, sizeof szStatusText, "Mou: %#11.8f, %#11.8f", re, im);
    if (cch < 0)
        return;
    if (cch >= static_cast<int>(sizeof szStatusText))
        cch = sizeof szStatusText - 1;
    GpiCharStringAt(renderParams.hpsWindow, &ptl, cch, szStatusText);

    // The rest of the strip, to the client's right edge. A text that cannot
    // be measured leaves its box empty, and then no blanks are drawn.
    const LONG cchBlanks = sizeof szBlanks - 1;
    POINTL boxText[TXTBOX_COUNT] = {};
    POINTL boxBlanks[TXTBOX_COUNT] = {};
    GpiQueryTextBox(renderParams.hpsWindow, cch, szStatusText, TXTBOX_COUNT, boxText);
    GpiQueryTextBox(renderParams.hpsWindow, cchBlanks, szBlanks, TXTBOX_COUNT, boxBlanks);
    const LONG cxText = boxText[TXTBOX_CONCAT].x;
    const LONG cxBlanks = boxBlanks[TXTBOX_CONCAT].x;
    ptl.x += cxText;
    while (cxText > 0 && cxBlanks > 0 && ptl.x < renderParams.cxClient) {
        GpiCharStringAt(renderParams.hpsWindow, &ptl, cchBlanks, szBlanks);
        ptl.x += cxBlanks;
    }
}

// New bounds of one axis from the old minimum and extent and the two corners.
void ZoomAxis(double lo, double hi, LONG a, LONG b, SHORT cBitmap, double* newLo, double* newHi)
{
    const double extent = hi - lo;
    const LONG pxLo = a < b ? a : b;
    const LONG pxHi = a < b ? b : a;
    *newLo = static_cast<double>(pxLo) * extent / cBitmap + lo;
    *newHi = static_cast<double>(pxHi) * extent / cBitmap + lo;
}

bool InBoundRange(double value) { return value >= -kBoundLimit && value <= kBoundLimit; }

}  // namespace

void DrawTrackingRect(HPS hps, POINTL ptl1, POINTL ptl2)
{
    if (ptl1.x == ptl2.x || ptl1.y == ptl2.y)
        return;
    RECTL rcl;
    rcl.xLeft = ptl1.x < ptl2.x ? ptl1.x : ptl2.x;
    rcl.yBottom = ptl1.y < ptl2.y ? ptl1.y : ptl2.y;
    rcl.xRight = ptl1.x < ptl2.x ? ptl2.x : ptl1.x;
    rcl.yTop = ptl1.y < ptl2.y ? ptl2.y : ptl1.y;
    WinInvertRect(hps, &rcl);
}

MRESULT Button1DoubleClick(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (!fTracking) {
        DosEnterCritSec();
        fTracking = 1;
        WinSetCapture(HWND_DESKTOP, hwnd);
        ptlCurrent = ptlAnchor = PointFromMP(mp1);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT MouseMove(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (fTracking) {
        DrawTrackingRect(renderParams.hpsWindow, ptlAnchor, ptlCurrent);
        ptlCurrent = PointFromMP(mp1);
        DrawTrackingRect(renderParams.hpsWindow, ptlAnchor, ptlCurrent);
        ShowPointerReadout(ptlCurrent);
    } else {
        DosEnterCritSec();
        ShowPointerReadout(PointFromMP(mp1));
        DosExitCritSec();
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT Button1Down(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (fTracking) {
        fTracking = 0;
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        ptlCurrent = PointFromMP(mp1);
        DrawTrackingRect(renderParams.hpsWindow, ptlAnchor, ptlCurrent);

        // A zoom outwards past the range of a bound keeps the view as it is.
        ViewRect& view = renderParams.view;
        ViewRect zoomed;
        ZoomAxis(view.realMin, view.realMax, ptlAnchor.x, ptlCurrent.x, renderParams.cxBitmap, &zoomed.realMin,
                 &zoomed.realMax);
        ZoomAxis(view.imagMin, view.imagMax, ptlAnchor.y, ptlCurrent.y, renderParams.cyBitmap, &zoomed.imagMin,
                 &zoomed.imagMax);
        if (InBoundRange(zoomed.realMin) && InBoundRange(zoomed.realMax) && InBoundRange(zoomed.imagMin) &&
            InBoundRange(zoomed.imagMax))
            view = zoomed;

        RequestRestart(hwnd);
        DosExitCritSec();
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT CancelTrackingOnKey(void)
{
    CancelTracking();
    return MRFROMSHORT(0);
}

// A selection lives on the capture. Where the platform takes the capture
// away as the focus leaves the window (a desktop that cannot hold the
// pointer for it), the selection ends as a key would end it, so that the
// lock is not held for a window the user has left. A focus change that
// leaves the capture in place (a message box over the window) changes
// nothing.
MRESULT FocusChange(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (fTracking && !SHORT1FROMMP(mp2) && WinQueryCapture(HWND_DESKTOP) != hwnd)
        CancelTracking();
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void CancelTracking(void)
{
    if (!fTracking)
        return;
    fTracking = 0;
    DrawTrackingRect(renderParams.hpsWindow, ptlAnchor, ptlCurrent);
    WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    DosExitCritSec();
}
