// zorvinte-demo: runs the viewer on the headless host until its start view
// is completed, then tells what it did and shows a small thumbnail.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pm/dos.h"
#include "pm/headless.h"
#include "pm/win.h"
#include "render/params.h"
#include "render/thread.h"
#include "shell/shell.h"

namespace {

constexpr SHORT kWidth = 640;
constexpr SHORT kHeight = 400;

// The client window's pixels when the image was completed.
std::vector<std::uint32_t> windowBits;

std::chrono::steady_clock::time_point started;
std::chrono::steady_clock::duration elapsed;
unsigned long completions = 0;

// The samples a render of cx x cy takes: one per block of every pass.
unsigned long SamplesOfRender(int cx, int cy)
{
    unsigned long total = 0;
    for (int block = 64; block > 0; block /= 2)
        total += static_cast<unsigned long>((cx + block - 1) / block) * static_cast<unsigned long>((cy + block - 1) / block);
    return total;
}

void printThumbnail(int columns, int rows)
{
    static const char kRamp[] = " .:-=+*#%@";
    constexpr int kSteps = sizeof kRamp - 2;
    const int cellX = kWidth / columns, cellY = kHeight / rows;
    for (int row = rows - 1; row >= 0; --row) {  // the image's top first
        char line[256];
        int n = 0;
        for (int column = 0; column < columns; ++column) {
            int black = 0;
            for (int y = row * cellY; y < (row + 1) * cellY; ++y)
                for (int x = column * cellX; x < (column + 1) * cellX; ++x)
                    black += windowBits[y * kWidth + x] == 0;
            line[n++] = kRamp[(black * kSteps + cellX * cellY / 2) / (cellX * cellY)];
        }
        line[n] = '\0';
        std::printf("  |%s|\n", line);
    }
}

}  // namespace

int main()
{
    // The viewer on a headless display whose full-screen client area is the
    // demo's size, with no title bar, menu bar or status line to take off.
    pm::headless::configure(pm::headless::plainDisplay(kWidth, kHeight, 0));
    // The completion notice ends the demo.
    pm::headless::watchMessageBoxes([](PCSZ text, PCSZ, USHORT) -> USHORT {
        if (std::strcmp(text, "The image is completed.") == 0) {
            ++completions;
            elapsed = std::chrono::steady_clock::now() - started;
            windowBits = pm::headless::pixels(renderParams.hwndClient).bits;
            WinPostMsg(renderParams.hwndClient, WM_CLOSE, nullptr, nullptr);
        }
        return MBID_OK;
    });

    // The entry function's steps.
    started = std::chrono::steady_clock::now();
    HWND hwndClient = NULLHANDLE;
    const HWND hwndFrame = OpenViewer(&hwndClient);
    if (hwndFrame == NULLHANDLE) {
        std::fprintf(stderr, "zorvinte-demo: the viewer could not start\n");
        CloseViewer(hwndFrame);
        return 1;
    }
    // The render thread keeps the normal priority, so that the time measured
    // means something on a busy machine.
    DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<USHORT>(tidRender));

    QMSG qmsg{};
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    const ViewRect view = renderParams.view;
    const USHORT limit = renderParams.maxIterations;
    CloseViewer(hwndFrame);
    if (windowBits.size() != std::size_t(kWidth) * std::size_t(kHeight)) {
        std::fprintf(stderr, "zorvinte-demo: the image was not completed\n");
        return 1;
    }

    long black = 0;
    for (std::uint32_t pel : windowBits)
        black += pel == 0;

    std::printf("Zorvinte demo: the start view (%.2f to %.2f, %.2f to %.2f), limit %u, 256 colours\n",
                view.realMin, view.realMax, view.imagMin, view.imagMax, unsigned(limit));
    std::printf("size:     %d x %d\n", kWidth, kHeight);
    std::printf("passes:   7 (blocks of 64, 32, 16, 8, 4, 2 and 1 pels)\n");
    std::printf("renders:  %lu\n", completions);
    std::printf("samples:  %lu\n", SamplesOfRender(kWidth, kHeight));
    std::printf("elapsed:  %.1f ms\n", std::chrono::duration<double, std::milli>(elapsed).count());
    std::printf("black (inside) pixels: %ld of %d\n", black, kWidth * kHeight);
    std::printf("thumbnail (one character for 8 x 16 pels, denser is more inside):\n");
    printThumbnail(80, 25);

    return 0;
}
