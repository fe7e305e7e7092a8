#include "rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/process.h"
#include "pm/win.h"
#include "render/colors.h"
#include "render/iterate.h"
#include "render/thread.h"
#include "tests/support/render_counters.h"

namespace rig {
namespace {

constexpr USHORT WM_TICK = WM_USER + 2;
constexpr USHORT WM_SENTINEL = WM_USER + 3;
constexpr ULONG kPsOptions = PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC;
constexpr char kClass[] = "RenderRig";

Rig* current = nullptr;
std::atomic<bool> sentinelSeen{false};

// Stacks of the render threads. A thread may still be leaving on its stack
// after it has reported its end, so none is reused.
alignas(16) char stacks[64][8192];
int stacksUsed = 0;

}  // namespace

Rig::Rig(Size size, ViewRect view, SHORT colorCount, USHORT limit)
{
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    WinRegisterClass(hab_, kClass, &Rig::WindowProc, 0, 0);
    hwnd_ = WinCreateWindow(HWND_OBJECT, kClass, "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
    current = this;

    windowBits_.assign(std::size_t(std::max<int>(size.cxClient, 0)) * std::size_t(std::max<int>(size.cyClient, 0)), 0xDEADBEu);
    windowSurface_ = {windowBits_.data(), size.cxClient, size.cyClient, this};
    readBits_.assign(std::size_t(size.cxBitmap) * std::size_t(size.cyBitmap), 0);
    readSurface_ = {readBits_.data(), size.cxBitmap, size.cyBitmap, nullptr};

    SIZEL page{0, 0};
    hdcWindow_ = pm::gpi::openSurfaceDC(&windowSurface_);
    params_.hpsWindow = GpiCreatePS(hab_, hdcWindow_, &page, kPsOptions);
    hdcMemory_ = DevOpenDC(hab_, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    params_.hpsMemory = GpiCreatePS(hab_, hdcMemory_, &page, kPsOptions);
    LONG formats[2] = {1, 32};
    GpiQueryDeviceBitmapFormats(params_.hpsWindow, 2, formats);
    BITMAPINFOHEADER header{12, USHORT(size.cxBitmap), USHORT(size.cyBitmap), USHORT(formats[0]), USHORT(formats[1])};
    hbm_ = GpiCreateBitmap(params_.hpsMemory, &header, 0, nullptr, nullptr);
    GpiSetBitmap(params_.hpsMemory, hbm_);
    GpiErase(params_.hpsMemory);
    hdcRead_ = pm::gpi::openSurfaceDC(&readSurface_);
    hpsRead_ = GpiCreatePS(hab_, hdcRead_, &page, kPsOptions);

    params_.view = view;
    params_.colors = {1, 1, colorCount};
    params_.restartRequested = 1;
    params_.terminateRequested = 0;
    params_.maxIterations = limit;
    params_.hwndClient = hwnd_;
    params_.cxBitmap = size.cxBitmap;
    params_.cyBitmap = size.cyBitmap;
    params_.cxClient = size.cxClient;
    params_.cyClient = size.cyClient;
    params_.cyStatusLine = size.cyStatusLine;
}

Rig::~Rig()
{
    if (started_ && !ended_) {
        shutdown();
        if (!waitThreadEnded())
            return;  // the thread may still draw: keep everything it uses
    }
    GpiSetBitmap(params_.hpsMemory, NULLHANDLE);
    GpiDestroyPS(params_.hpsWindow);
    GpiDestroyPS(params_.hpsMemory);
    GpiDestroyPS(hpsRead_);
    DevCloseDC(hdcMemory_);
    DevCloseDC(hdcWindow_);
    DevCloseDC(hdcRead_);
    GpiDeleteBitmap(hbm_);
    drain();
    WinDestroyWindow(hwnd_);
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
    current = nullptr;
}

void Rig::start()
{
    DosSemSet(&params_.semBusy);
    DosSemClear(&params_.semStart);
    DosEnterCritSec();
    rendersBefore_ = renderCounters.renders;
    DosExitCritSec();
    stack_ = stacks[stacksUsed++];
    started_ = true;
    const int tid = _beginthread(&Rig::ThreadEntry, stack_, sizeof stacks[0], this);
    ASSERT_NE(tid, -1);
}

void Rig::ThreadEntry(void* arg)
{
    Rig* rig = static_cast<Rig*>(arg);
    RenderThread(&rig->params_);
    rig->ended_ = true;
}

unsigned long Rig::requestRestart(const ViewRect& view, SHORT colorCount, USHORT limit)
{
    DosEnterCritSec();
    const unsigned long drawn = renderCounters.samples;
    params_.view = view;
    params_.colors.colorCount = colorCount;
    params_.maxIterations = limit;
    params_.restartRequested = 1;
    DosSemClear(&params_.semStart);
    DosExitCritSec();
    return drawn;
}

bool Rig::shutdown()
{
    params_.terminateRequested = 1;
    params_.restartRequested = 1;
    DosSemClear(&params_.semStart);
    const LONG ms = LONG(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count());
    return DosSemWait(&params_.semBusy, ms) == NO_ERROR;
}

bool Rig::waitThreadEnded()
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!ended_) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

MRESULT Rig::WindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_IMAGECOMPLETE:
        if (current != nullptr && LONGFROMMP(mp1) == 0 && LONGFROMMP(mp2) == 0)
            ++current->completions_;
        return nullptr;
    case WM_TICK:
        return nullptr;
    case WM_SENTINEL:
        sentinelSeen = true;
        return nullptr;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

bool Rig::pumpUntil(const std::function<bool()>& done, Seconds patience)
{
    // WinGetMsg has no time-out: a ticker makes sure it returns now and then.
    std::atomic<bool> ticking{true};
    std::thread ticker([&] {
        while (ticking) {
            WinPostMsg(hwnd_, WM_TICK, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool met = done();
    QMSG qmsg{};
    while (!met && std::chrono::steady_clock::now() < deadline) {
        WinGetMsg(hab_, &qmsg, NULLHANDLE, 0, 0);
        WinDispatchMsg(hab_, &qmsg);
        met = done();
    }
    ticking = false;
    ticker.join();
    return met;
}

void Rig::drain()
{
    sentinelSeen = false;
    WinPostMsg(hwnd_, WM_SENTINEL, nullptr, nullptr);
    pumpUntil([] { return sentinelSeen.load(); });
}

unsigned long Rig::renders()
{
    DosEnterCritSec();
    const unsigned long n = renderCounters.renders - rendersBefore_;
    DosExitCritSec();
    return n;
}

unsigned long Rig::samples()
{
    DosEnterCritSec();
    const unsigned long n = renderCounters.samples;
    DosExitCritSec();
    return n;
}

unsigned long Rig::samplesBeforeLatestRender()
{
    DosEnterCritSec();
    const unsigned long n = renderCounters.renderStartSamples;
    DosExitCritSec();
    return n;
}

unsigned long Rig::samplesOfLatestRender()
{
    DosEnterCritSec();
    const unsigned long n = renderCounters.samples - renderCounters.renderStartSamples;
    DosExitCritSec();
    return n;
}

bool Rig::waitForSamples(unsigned long count)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (samplesOfLatestRender() < count || renders() == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool Rig::holdAfterSamples(unsigned long count)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        DosEnterCritSec();
        if (renders() != 0 && samplesOfLatestRender() >= count)
            return true;
        DosExitCritSec();
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
}

Pixels Rig::bitmap()
{
    POINTL points[3] = {{0, 0}, {params_.cxBitmap, params_.cyBitmap}, {0, 0}};
    DosEnterCritSec();
    GpiBitBlt(hpsRead_, params_.hpsMemory, 3, points, ROP_SRCCOPY, BBO_OR);
    DosExitCritSec();
    return readBits_;
}

Pixels Rig::window()
{
    std::lock_guard<std::mutex> hold(surfaceLock_);
    return windowBits_;
}

std::vector<Band> Rig::bands()
{
    std::lock_guard<std::mutex> hold(bandsLock_);
    return bands_;
}

void Rig::changed(const RECTL& rect)
{
    // Called by the drawing thread with the surface locked.
    Band band{rect, {}};
    const LONG x0 = std::max<LONG>(rect.xLeft, 0), x1 = std::min<LONG>(rect.xRight, windowSurface_.cx);
    const LONG y0 = std::max<LONG>(rect.yBottom, 0), y1 = std::min<LONG>(rect.yTop, windowSurface_.cy);
    for (LONG y = y0; y < y1; ++y)
        for (LONG x = x0; x < x1; ++x)
            band.pixels.push_back(windowBits_[std::size_t(y) * std::size_t(windowSurface_.cx) + std::size_t(x)]);
    std::lock_guard<std::mutex> hold(bandsLock_);
    bands_.push_back(std::move(band));
}

std::uint32_t Rig::rgbOf(LONG color, SHORT colorCount)
{
    static std::map<std::pair<LONG, SHORT>, std::uint32_t> known;
    const auto key = std::make_pair(color, colorCount);
    if (auto it = known.find(key); it != known.end())
        return it->second;
    // Drawn by the layer itself on a one-pel surface of our own.
    std::uint32_t pel = 0;
    pm::gpi::Surface surface{&pel, 1, 1, nullptr};
    SIZEL page{0, 0};
    const HDC hdc = pm::gpi::openSurfaceDC(&surface);
    const HPS hps = GpiCreatePS(NULLHANDLE, hdc, &page, kPsOptions);
    if (colorCount == 256)
        GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    GpiSetColor(hps, color);
    POINTL at{0, 0};
    GpiSetPel(hps, &at);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    return known[key] = pel;
}

Pixels referenceImage(SHORT cx, SHORT cy, const ViewRect& view, SHORT colorCount, USHORT limit)
{
    Pixels image(std::size_t(cx) * std::size_t(cy));
    for (int y = 0; y < cy; ++y) {
        const double cIm = (view.imagMax - view.imagMin) / cy * y + view.imagMin;
        for (int x = 0; x < cx; ++x) {
            const double cRe = (view.realMax - view.realMin) / cx * x + view.realMin;
            const USHORT n = CountIterations(cRe, cIm, limit);
            std::uint32_t rgb;
            if (colorCount == 256)
                rgb = n == limit ? 0u : std::uint32_t(kColors256[n % 255]);
            else if (colorCount == 16)
                rgb = Rig::rgbOf(n == limit ? CLR_BLACK : kColors16[n % 15], 16);
            else
                rgb = Rig::rgbOf(n == limit ? CLR_BLACK : CLR_WHITE, 2);
            image[std::size_t(y) * std::size_t(cx) + std::size_t(x)] = rgb;
        }
    }
    return image;
}

std::string firstDifference(const Pixels& actual, const Pixels& expected, int cx)
{
    if (actual.size() != expected.size())
        return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
    const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (a == actual.end())
        return "";
    const auto i = a - actual.begin();
    char text[96];
    std::snprintf(text, sizeof text, "(%d, %d): 0x%06X, expected 0x%06X", int(i % cx), int(i / cx), unsigned(*a),
                  unsigned(*e));
    return text;
}

unsigned long samplesOfFullRender(int cx, int cy)
{
    unsigned long total = 0;
    for (int b = 64; b > 0; b /= 2)
        total += static_cast<unsigned long>((cx + b - 1) / b) * static_cast<unsigned long>((cy + b - 1) / b);
    return total;
}

}  // namespace rig
