// The handshake between the window side and the real render thread:
// restarts, completions, shutdowns and the lock.
#include <gtest/gtest.h>

#include <thread>

#include "pm/dos.h"
#include "render/thread.h"
#include "rig.h"

namespace {

using rig::Pixels;
using rig::Rig;

// Slow enough (points of the set that no shortcut catches iterate 65535
// times: more than a second a render) that a render is still under way when
// the test acts; the tests check that it is.
constexpr USHORT kSlowLimit = 65535;
constexpr rig::Size kSlowSize{640, 400, 640, 420, 20};
constexpr ViewRect kZoom = {-0.8, -0.7, 0.05, 0.15};

TEST(Handshake, RestartDuringARenderAbandonsItAfterAtMostOneSample)
{
    Rig r(kSlowSize, kInitialView, 256, kSlowLimit);
    r.start();
    ASSERT_TRUE(r.waitForSamples(20));
    DosEnterCritSec();
    EXPECT_EQ(r.renders(), 1u);
    const unsigned long atRequest = r.requestRestart(kZoom, 256, 300);
    DosExitCritSec();
    ASSERT_TRUE(r.waitForCompletions(1));
    EXPECT_EQ(r.renders(), 2u);
    EXPECT_LE(r.samplesBeforeLatestRender() - atRequest, 1u);
    EXPECT_EQ(r.samplesOfLatestRender(), rig::samplesOfFullRender(640, 400));
    EXPECT_EQ(rig::firstDifference(r.bitmap(), rig::referenceImage(640, 400, kZoom, 256, 300), 640), "");
    r.drain();
    EXPECT_EQ(r.completions(), 1) << "the abandoned render posted a completion";
}

TEST(Handshake, SeveralRestartsGiveOneRenderWithTheLastValues)
{
    constexpr ViewRect kFirst = {-2.0, 0.5, -1.0, 1.0};
    constexpr ViewRect kLast = {-1.8, -1.7, -0.05, 0.05};
    Rig r(kSlowSize, kInitialView, 256, kSlowLimit);
    r.start();
    ASSERT_TRUE(r.waitForSamples(20));

    // During a render, with the thread held off by the lock throughout.
    DosEnterCritSec();
    EXPECT_EQ(r.completions(), 0);
    r.requestRestart(kFirst, 16, kSlowLimit);
    r.requestRestart(kZoom, 2, 100);
    r.requestRestart(kLast, 256, 250);
    DosExitCritSec();
    ASSERT_TRUE(r.waitForCompletions(1));
    EXPECT_EQ(r.renders(), 2u);
    EXPECT_EQ(rig::firstDifference(r.bitmap(), rig::referenceImage(640, 400, kLast, 256, 250), 640), "");

    // While the thread sleeps after a completed image.
    DosEnterCritSec();
    r.requestRestart(kFirst, 256, kSlowLimit);
    r.requestRestart(kZoom, 16, 400);
    DosExitCritSec();
    ASSERT_TRUE(r.waitForCompletions(2));
    EXPECT_EQ(r.renders(), 3u);
    EXPECT_EQ(r.samplesOfLatestRender(), rig::samplesOfFullRender(640, 400));
    EXPECT_EQ(rig::firstDifference(r.bitmap(), rig::referenceImage(640, 400, kZoom, 16, 400), 640), "");
    r.drain();
    EXPECT_EQ(r.completions(), 2);
}

TEST(Handshake, ShutdownWhileWaiting)
{
    Rig r({40, 30, 40, 30, 0});
    r.start();
    ASSERT_TRUE(r.waitForCompletions(1));
    ASSERT_TRUE(r.shutdown());
    ASSERT_TRUE(r.waitThreadEnded());
    EXPECT_EQ(r.renders(), 1u);
    r.drain();
    EXPECT_EQ(r.completions(), 1);
}

TEST(Handshake, ShutdownDuringARenderAbandonsItFirst)
{
    Rig r(kSlowSize, kInitialView, 256, kSlowLimit);
    r.start();
    ASSERT_TRUE(r.waitForSamples(20));
    // The flags are set under the lock only so that the count read with
    // them is exact; the thread's side is the same.
    DosEnterCritSec();
    EXPECT_LT(r.samplesOfLatestRender(), rig::samplesOfFullRender(640, 400));
    const unsigned long atShutdown = r.samples();
    r.params().terminateRequested = 1;
    r.params().restartRequested = 1;
    DosExitCritSec();
    DosSemClear(&r.params().semStart);
    ASSERT_EQ(DosSemWait(&r.params().semBusy, 60000), NO_ERROR);
    const Pixels atRelease = r.bitmap();
    ASSERT_TRUE(r.waitThreadEnded());
    EXPECT_LE(r.samples() - atShutdown, 1u);
    EXPECT_EQ(r.renders(), 1u);
    EXPECT_EQ(rig::firstDifference(r.bitmap(), atRelease, 640), "");
    r.drain();
    EXPECT_EQ(r.completions(), 0);
}

TEST(Handshake, ShutdownBeforeTheFirstRenderEndsTheWait)
{
    // The thread finds the terminate flag at its very first test.
    {
        Rig r({40, 30, 40, 30, 0});
        r.params().terminateRequested = 1;
        r.start();
        ASSERT_EQ(DosSemWait(&r.params().semBusy, 60000), NO_ERROR);
        ASSERT_TRUE(r.waitThreadEnded());
        EXPECT_EQ(r.renders(), 0u);
    }
    // The shutdown lands while the thread, past its gate, is held off from
    // its start-of-render region, which then clears the restart flag that
    // the shutdown set: it must still not render.
    {
        Rig r({40, 30, 40, 30, 0});
        DosEnterCritSec();
        r.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        r.params().terminateRequested = 1;
        r.params().restartRequested = 1;
        DosSemClear(&r.params().semStart);
        DosExitCritSec();
        ASSERT_EQ(DosSemWait(&r.params().semBusy, 60000), NO_ERROR);
        ASSERT_TRUE(r.waitThreadEnded());
        EXPECT_EQ(r.renders(), 0u);
        EXPECT_TRUE(r.bands().empty());
        r.drain();
        EXPECT_EQ(r.completions(), 0);
    }
}

TEST(Handshake, HoldingTheLockStopsAllDrawing)
{
    Rig r(kSlowSize, kInitialView, 256, 2000);
    r.start();
    ASSERT_TRUE(r.waitForSamples(20));
    DosEnterCritSec();
    const unsigned long samples = r.samples();
    const std::size_t bands = r.bands().size();
    const Pixels bitmap = r.bitmap(), window = r.window();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(r.samples(), samples);
    EXPECT_EQ(r.bands().size(), bands);
    EXPECT_EQ(rig::firstDifference(r.bitmap(), bitmap, 640), "");
    EXPECT_EQ(rig::firstDifference(r.window(), window, 640), "");
    DosExitCritSec();
    // And it goes on once the lock is free.
    ASSERT_TRUE(r.waitForCompletions(1));
    EXPECT_EQ(rig::firstDifference(r.bitmap(), rig::referenceImage(640, 400, kInitialView, 256, 2000), 640), "");
}

}  // namespace
