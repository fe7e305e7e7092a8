/*
 * Runs the real viewer on a headless display and lets a test steer and observe its render thread.
 * Construction sets up the display and hooks, and start() then opens the viewer and must come
 * before anything that waits, pumps or reads pixels. Parameters go to the thread through the
 * shared renderParams record and its semaphores; results come back as counters, window copies
 * caught by a hook, and a bitmap read on request. The critical section guards the parameters and
 * counters, while windowLock_ guards the recorded window pixels.
 */
#include "rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstring>
#include <thread>

#include "gpi/surface.h"
#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/headless.h"
#include "pm/win.h"
#include "render/colors.h"
#include "render/iterate.h"
#include "render/thread.h"
#include "shell/shell.h"
#include "tests/support/render_counters.h"

namespace rig {
namespace {

constexpr USHORT WM_TICK = WM_USER + 2;
constexpr USHORT WM_SENTINEL = WM_USER + 3;
constexpr ULONG kPsOptions = PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC;
constexpr char kClass[] = "RenderRig";
constexpr std::uint32_t kUntouched = 0xDEADBEu;

// Kept at file scope because the static WindowProc has no rig to reach; drain() resets it before
// each use.
std::atomic<bool> sentinelSeen{false};
std::thread::id mainThread;

}  // namespace

Rig::Rig(Size size, ViewRect view, SHORT colorCount, USHORT limit)
    : size_(size), view_(view), colorCount_(colorCount), limit_(limit)
{
    mainThread = std::this_thread::get_id();
    // A screen whose full-screen client area, less the status line, is the
    // bitmap; a font whose cell is the status line; the client's size.
    pm::headless::Display display =
        pm::headless::plainDisplay(size.cxBitmap, static_cast<LONG>(size.cyBitmap) + size.cyStatusLine, size.cyStatusLine);
    display.cxClient = size.cxClient;
    display.cyClient = size.cyClient;
    pm::headless::configure(display);
    pm::headless::watchChanges([this](HWND, const RECTL& rect, const std::uint32_t* bits, LONG cx, LONG cy) {
        // Only the render thread's copies; the window's own paints are not
        // the render's.
        if (std::this_thread::get_id() != mainThread)
            changed(rect, bits, cx, cy);
    });
    pm::headless::watchMessageBoxes([this](PCSZ text, PCSZ, USHORT) -> USHORT {
        if (std::strcmp(text, "The image is completed.") == 0)
            ++completions_;
        return MBID_OK;
    });

    // A negative client size counts as zero here, since converting it to size_t would ask for an
    // enormous buffer.
    windowBits_.assign(std::size_t(std::max<int>(size.cxClient, 0)) * std::size_t(std::max<int>(size.cyClient, 0)),
                       kUntouched);
    readBits_.assign(std::size_t(size.cxBitmap) * std::size_t(size.cyBitmap), 0);
    // The surface keeps a raw pointer into readBits_, so that vector must not be resized from here
    // on.
    readSurface_ = {readBits_.data(), size.cxBitmap, size.cyBitmap, nullptr};
    // What a window before this one left behind.
    renderParams.terminateRequested = 0;
}

Rig::~Rig()
{
    if (started_) {
        // Setting the priority doubles as a probe: it succeeds only while the thread exists, so a
        // thread that has already ended is not asked to shut down again.
        if (DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<USHORT>(tid_)) == NO_ERROR) {
            shutdown();
            if (!waitThreadEnded())
                return;  // the thread may still draw: keep everything it uses
        }
        GpiDestroyPS(hpsRead_);
        DevCloseDC(hdcRead_);
        // Has to precede the destruction of hwnd_, because draining posts its sentinel to that
        // window.
        drain();
        WinDestroyWindow(hwnd_);
        CloseViewer(frame_);
    }
    // Both hooks captured this rig, so they are removed even when start() was never called.
    pm::headless::watchChanges(nullptr);
    pm::headless::watchMessageBoxes(nullptr);
}

RenderParams& Rig::params() { return renderParams; }

void Rig::start()
{
    // The first render is held back until it has the values asked for.
    DosEnterCritSec();
    // Read before OpenViewer and applied again below, so a request made between construction and
    // start() still takes effect.
    const bool terminate = renderParams.terminateRequested != 0;
    // The counter carries on from one rig to the next, so its value before the thread exists is
    // the baseline: 7 here and 9 later means two renders.
    rendersBefore_ = renderCounters.renders;
    HWND client = NULLHANDLE;
    frame_ = OpenViewer(&client);
    started_ = true;
    tid_ = tidRender;
    support::settleRenderClass(tid_);
    WinRegisterClass(hab, kClass, &Rig::WindowProc, 0, 0);
    hwnd_ = WinCreateWindow(HWND_OBJECT, kClass, "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
    SIZEL page{0, 0};
    hdcRead_ = pm::gpi::openSurfaceDC(&readSurface_);
    hpsRead_ = GpiCreatePS(hab, hdcRead_, &page, kPsOptions);
    renderParams.view = view_;
    renderParams.colors.colorCount = colorCount_;
    renderParams.maxIterations = limit_;
    if (terminate) {
        renderParams.terminateRequested = 1;
        renderParams.restartRequested = 1;
    }
    // The thread runs at the normal priority, so that a busy machine does
    // not starve it.
    if (tid_ > 0)
        DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<USHORT>(tid_));
    DosExitCritSec();
    // A failing ASSERT returns from the function at once, so these checks stand after the critical
    // section has been left.
    ASSERT_NE(frame_, NULLHANDLE);
    ASSERT_GT(tid_, 0);
}

unsigned long Rig::requestRestart(const ViewRect& view, SHORT colorCount, USHORT limit)
{
    DosEnterCritSec();
    // Read in the same critical section that sets the request, so whatever samples() later shows
    // beyond this value was drawn after the request.
    const unsigned long drawn = renderCounters.samples;
    renderParams.view = view;
    renderParams.colors.colorCount = colorCount;
    renderParams.maxIterations = limit;
    renderParams.restartRequested = 1;
    // Wakes a thread waiting for work, and comes last so that the new values are already in place.
    DosSemClear(&renderParams.semStart);
    DosExitCritSec();
    return drawn;
}

bool Rig::shutdown()
{
    renderParams.terminateRequested = 1;
    renderParams.restartRequested = 1;
    DosSemClear(&renderParams.semStart);
    const LONG ms = LONG(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count());
    // A wait that runs out of its 60000 ms returns an error and so gives false. Success tells only
    // that semBusy was cleared; the end of the thread itself is for waitThreadEnded() to
    // establish.
    return DosSemWait(&renderParams.semBusy, ms) == NO_ERROR;
}

bool Rig::waitThreadEnded()
{
    // The thread is gone once the layer no longer knows its id.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<USHORT>(tid_)) == NO_ERROR) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

MRESULT Rig::WindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_TICK:
        // Nothing to do: its arrival alone makes WinGetMsg return, so that pumpUntil() can look at
        // its condition and deadline again.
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
    // Tested before the first message is fetched, so a condition that already holds returns
    // without dispatching anything.
    bool met = done();
    QMSG qmsg{};
    while (!met && std::chrono::steady_clock::now() < deadline) {
        // No window filter, so messages for the viewer's windows on this queue are dispatched too,
        // not just those for hwnd_.
        WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0);
        WinDispatchMsg(hab, &qmsg);
        met = done();
    }
    ticking = false;
    // The ticker uses the local flag by reference and must have ended before this function
    // returns.
    ticker.join();
    return met;
}

void Rig::drain()
{
    sentinelSeen = false;
    // Posted behind what is already queued, so its arrival shows that the earlier posted messages
    // have been dispatched.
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
    // Both counters are read under one lock. If a render began between two separate reads, the
    // start could exceed the total and the unsigned difference would wrap. With 900 samples in all
    // and a start at 640, the result is 260.
    const unsigned long n = renderCounters.samples - renderCounters.renderStartSamples;
    DosExitCritSec();
    return n;
}

bool Rig::waitForSamples(unsigned long count)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The check on renders() keeps counts left by an earlier rig from satisfying the wait before
    // this one has rendered.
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
        // Returns without leaving the critical section, so on true the caller must call
        // DosExitCritSec; on false it is not held. The two counter methods enter and leave it
        // again inside, which relies on entries being counted.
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
    // Target corners first, then the source origin; with three points the copy is not scaled.
    POINTL points[3] = {{0, 0}, {renderParams.cxBitmap, renderParams.cyBitmap}, {0, 0}};
    DosEnterCritSec();
    // Inside the critical section, so the render thread cannot draw halfway through the copy.
    GpiBitBlt(hpsRead_, renderParams.hpsMemory, 3, points, ROP_SRCCOPY, BBO_OR);
    DosExitCritSec();
    return readBits_;
}

Pixels Rig::window()
{
    std::lock_guard<std::mutex> hold(windowLock_);
    return windowBits_;
}

std::vector<Band> Rig::bands()
{
    std::lock_guard<std::mutex> hold(windowLock_);
    return bands_;
}

void Rig::changed(const RECTL& rect, const std::uint32_t* bits, LONG cx, LONG cy)
{
    // Called by the drawing thread with the window's surface locked: the
    // band as it now stands, kept, and copied into the window's picture.
    Band band{rect, {}};
    // Clips to the surface, with right and top exclusive. A rectangle from 10 to 50 across and 5
    // to 8 up, on a surface 40 wide and at least 8 high, yields 30 x 3 = 90 pixels. The band's
    // rect stays as reported, so it can be larger than its pixels.
    const LONG x0 = std::max<LONG>(rect.xLeft, 0), x1 = std::min<LONG>(rect.xRight, cx);
    const LONG y0 = std::max<LONG>(rect.yBottom, 0), y1 = std::min<LONG>(rect.yTop, cy);
    std::lock_guard<std::mutex> hold(windowLock_);
    for (LONG y = y0; y < y1; ++y)
        for (LONG x = x0; x < x1; ++x) {
            const std::uint32_t pel = bits[std::size_t(y) * std::size_t(cx) + std::size_t(x)];
            band.pixels.push_back(pel);
            // The two pictures may differ in width, so each has its own row stride: with cx 100
            // and a client 80 wide, pixel (5, 2) is read at index 205 and stored at 165. Pixels
            // outside the client stay in the band only.
            if (x < size_.cxClient && y < size_.cyClient)
                windowBits_[std::size_t(y) * std::size_t(size_.cxClient) + std::size_t(x)] = pel;
        }
    bands_.push_back(std::move(band));
}

}  // namespace rig
