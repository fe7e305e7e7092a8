// Ten thousand restart requests during a render, made as a confirmed dialog
// or a zoom makes them, with the loop dispatching now and then: exactly one
// render completes, and it is the render of the last values.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "render/colors.h"
#include "render/iterate.h"
#include "render/thread.h"
#include "tests/support/render_counters.h"
#include "tests/support/sample.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "tests/support/support.h"
#include "tests/stress/idle.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int completions;
int otherBoxes;

USHORT CountBox(HWND, PCSZ text, PCSZ, USHORT)
{
    ++(std::strcmp(text, "The image is completed.") == 0 ? completions : otherBoxes);
    return MBID_OK;
}

// Dispatches what waits, without ever blocking; false once the loop ended.
bool Dispatch(int atMost = 1 << 30)
{
    QMSG qmsg;
    for (int i = 0; i < atMost; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (QueueIdle())
            return true;
        if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            return false;
        WinDispatchMsg(hab, &qmsg);
    }
    return true;
}

bool IsSet(ULONG& sem) { return DosSemWait(&sem, SEM_IMMEDIATE_RETURN) == ERROR_SEM_TIMEOUT; }

unsigned long Samples()
{
    DosEnterCritSec();
    const unsigned long n = renderCounters.samples;
    DosExitCritSec();
    return n;
}

TEST(RestartStorm, EndsInOneCompletedRenderOfTheLastValues)
{
    support::answerMessageBoxes(CountBox);
    HWND client = NULLHANDLE;
    hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, kClientClass, ImageWndProc, CS_SIZEREDRAW, 0);

    // Inside the main cardioid every sample runs to the limit: at 65535 a
    // render of these views takes minutes, so none of them can complete
    // between two requests.
    const auto costly = [](int i) {
        const double shift = (i % 1000) * 1e-6;
        return ViewRect{-0.3 + shift, 0.1 + shift, -0.2, 0.2};
    };
    DosEnterCritSec();
    const HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrameFlags, kClientClass, nullptr, 0, 0,
                                          ID_FRAME_RESOURCES, &client);
    ASSERT_NE(frame, NULLHANDLE);
    ASSERT_TRUE(renderParams.colors.allow256Colors);
    renderParams.view = costly(0);
    renderParams.maxIterations = 65535;
    support::settleRenderClass(tidRender);
    DosExitCritSec();

    // A render under way.
    const auto deadline = Clock::now() + 60s;
    while (Samples() < 3 && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_GE(Samples(), 3u);

    const ViewRect last = {-2.0, 0.5, -1.25, 1.25};
    const USHORT lastLimit = 60;
    constexpr int kRequests = 10000;
    for (int i = 1; i <= kRequests; ++i) {
        DosEnterCritSec();
        if (i < kRequests) {
            renderParams.view = costly(i);
            renderParams.maxIterations = static_cast<USHORT>(65535 - i % 7);
            renderParams.colors.colorCount = static_cast<SHORT>(i % 3 == 0 ? 16 : 256);
        } else {
            renderParams.view = last;
            renderParams.maxIterations = lastLimit;
            renderParams.colors.colorCount = 256;
        }
        RequestRestart(client);
        DosExitCritSec();
        if (i % 50 == 0) {
            ASSERT_TRUE(Dispatch(3));
        }
    }

    // The last render runs to its end and reports it once.
    const auto until = Clock::now() + 120s;
    while (completions == 0 && Clock::now() < until) {
        ASSERT_TRUE(Dispatch());
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(completions, 1);
    DosEnterCritSec();
    const bool idle = IsSet(renderParams.semStart) && renderParams.restartRequested == 0;
    const unsigned long renders = renderCounters.renders;
    DosExitCritSec();
    EXPECT_TRUE(idle);
    // Nothing else is on its way.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(Dispatch());
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(otherBoxes, 0);
    EXPECT_LE(renders, static_cast<unsigned long>(kRequests) + 1);

    // The bitmap holds the image of the last values, pixel for pixel.
    DosEnterCritSec();
    EXPECT_EQ(std::memcmp(&renderParams.view, &last, sizeof last), 0);
    const pm::gpi::Surface* bitmap = support::surfaceOf(renderParams.hpsMemory);
    ASSERT_NE(bitmap, nullptr);
    const SHORT cx = renderParams.cxBitmap, cy = renderParams.cyBitmap;
    ASSERT_EQ(bitmap->cx, cx);
    ASSERT_EQ(bitmap->cy, cy);
    long mismatches = 0;
    for (int y = 0; y < cy; ++y) {
        const double cIm = SampleCoordinate(last.imagMin, last.imagMax, cy, y);
        for (int x = 0; x < cx; ++x) {
            const double cRe = SampleCoordinate(last.realMin, last.realMax, cx, x);
            const auto expected = static_cast<std::uint32_t>(
                SampleColor(CountIterations(cRe, cIm, lastLimit), lastLimit, 256));
            mismatches += (bitmap->bits[y * bitmap->cx + x] & 0x00FFFFFFu) != expected;
        }
    }
    DosExitCritSec();
    EXPECT_EQ(mismatches, 0);

    WinPostMsg(client, WM_CLOSE, nullptr, nullptr);
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    const int tid = tidRender;
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    support::answerMessageBoxes(nullptr);
    const auto end = Clock::now() + 30s;
    while (DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<USHORT>(tid)) == NO_ERROR && Clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_NE(DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<USHORT>(tid)), NO_ERROR);
}

}  // namespace
