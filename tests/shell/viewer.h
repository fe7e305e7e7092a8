// The viewer in-process on Qt's offscreen platform, with the loop in the
// test's hands, for the tests of the zoom and of the menu commands: the
// entry function's steps, message boxes answered, the render watched through
// its counters, and what the client window receives recorded.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "pm/process.h"
#include "render/thread.h"
#include "tests/support/render_counters.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "tests/support/sequence.h"
#include "tests/support/support.h"

namespace viewer {

using namespace std::chrono_literals;

inline constexpr const char* kCompleted = "The image is completed.";

// Message boxes shown so far, answered at once.
inline std::vector<std::string> boxes;

inline USHORT RecordBox(HWND, PCSZ text, PCSZ caption, USHORT)
{
    boxes.emplace_back(text);
    EXPECT_STREQ(caption, "Zorvinte");
    return MBID_OK;
}

inline int Completions()
{
    int n = 0;
    for (const auto& text : boxes)
        n += text == kCompleted;
    return n;
}

// The render thread's counters, read under the lock.
inline RenderCounters Counters()
{
    DosEnterCritSec();
    const RenderCounters c = support::CountersNow();
    DosExitCritSec();
    return c;
}

// Waits, without running the loop (the render needs none), until `done`
// holds for the counters; false after a generous bound.
inline bool WaitForCounters(const std::function<bool(const RenderCounters&)>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done(Counters())) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline bool WaitForSamples(unsigned long n)
{
    return WaitForCounters([n](const RenderCounters& c) { return c.samples > n; });
}

inline bool WaitForRenders(unsigned long n)
{
    return WaitForCounters([n](const RenderCounters& c) { return c.renders > n; });
}

// The render thread is gone once the layer no longer knows its id.
inline bool RenderThreadEnded(int tid)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<USHORT>(tid)) != NO_ERROR)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// What the client window did with one message: handled by ImageWndProc alone,
// or passed on to WinDefWindowProc (unchanged) and that call's result
// returned; and whether a selection is in progress afterwards.
enum Handling { kHandled, kPassedOn };

struct Step {
    USHORT msg;
    Handling handling;
    MRESULT result;
    SHORT trackingAfter;
    bool operator==(const Step&) const = default;
};

inline void PrintTo(const Step& s, std::ostream* os)
{
    *os << "{0x" << std::hex << s.msg << std::dec << (s.handling == kPassedOn ? ", passed on" : ", handled")
        << ", result " << reinterpret_cast<std::uintptr_t>(s.result) << ", tracking " << s.trackingAfter << "}";
}

// Recorded for a passed-on message whose procedure returned the result that
// default processing gave, so that it is told from a handler's own 0.
inline const MRESULT kDefaultResult = reinterpret_cast<MRESULT>(std::uintptr_t{0x5A5A});

struct DefaultCall {
    HWND hwnd;
    USHORT msg;
    MPARAM mp1;
    MPARAM mp2;
    MRESULT result;
};

inline support::Recorder<Step> recorded;
inline std::vector<DefaultCall> defaultCalls;
inline HWND recordedClient = NULLHANDLE;

inline bool Recorded(USHORT msg)
{
    switch (msg) {
    case WM_MOUSEMOVE:
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_CHAR:
    case WM_COMMAND:
        return true;
    default:
        return false;
    }
}

inline void DefaultHook(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2, MRESULT result)
{
    if (hwnd == recordedClient && Recorded(msg))
        defaultCalls.push_back(DefaultCall{hwnd, msg, mp1, mp2, result});
}

// The client class's procedure while recording: ImageWndProc, watched.
// Mouse moves, which the host merges: where a test does not look for them
// they may come in between.
inline const std::function<bool(const Step&)> kMoves = [](const Step& s) { return s.msg == WM_MOUSEMOVE; };

inline MRESULT RecordingWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE)
        recordedClient = hwnd;
    if (!Recorded(msg))
        return ImageWndProc(hwnd, msg, mp1, mp2);
    const std::size_t before = defaultCalls.size();
    const MRESULT result = ImageWndProc(hwnd, msg, mp1, mp2);
    int passedUnchanged = 0;
    bool defaultsResult = false;
    for (std::size_t i = before; i < defaultCalls.size(); ++i) {
        const DefaultCall& c = defaultCalls[i];
        EXPECT_TRUE(c.hwnd == hwnd && c.msg == msg && c.mp1 == mp1 && c.mp2 == mp2)
            << "message 0x" << std::hex << msg << " reached default processing changed";
        passedUnchanged += c.hwnd == hwnd && c.msg == msg && c.mp1 == mp1 && c.mp2 == mp2;
        defaultsResult = defaultsResult || c.result == result;
    }
    EXPECT_LE(defaultCalls.size() - before, 1u) << "message 0x" << std::hex << msg << " passed on twice";
    recorded.add(Step{msg, passedUnchanged > 0 ? kPassedOn : kHandled,
                      passedUnchanged > 0 && defaultsResult ? kDefaultResult : result, fTracking});
    return result;
}

inline MPARAM Point(LONG x, LONG y)
{
    return MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(x)), static_cast<USHORT>(static_cast<SHORT>(y)));
}

// The entry function's steps, with the loop in the test's hands.
class Viewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes.clear();
        recorded.clear();
        defaultCalls.clear();
        support::answerMessageBoxes(RecordBox);
        support::watchDefaultProcessing(DefaultHook);
    }
    void TearDown() override
    {
        support::watchDefaultProcessing(nullptr);
        support::answerMessageBoxes(nullptr);
    }

    // Opens the viewer with the first render held back until the limit is
    // set: a high one keeps a render going for seconds.
    void Open(USHORT maxIterations = 65535)
    {
        DosEnterCritSec();
        // As a new process starts: an earlier viewer of this one may have
        // zoomed and rendered.
        support::resetCounters();
        renderParams.view = kInitialView;
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, kClientClass, RecordingWndProc, CS_SIZEREDRAW, 0);
        frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrameFlags, kClientClass, nullptr, 0, 0,
                                   ID_FRAME_RESOURCES, &client);
        renderParams.maxIterations = maxIterations;
        support::settleRenderClass(tidRender);
        DosExitCritSec();
        ASSERT_NE(frame, NULLHANDLE);
        ASSERT_EQ(client, recordedClient);
    }

    // Dispatches messages until `done` holds; false if the loop ended first.
    bool RunUntil(const std::function<bool()>& done)
    {
        QMSG qmsg;
        while (!done()) {
            if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
                return false;
            WinDispatchMsg(hab, &qmsg);
        }
        return true;
    }

    // Dispatches messages up to and including the first `msg` for the client
    // (a modal dialog it opens has run to its end when this returns).
    bool RunThrough(USHORT msg)
    {
        QMSG qmsg;
        do {
            if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
                return false;
            WinDispatchMsg(hab, &qmsg);
        } while (qmsg.msg != msg || qmsg.hwnd != client);
        return true;
    }

    // Dispatches everything posted so far (and the paints it causes): up to a
    // marker posted last, which the client passes on.
    bool Settle()
    {
        constexpr USHORT kMarker = WM_USER + 0x7F;
        WinPostMsg(client, kMarker, nullptr, nullptr);
        QMSG qmsg;
        do {
            if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
                return false;
            WinDispatchMsg(hab, &qmsg);
        } while (qmsg.msg != kMarker);
        return true;
    }

    void Post(USHORT msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) { WinPostMsg(client, msg, mp1, mp2); }

    void CloseAndRunOut()
    {
        WinPostMsg(client, WM_CLOSE, nullptr, nullptr);
        EXPECT_FALSE(RunUntil([] { return false; }));
        const int tid = tidRender;
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        EXPECT_TRUE(RenderThreadEnded(tid));
    }

    static QMainWindow* FrameWidget()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Zorvinte"))
                if (auto* main = qobject_cast<QMainWindow*>(w))
                    return main;
        return nullptr;
    }

    // Client pel (x, y) (lower-left origin) in the frame's QWindow, where
    // QTest delivers host input.
    static QPoint HostPoint(LONG x, LONG y)
    {
        QMainWindow* f = FrameWidget();
        QWidget* c = f->centralWidget();
        return c->mapTo(f, QPoint(static_cast<int>(x), static_cast<int>(c->height() - 1 - y)));
    }

    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
};

// `text` drawn at the readout's place, as the readout draws it, on a
// scratch surface of the client's size filled with 0x123456 (erased first
// when `erase`, as a repaint leaves the status line); and the text's width.
struct ScratchText {
    std::vector<std::uint32_t> pels;
    LONG cxText = 0;
};
inline ScratchText ReadoutOnScratch(const std::string& text, bool erase)
{
    const LONG cx = renderParams.cxClient, cy = renderParams.cyClient;
    ScratchText out{std::vector<std::uint32_t>(std::size_t(cx) * std::size_t(cy), 0x123456), 0};
    pm::gpi::Surface scratch{out.pels.data(), cx, cy, nullptr};
    const HDC hdc = support::openSurfaceDC(&scratch);
    SIZEL sizl = {0, 0};
    const HPS hps = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC);
    if (erase)
        GpiErase(hps);
    GpiSetBackMix(hps, BM_OVERPAINT);
    POINTL ptl = {cxStatusText, renderParams.cyClient - renderParams.cyStatusLine + cyDescender};
    std::vector<CHAR> chars(text.begin(), text.end());
    GpiCharStringAt(hps, &ptl, static_cast<LONG>(chars.size()), chars.data());
    POINTL box[TXTBOX_COUNT];
    GpiQueryTextBox(hps, static_cast<LONG>(chars.size()), chars.data(), TXTBOX_COUNT, box);
    out.cxText = box[TXTBOX_CONCAT].x;
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    return out;
}

// The lower-left cx x cy pels of what the client shows, bottom row first:
// copied from the window into a bitmap, as copies from a window read what it
// shows (rows shown from the bitmap, the overlay of inversions).
inline std::vector<std::uint32_t> ShownPels(LONG cx, LONG cy)
{
    SIZEL page{0, 0};
    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    const HPS hps = GpiCreatePS(hab, hdc, &page, PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC);
    BITMAPINFOHEADER header{12, USHORT(cx), USHORT(cy), 1, 32};
    const HBITMAP hbm = GpiCreateBitmap(hps, &header, 0, nullptr, nullptr);
    GpiSetBitmap(hps, hbm);
    POINTL points[3] = {{0, 0}, {cx, cy}, {0, 0}};
    GpiBitBlt(hps, renderParams.hpsWindow, 3, points, ROP_SRCCOPY, BBO_IGNORE);
    const pm::gpi::Surface* s = support::surfaceOf(hps);
    std::vector<std::uint32_t> pels(s->bits, s->bits + std::size_t(cx) * std::size_t(cy));
    GpiSetBitmap(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    GpiDeleteBitmap(hbm);
    return pels;
}

// The new view as the zoom is defined: each bound from the axis's old
// minimum and extent, the pixel divided through the bitmap's size.
inline ViewRect Zoomed(const ViewRect& v, POINTL a, POINTL b)
{
    const double w = v.realMax - v.realMin;
    const double h = v.imagMax - v.imagMin;
    const LONG xLo = std::min(a.x, b.x), xHi = std::max(a.x, b.x);
    const LONG yLo = std::min(a.y, b.y), yHi = std::max(a.y, b.y);
    return ViewRect{xLo * w / renderParams.cxBitmap + v.realMin, xHi * w / renderParams.cxBitmap + v.realMin,
                    yLo * h / renderParams.cyBitmap + v.imagMin, yHi * h / renderParams.cyBitmap + v.imagMin};
}

inline void SetView(const ViewRect& v)
{
    DosEnterCritSec();
    renderParams.view = v;
    DosExitCritSec();
}

}  // namespace viewer
