// Painting: the visible part of the bitmap and the view bounds in the status
// line; and the notice of a completed image.
#include <cstdio>

#include "shell/shell.h"

LONG FormatViewBounds(const ViewRect& view)
{
    // Large bounds widen their fields; the text is then cut to the buffer.
    const int cch = std::snprintf(szStatusText, sizeof szStatusText,
                                  " Real: %#11.8f, %#11.8f  Img: %#11.8f, %#11.8f  ", view.realMin, view.realMax,
                                  view.imagMin, view.imagMax);
    if (cch < 0)
        return 0;
    return cch < static_cast<int>(sizeof szStatusText) ? cch : static_cast<LONG>(sizeof szStatusText - 1);
}

MRESULT PaintClient(HWND hwnd)
{
    DosEnterCritSec();
    WinBeginPaint(hwnd, renderParams.hpsWindow, nullptr);
    GpiErase(renderParams.hpsWindow);

    // The bitmap's lower-left part, unscaled, below the status line.
    const SHORT cyImage = static_cast<SHORT>(renderParams.cyClient - renderParams.cyStatusLine);
    POINTL aptl[3] = {{0, 0}, {renderParams.cxClient, cyImage}, {0, 0}};
    GpiBitBlt(renderParams.hpsWindow, renderParams.hpsMemory, 3, aptl, ROP_SRCCOPY, BBO_IGNORE);

    const LONG cch = FormatViewBounds(renderParams.view);
    POINTL ptl = {0, static_cast<SHORT>(renderParams.cyClient - renderParams.cyStatusLine + cyDescender)};
    GpiCharStringAt(renderParams.hpsWindow, &ptl, cch, szStatusText);

    WinEndPaint(renderParams.hpsWindow);
    DosExitCritSec();
    return MRFROMSHORT(0);
}

MRESULT ImageComplete(HWND hwnd)
{
    WinMessageBox(HWND_DESKTOP, hwnd, "The image is completed.", kCaption, 0,
                  MB_OK | MB_ICONASTERISK | MB_MOVEABLE | MB_APPLMODAL);
    return MRFROMSHORT(0);
}
