// zorvinte-demo: renders the start view headless with the real render thread
// and its handshake, then tells what it did and shows a small thumbnail.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/gpi/surface.h"
#include "pm/process.h"
#include "pm/win.h"
#include "render/params.h"
#include "render/thread.h"

namespace {

constexpr SHORT kWidth = 640;
constexpr SHORT kHeight = 400;
// Drawing coordinates are device pels, and GPIA_ASSOC ties each presentation space to its device
// context at creation, so both contexts must be open first.
constexpr ULONG kPsOptions = PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC;
constexpr char kClass[] = "ZorvinteDemo";

RenderParams params{};
alignas(16) char renderStack[8192];
// The client window's stand-in: it receives the band copies.
std::uint32_t windowBits[kWidth * kHeight];

// Both are written on the main thread: started before the render thread exists, elapsed when the
// completion message is dispatched.
std::chrono::steady_clock::time_point started;
std::chrono::steady_clock::duration elapsed;
unsigned long completions = 0;

// The samples a render of cx x cy takes: one per block of every pass.
unsigned long SamplesOfRender(int cx, int cy)
{
    // Partial blocks at the edges count, hence the rounding up. For 640 x 400 the passes take 70 +
    // 260 + 1000 + 4000 + 16000 + 64000 + 256000 = 341330 samples.
    unsigned long total = 0;
    for (int block = 64; block > 0; block /= 2)
        total += static_cast<unsigned long>((cx + block - 1) / block) * static_cast<unsigned long>((cy + block - 1) / block);
    return total;
}

MRESULT DemoWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    // RenderImage posts this message, but it is handled here on the main thread by WinDispatchMsg,
    // so the counter needs no lock. The WM_QUIT posted in turn makes WinGetMsg return false and
    // ends main's loop.
    if (msg == WM_IMAGECOMPLETE) {
        ++completions;
        elapsed = std::chrono::steady_clock::now() - started;
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void printThumbnail(int columns, int rows)
{
    static const char kRamp[] = " .:-=+*#%@";
    // The array holds ten characters and the terminator, so this is 9, the index of the densest
    // one.
    constexpr int kSteps = sizeof kRamp - 2;
    const int cellX = kWidth / columns, cellY = kHeight / rows;
    for (int row = rows - 1; row >= 0; --row) {  // the image's top first
        // Room for 255 columns and the terminator.
        char line[256];
        int n = 0;
        for (int column = 0; column < columns; ++column) {
            int black = 0;
            for (int y = row * cellY; y < (row + 1) * cellY; ++y)
                for (int x = column * cellX; x < (column + 1) * cellX; ++x)
                    black += windowBits[y * kWidth + x] == 0;
            // Adding half a cell rounds to the nearest step. With 128 pels to a cell, 7 black ones
            // give 127 / 128 = 0, a blank; 64 give 640 / 128 = 5, a plus sign; all 128 give 9.
            line[n++] = kRamp[(black * kSteps + cellX * cellY / 2) / (cellX * cellY)];
        }
        line[n] = '\0';
        std::printf("  |%s|\n", line);
    }
}

}  // namespace

int main()
{
    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, kClass, DemoWndProc, 0, 0);
    // An object window is never shown; it only gives the render thread a handle to post to.
    const HWND hwnd = WinCreateWindow(HWND_OBJECT, kClass, "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);

    pm::gpi::Surface window{windowBits, kWidth, kHeight, nullptr};
    SIZEL page{0, 0};
    const HDC hdcWindow = pm::gpi::openSurfaceDC(&window);
    const HDC hdcMemory = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    params.hpsWindow = GpiCreatePS(hab, hdcWindow, &page, kPsOptions);
    params.hpsMemory = GpiCreatePS(hab, hdcMemory, &page, kPsOptions);
    LONG formats[2] = {1, 32};
    GpiQueryDeviceBitmapFormats(params.hpsWindow, 2, formats);
    BITMAPINFOHEADER header{12, kWidth, kHeight, USHORT(formats[0]), USHORT(formats[1])};
    const HBITMAP hbmImage = GpiCreateBitmap(params.hpsMemory, &header, 0, nullptr, nullptr);
    if (hbmImage == NULLHANDLE) {
        std::fprintf(stderr, "zorvinte-demo: could not create the %d x %d bitmap\n", kWidth, kHeight);
        return 1;
    }
    // A memory context has no pels to draw on until a bitmap is selected, so this comes before the
    // erase.
    GpiSetBitmap(params.hpsMemory, hbmImage);
    GpiErase(params.hpsMemory);

    params.view = kInitialView;
    params.colors = {1, 1, 256};
    params.restartRequested = 1;
    params.terminateRequested = 0;
    params.maxIterations = kInitialIterations;
    params.hwndClient = hwnd;
    params.cxBitmap = kWidth;
    params.cyBitmap = kHeight;
    // With no status line the visible height equals the bitmap's, so CopyBand clips nothing away.
    params.cxClient = kWidth;
    params.cyClient = kHeight;
    params.cyStatusLine = 0;

    // Window creation's side of the handshake. The thread keeps the normal
    // priority, so that the time measured means something on a busy machine.
    DosSemSet(&params.semBusy);
    // The gate is opened before the thread exists, so its first wait on semStart returns at once.
    DosSemClear(&params.semStart);
    started = std::chrono::steady_clock::now();
    // The thread reads params as soon as it runs, so every field is filled in by now. The record
    // and the stack are static and outlive this call.
    if (_beginthread(RenderThread, renderStack, sizeof renderStack, &params) == -1) {
        std::fprintf(stderr, "zorvinte-demo: could not start the render thread\n");
        return 1;
    }

    QMSG qmsg{};
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);

    // The shutdown's side.
    params.terminateRequested = 1;
    params.restartRequested = 1;
    // The finished render left this gate closed. Both flags are set before it opens, so the woken
    // thread finds the request to end and starts no other render.
    DosSemClear(&params.semStart);
    // Once this returns, no render is drawing or will begin, so the pels can be read and the
    // graphics objects released.
    DosSemWait(&params.semBusy, SEM_INDEFINITE_WAIT);

    long black = 0;
    for (std::uint32_t pel : windowBits)
        black += pel == 0;

    std::printf("Zorvinte demo: the start view (%.2f to %.2f, %.2f to %.2f), limit %u, 256 colours\n",
                params.view.realMin, params.view.realMax, params.view.imagMin, params.view.imagMax,
                unsigned(params.maxIterations));
    std::printf("size:     %d x %d\n", kWidth, kHeight);
    std::printf("passes:   7 (blocks of 64, 32, 16, 8, 4, 2 and 1 pels)\n");
    std::printf("renders:  %lu\n", completions);
    std::printf("samples:  %lu\n", SamplesOfRender(kWidth, kHeight));
    std::printf("elapsed:  %.1f ms\n", std::chrono::duration<double, std::milli>(elapsed).count());
    std::printf("black (inside) pixels: %ld of %d\n", black, kWidth * kHeight);
    std::printf("thumbnail (one character for 8 x 16 pels, denser is more inside):\n");
    printThumbnail(80, 25);

    // Release runs backwards: a bitmap still selected cannot be deleted, and a presentation space
    // goes before the device context it is tied to.
    GpiSetBitmap(params.hpsMemory, NULLHANDLE);
    GpiDestroyPS(params.hpsWindow);
    GpiDestroyPS(params.hpsMemory);
    DevCloseDC(hdcMemory);
    GpiDeleteBitmap(hbmImage);
    DevCloseDC(hdcWindow);
    WinDestroyWindow(hwnd);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
