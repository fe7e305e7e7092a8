// What a window costs the render: the band copies of a whole image into a
// real client window (its observer's lock, dirty tracking and presentation
// at most once a frame, the main loop serviced after every band) against
// the same copies into a plain surface of the same size, side by side.
//
// Run: build/default/bench/win/bench_win (offscreen unless QT_QPA_PLATFORM
// or a display is set). The last line is "window / plain surface: R".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gpi/surface.h"
#include "host/frame.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace {

constexpr LONG kBitmapCx = 1920;
constexpr LONG kBitmapCy = 1080;
constexpr LONG kClientCx = 1600;
constexpr LONG kClientCy = 900;

MRESULT PlainWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct Setup {
    HAB hab = 0;
    HMQ hmq = 0;
    HWND frame = 0;
    HWND client = 0;
    HPS hpsMemory = 0;
    HPS hpsWindow = 0;
    HPS hpsPlain = 0;
    HDC hdcMemory = 0;
    HDC hdcPlain = 0;
    HBITMAP hbm = 0;
    std::vector<std::uint32_t> plainPixels;
    pm::gpi::Surface plain;
};

Setup setup;

bool init()
{
    Setup& s = setup;
    s.hab = WinInitialize(0);
    s.hmq = WinCreateMsgQueue(s.hab, 0);
    WinRegisterClass(s.hab, "Plain", PlainWndProc, CS_SIZEREDRAW, 0);
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_SHELLPOSITION | FCF_TASKLIST;
    s.frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Plain", nullptr, 0, 0, 1, &s.client);
    if (s.frame == 0)
        return false;
    pm::host::ClientWidget* widget = pm::host::clientWidget(s.client);
    widget->window()->resize(kClientCx, kClientCy);
    QCoreApplication::processEvents();

    SIZEL size{0, 0};
    const ULONG options = PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC;
    s.hdcMemory = DevOpenDC(s.hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    s.hpsMemory = GpiCreatePS(s.hab, s.hdcMemory, &size, options);
    BITMAPINFOHEADER bmp{12, kBitmapCx, kBitmapCy, 1, 24};
    s.hbm = GpiCreateBitmap(s.hpsMemory, &bmp, 0, nullptr, nullptr);
    GpiSetBitmap(s.hpsMemory, s.hbm);
    GpiErase(s.hpsMemory);

    s.hpsWindow = GpiCreatePS(s.hab, WinOpenWindowDC(s.client), &size, options);
    const pm::host::WindowSurface* window = widget->surface();
    s.plainPixels.assign(static_cast<std::size_t>(window->cx()) * window->cy(), 0);
    s.plain.bits = s.plainPixels.data();
    s.plain.cx = window->cx();
    s.plain.cy = window->cy();
    s.hdcPlain = pm::gpi::openSurfaceDC(&s.plain);
    s.hpsPlain = GpiCreatePS(s.hab, s.hdcPlain, &size, options);
    return s.hpsWindow != 0 && s.hpsPlain != 0 && s.hbm != 0;
}

void done()
{
    Setup& s = setup;
    GpiDestroyPS(s.hpsPlain);
    DevCloseDC(s.hdcPlain);
    GpiDestroyPS(s.hpsWindow);
    GpiSetBitmap(s.hpsMemory, NULLHANDLE);
    GpiDestroyPS(s.hpsMemory);
    DevCloseDC(s.hdcMemory);
    GpiDeleteBitmap(s.hbm);
    WinDestroyWindow(s.frame);
    WinDestroyMsgQueue(s.hmq);
    WinTerminate(s.hab);
}

// One image's band copies (bands of `rows` rows, bottom up), with the
// host's events serviced after each, as the main loop would between them.
void copyImage(HPS target, LONG rows)
{
    for (LONG y = 0; y < kBitmapCy; y += rows) {
        POINTL points[3] = {{0, y}, {kBitmapCx, std::min(y + rows, kBitmapCy)}, {0, y}};
        GpiBitBlt(target, setup.hpsMemory, 3, points, ROP_SRCCOPY, BBO_IGNORE);
        QCoreApplication::processEvents();
    }
}

void BM_BandsToWindow(benchmark::State& state)
{
    for (auto _ : state)
        copyImage(setup.hpsWindow, static_cast<LONG>(state.range(0)));
}
void BM_BandsToPlainSurface(benchmark::State& state)
{
    for (auto _ : state)
        copyImage(setup.hpsPlain, static_cast<LONG>(state.range(0)));
}
BENCHMARK(BM_BandsToWindow)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandsToPlainSurface)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

// Both, alternated, best of several rounds.
double ratio(LONG rows)
{
    using clock = std::chrono::steady_clock;
    double bestWindow = 1e30;
    double bestPlain = 1e30;
    for (int round = 0; round < 15; ++round) {
        auto t0 = clock::now();
        copyImage(setup.hpsWindow, rows);
        auto t1 = clock::now();
        copyImage(setup.hpsPlain, rows);
        auto t2 = clock::now();
        bestWindow = std::min(bestWindow, std::chrono::duration<double>(t1 - t0).count());
        bestPlain = std::min(bestPlain, std::chrono::duration<double>(t2 - t1).count());
    }
    std::printf("bands of %d rows: window %.3f ms, plain surface %.3f ms\n", rows, bestWindow * 1e3,
                bestPlain * 1e3);
    return bestWindow / bestPlain;
}

}  // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!init()) {
        std::fprintf(stderr, "bench_win: could not set up the window\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double perRow = ratio(1);
    const double perBlock = ratio(64);
    std::printf("window / plain surface, bands of 1 row: %.3f\n", perRow);
    std::printf("window / plain surface: %.3f\n", perBlock);
    benchmark::Shutdown();
    done();
    return 0;
}
