// The client window: its dispatch, and the messages that bracket its life.
#include "shell/shell.h"

// Dispatches the client window's messages and owns the drawing objects that live as long as the
// window. CreateClient builds a presentation space for the window and one over a memory bitmap,
// fills renderParams from their measurements, and starts the render thread last. From then on that
// record is shared between the two threads, so SizeClient changes it inside a critical section.
// DestroyClient stops the thread before it takes the drawing objects apart.
HDC hdcWindow;
HDC hdcMemory;
HBITMAP hbmImage;
SHORT cxStatusText;
SHORT cyDescender;
CHAR szStatusText[80];

namespace {

void ShowFailure(HWND hwnd, PCSZ text)
{
    WinMessageBox(HWND_DESKTOP, hwnd, text, kCaption, 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE | MB_APPLMODAL);
}

}  // namespace

// Whatever has no case here goes to WinDefWindowProc. The result of CreateClient is handed back as
// it is, because a nonzero reply to WM_CREATE makes the system abandon the window.
MRESULT ImageWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        return CreateClient(hwnd);
    case WM_DESTROY:
        return DestroyClient();
    case WM_SIZE:
        return SizeClient(mp2);
    case WM_COMMAND:
        return RunMenuCommand(hwnd, msg, mp1, mp2);
    case WM_PAINT:
        return PaintClient(hwnd);
    case WM_MOUSEMOVE:
        return MouseMove(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
        return Button1Down(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DBLCLK:
        return Button1DoubleClick(hwnd, msg, mp1, mp2);
    case WM_CHAR:
        return CancelTrackingOnKey();
    case WM_SETFOCUS:
        return FocusChange(hwnd, msg, mp1, mp2);
    case WM_IMAGECOMPLETE:
        return ImageComplete(hwnd);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT CreateClient(HWND hwnd)
{
    // A zero page size makes GpiCreatePS use the device's own size.
    SIZEL sizl = {0, 0};
    const ULONG psOptions = PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC;
    static_assert(PU_PELS + GPIF_DEFAULT + GPIT_MICRO + GPIA_ASSOC == 0x00005008);

    hdcWindow = WinOpenWindowDC(hwnd);
    renderParams.hpsWindow = GpiCreatePS(hab, hdcWindow, &sizl, psOptions);

    // The status line is as tall as the font's text box, and the pointer
    // readout starts where the bounds text of a view of zeros ends.
    POINTL box[TXTBOX_COUNT];
    // Has to come before the measurement, which reads szStatusText up to the length returned here.
    const LONG cch = FormatViewBounds(ViewRect{0.0, 0.0, 0.0, 0.0});
    GpiQueryTextBox(renderParams.hpsWindow, cch, szStatusText, TXTBOX_COUNT, box);
    cxStatusText = static_cast<SHORT>(box[TXTBOX_CONCAT].x);
    // The box is relative to the baseline, so its bottom is negative when the font has descenders.
    // With a top of 13 and a bottom of -3, cyDescender is 3 and cyStatusLine is 16.
    cyDescender = static_cast<SHORT>(-box[TXTBOX_BOTTOMLEFT].y);
    renderParams.cyStatusLine = static_cast<SHORT>(box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y);

    hdcMemory = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    renderParams.hpsMemory = GpiCreatePS(hab, hdcMemory, &sizl, psOptions);

    // The bitmap covers the full-screen client area less the menu bar and the
    // status line, whatever the window's size.
    const LONG cxFullScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN);
    const LONG cyMenu = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    const LONG cyFullScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN);
    renderParams.cxBitmap = static_cast<SHORT>(cxFullScreen);
    renderParams.cyBitmap = static_cast<SHORT>(cyFullScreen - cyMenu - renderParams.cyStatusLine);

    // Room for one pair, planes and bits per pixel; the first pair returned is the format that
    // suits the device best.
    LONG formats[2] = {0, 0};
    GpiQueryDeviceBitmapFormats(renderParams.hpsWindow, 2, formats);

    BITMAPINFOHEADER bmp = {};
    bmp.cbFix = sizeof bmp;
    bmp.cx = static_cast<USHORT>(renderParams.cxBitmap);
    bmp.cy = static_cast<USHORT>(renderParams.cyBitmap);
    bmp.cPlanes = static_cast<USHORT>(formats[0]);
    bmp.cBitCount = static_cast<USHORT>(formats[1]);
    hbmImage = GpiCreateBitmap(renderParams.hpsMemory, &bmp, 0, nullptr, nullptr);
    if (hbmImage == NULLHANDLE) {
        ShowFailure(hwnd, "Could not create bitmap for storing image.");
        return MRFROMSHORT(1);
    }
    GpiSetBitmap(renderParams.hpsMemory, hbmImage);
    // A new bitmap has undefined contents until it is erased.
    GpiErase(renderParams.hpsMemory);

    LONG colors = 0;
    DevQueryCaps(hdcWindow, CAPS_COLORS, 1, &colors);
    ColorChoice& choice = renderParams.colors;
    // A device with 16 to 255 colors gets the 16 color choice. Other counts except 2 get 256, so 8
    // does too, as does the initial 0 if the query stores nothing.
    if (colors == 2) {
        choice = ColorChoice{0, 0, 2};
    } else if (colors < 16 || colors >= 256) {
        choice = ColorChoice{1, 1, 256};
    } else {
        choice = ColorChoice{1, 0, 16};
    }

    // These fields are set before the thread starts, so it finds them complete from its first
    // read.
    renderParams.restartRequested = 1;
    renderParams.terminateRequested = 0;
    renderParams.maxIterations = kInitialIterations;
    renderParams.hwndClient = hwnd;

    if (StartRenderThread() == -1) {
        ShowFailure(hwnd, "Could not create second thread.");
        return MRFROMSHORT(1);
    }
    return MRFROMSHORT(0);
}

MRESULT SizeClient(MPARAM mp2)
{
    // Keeps the render thread from running between the two stores and seeing a new width with an
    // old height.
    DosEnterCritSec();
    renderParams.cxClient = static_cast<SHORT>(SHORT1FROMMP(mp2));
    renderParams.cyClient = static_cast<SHORT>(SHORT2FROMMP(mp2));
    DosExitCritSec();
    return MRFROMSHORT(0);
}

MRESULT DestroyClient(void)
{
    // A selection holds the critical section, and the render thread cannot
    // reach the end of its render while it is held: end the selection first.
    CancelTracking();
    StopRenderThread();

    // A bitmap cannot be deleted while it is set in a presentation space, so it is released first.
    GpiSetBitmap(renderParams.hpsMemory, NULLHANDLE);
    GpiDestroyPS(renderParams.hpsWindow);
    GpiDestroyPS(renderParams.hpsMemory);
    // Only the memory context is closed here; the system closes the one from WinOpenWindowDC
    // together with its window.
    DevCloseDC(hdcMemory);
    GpiDeleteBitmap(hbmImage);
    FinishRenderThread();
    return MRFROMSHORT(0);
}
