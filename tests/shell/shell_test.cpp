// The viewer in-process on Qt's offscreen platform: start, render, paint,
// resize, colour capability, creation failures, closing at any moment and
// the display going away at any moment.
// The program's state is static, as it is in the program: ctest runs each
// test in a process of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pm/layer.h"
#include "pm/process.h"
#include "port/port.h"
#include "render/thread.h"
#include "tests/support/render_counters.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "tests/shell/viewer.h"

namespace {

using namespace std::chrono_literals;
using viewer::boxes;
using viewer::Completions;
using viewer::RenderThreadEnded;
using viewer::WaitForSamples;

bool closeOnCompletion = false;

// Every box with the caption and style it must have; the completion notice
// closes the window when the test asks for it.
USHORT CheckBox(HWND owner, PCSZ text, PCSZ caption, USHORT style)
{
    boxes.emplace_back(text);
    EXPECT_STREQ(caption, "Zorvinte");
    if (std::strcmp(text, viewer::kCompleted) == 0) {
        EXPECT_EQ(style, MB_OK | MB_ICONASTERISK | MB_MOVEABLE);
        if (closeOnCompletion)
            WinPostMsg(owner, WM_CLOSE, nullptr, nullptr);
    } else {
        EXPECT_EQ(style, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    }
    return MBID_OK;
}

class Viewer : public viewer::Viewer {
protected:
    void SetUp() override
    {
        viewer::Viewer::SetUp();
        support::answerMessageBoxes(CheckBox);
    }
};

TEST_F(Viewer, RendersToOneCompletionAndEndsWithExitCodeZero)
{
    closeOnCompletion = true;
    // The render waits for the loop, by which time its thread's class is
    // the tests'.
    DosEnterCritSec();
    QTimer::singleShot(0, [] {
        support::settleRenderClass(tidRender);
        DosExitCritSec();
    });
    EXPECT_EQ(ZorvinteMain(), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"The image is completed."});
    EXPECT_TRUE(RenderThreadEnded(tidRender));
}

TEST_F(Viewer, CompletedImageReachesTheClientWindow)
{
    Open(kInitialIterations);
    ASSERT_TRUE(RunUntil([] { return Completions() == 1; }));

    // The image area of the window shows the bitmap's lower-left part, read
    // back as the window shows it: copied from the window into a bitmap.
    DosEnterCritSec();
    const pm::gpi::Surface* bitmap = support::surfaceOf(renderParams.hpsMemory);
    ASSERT_NE(bitmap, nullptr);
    const LONG cx = std::min<LONG>(renderParams.cxClient, renderParams.cxBitmap);
    const LONG cy = std::min<LONG>(renderParams.cyClient - renderParams.cyStatusLine, renderParams.cyBitmap);
    ASSERT_GT(cx, 0);
    ASSERT_GT(cy, 0);
    const std::vector<std::uint32_t> shown = viewer::ShownPels(cx, cy);
    long mismatches = 0;
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x)
            mismatches += shown[std::size_t(y * cx + x)] != bitmap->bits[y * bitmap->cx + x];
    DosExitCritSec();
    EXPECT_EQ(mismatches, 0);

    CloseAndRunOut();
    EXPECT_EQ(Completions(), 1);
}

TEST_F(Viewer, ClosingDuringARenderPostsNoCompletion)
{
    // A limit as high as the Iterations dialog allows keeps the first render
    // going for seconds.
    Open(65535);
    ASSERT_TRUE(WaitForSamples(2000));
    CloseAndRunOut();
    EXPECT_EQ(Completions(), 0);
}

TEST_F(Viewer, ClosingDoesNotWaitForARenderThreadThatCannotRun)
{
    // While the main thread holds the critical section the render thread
    // cannot go on, as on a processor that a busy program keeps to itself:
    // the window's end must not wait for it, and it draws nothing after.
    Open(65535);
    ASSERT_TRUE(WaitForSamples(2000));
    DosEnterCritSec();
    WinPostMsg(client, WM_CLOSE, nullptr, nullptr);
    EXPECT_FALSE(RunUntil([] { return false; }));
    const int tid = tidRender;
    WinDestroyWindow(frame);
    const unsigned long atDestroy = renderCounters.samples;
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    DosExitCritSec();
    EXPECT_TRUE(RenderThreadEnded(tid));
    EXPECT_EQ(renderCounters.samples, atDestroy);
    EXPECT_EQ(Completions(), 0);
}

// The main thread asks for a shorter slice than the kernel gives a thread
// by default when the window system opens, so that a busy processor lets it
// answer at once (the threads started by the layer keep the default, see the
// layer's thread tests).
TEST_F(Viewer, TheMainThreadAsksForAShortSlice)
{
    struct Attr {
        std::uint32_t size, policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime, deadline, period;
    };
    const auto slice = [] {
        Attr attr{};
        return ::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0 ? attr.runtime : 0;
    };
    std::uint64_t defaultSlice = 0;
    bool kernelTakesSlices = false;
    // A runtime of 0 asks for the default; an earlier viewer of this
    // process may have shortened the slice that this thread inherits.
    std::thread([&] {
        Attr attr{sizeof(Attr), SCHED_OTHER, 0, 0, 0, 0, 0, 0};
        if (::syscall(SYS_sched_setattr, 0, &attr, 0) == 0)
            defaultSlice = slice();
        attr.runtime = 200'000;
        kernelTakesSlices = ::syscall(SYS_sched_setattr, 0, &attr, 0) == 0 && slice() == 200'000;
    }).join();
    if (!kernelTakesSlices)
        GTEST_SKIP() << "a kernel without slices of a thread's own (before 6.12)";
    Open(kInitialIterations);
    EXPECT_GT(slice(), 0u);
    EXPECT_LT(slice(), defaultSlice);
    CloseAndRunOut();
}

TEST_F(Viewer, ClosingBeforeTheFirstPassEnds)
{
    // Holding the critical section keeps the render thread from its first
    // render until the window is closing.
    DosEnterCritSec();
    Open(kInitialIterations);
    WinPostMsg(client, WM_CLOSE, nullptr, nullptr);
    EXPECT_FALSE(RunUntil([] { return false; }));
    DosExitCritSec();
    const int tid = tidRender;
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    EXPECT_TRUE(RenderThreadEnded(tid));
    EXPECT_EQ(Completions(), 0);
    EXPECT_EQ(renderCounters.samples, 0u);
}

TEST_F(Viewer, ResizingChangesNeitherBitmapNorViewNorRender)
{
    // A higher limit keeps the render going while the window is resized.
    Open(5000);
    ASSERT_TRUE(WaitForSamples(500));
    const SHORT cxBitmap = renderParams.cxBitmap;
    const SHORT cyBitmap = renderParams.cyBitmap;
    const HBITMAP hbm = hbmImage;
    DosEnterCritSec();
    const unsigned long renders = renderCounters.renders;
    DosExitCritSec();

    QWidget* widget = FrameWidget();
    ASSERT_NE(widget, nullptr);
    // Smaller than the bitmap, no taller than the status line, larger than
    // the bitmap: each one repaints the whole client.
    for (const QSize size : {QSize(300, 200), QSize(200, 30), QSize(cxBitmap + 300, cyBitmap + 300)}) {
        widget->resize(size);
        ASSERT_TRUE(RunThrough(WM_PAINT));
        if (size.height() == 30) {
            EXPECT_LE(renderParams.cyClient, renderParams.cyStatusLine);
        }
    }
    ASSERT_TRUE(RunUntil([] { return Completions() == 1; }));
    EXPECT_EQ(renderParams.cxBitmap, cxBitmap);
    EXPECT_EQ(renderParams.cyBitmap, cyBitmap);
    EXPECT_EQ(hbmImage, hbm);
    EXPECT_EQ(renderParams.view.realMin, kInitialView.realMin);
    EXPECT_EQ(renderParams.view.imagMax, kInitialView.imagMax);
    EXPECT_EQ(renderCounters.renders, renders);
    CloseAndRunOut();
}

struct CreationFailure {
    pm::layer::Fault fault;
    const char* box;
};

class ViewerCreationFailure : public Viewer, public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(ViewerCreationFailure, ShowsOneBoxAndEndsWithoutTheLoop)
{
    pm::layer::setFault(GetParam().fault, true);
    // The loop is never entered: nothing would end it. A window that could
    // not be made is a failure to whoever started the program.
    EXPECT_EQ(ZorvinteMain(), 1);
    pm::layer::setFault(GetParam().fault, false);
    EXPECT_EQ(boxes, std::vector<std::string>{GetParam().box});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ViewerCreationFailure,
    ::testing::Values(CreationFailure{pm::layer::Fault::BitmapCreation, "Could not create bitmap for storing image."},
                      CreationFailure{pm::layer::Fault::ThreadStart, "Could not create second thread."}));

struct ColorCase {
    const char* reported;
    ColorChoice choice;
};

class ViewerColors : public Viewer, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ViewerColors, DisplayColourCountChoosesTheModes)
{
    setenv("ZORVINTE_COLORS", GetParam().reported, 1);
    Open(kInitialIterations);
    const ColorChoice& c = renderParams.colors;
    EXPECT_EQ(c.allow16Colors, GetParam().choice.allow16Colors);
    EXPECT_EQ(c.allow256Colors, GetParam().choice.allow256Colors);
    EXPECT_EQ(c.colorCount, GetParam().choice.colorCount);
    CloseAndRunOut();
    unsetenv("ZORVINTE_COLORS");
}

INSTANTIATE_TEST_SUITE_P(Counts, ViewerColors,
                         ::testing::Values(ColorCase{"2", {0, 0, 2}}, ColorCase{"16", {1, 0, 16}},
                                           ColorCase{"255", {1, 0, 16}}, ColorCase{"256", {1, 1, 256}},
                                           ColorCase{"8", {1, 1, 256}}, ColorCase{"0", {1, 1, 256}},
                                           ColorCase{"16777216", {1, 1, 256}}));

TEST(StatusLine, ViewBoundsText)
{
    struct Case {
        ViewRect view;
        const char* text;
    };
    const Case cases[] = {
        {kInitialView, " Real: -2.25000000,  1.75000000  Img: -1.50000000,  1.50000000  "},
        {{0.0, 0.0, 0.0, 0.0}, " Real:  0.00000000,  0.00000000  Img:  0.00000000,  0.00000000  "},
        {{-123.5, 1.0, 0.0, 0.0}, " Real: -123.50000000,  1.00000000  Img:  0.00000000,  0.00000000  "},
    };
    for (const Case& c : cases) {
        const LONG cch = FormatViewBounds(c.view);
        EXPECT_EQ(std::string(szStatusText, cch), c.text);
    }
    EXPECT_EQ(FormatViewBounds(kInitialView), 64);
}

TEST(StatusLine, HugeBoundsStayInsideTheBuffer)
{
    // Sentinels past the buffer would be overwritten by an unbounded format.
    const LONG cch = FormatViewBounds(ViewRect{-1e300, 1e300, -1e300, 1e300});
    EXPECT_EQ(cch, static_cast<LONG>(sizeof szStatusText - 1));
    EXPECT_EQ(szStatusText[sizeof szStatusText - 1], '\0');
    EXPECT_EQ(std::strncmp(szStatusText, " Real: -1000000000000", 21), 0);
}

TEST_F(Viewer, NumbersKeepTheirPointInAnyLocale)
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    Open(kInitialIterations);
    const LONG cch = FormatViewBounds(renderParams.view);
    EXPECT_EQ(std::string(szStatusText, cch), " Real: -2.25000000,  1.75000000  Img: -1.50000000,  1.50000000  ");
    CloseAndRunOut();
}

// --- the display gone at any moment -------------------------------------

// What the client hears as the process ends: its WM_DESTROY, after which the
// render thread must have stopped.
PFNWP imageProc = nullptr;

MRESULT WatchTheEnd(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    const MRESULT result = imageProc(hwnd, msg, mp1, mp2);
    if (msg == WM_DESTROY)
        std::fprintf(stderr, "WM_DESTROY: the render thread %s\n", RenderThreadEnded(tidRender) ? "has ended" : "runs");
    return result;
}

// As the Qt host reports its broken connection.
[[noreturn]] void LoseTheDisplay() { pm::port::displayLost("the display went away"); }

enum class Moment { Rendering, Idle, Selecting, InADialog };

class ViewerLosingTheDisplay : public Viewer, public ::testing::WithParamInterface<Moment> {};

// The window closes as at the end of its queue: the program's WM_DESTROY
// stops the render thread, also while a selection or a dialog holds the
// critical section. Then one line, exit code 1 and nothing else.
TEST_P(ViewerLosingTheDisplay, ClosesTheWindowAndEndsWithOneLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [this] {
        const Moment moment = GetParam();
        Open(moment == Moment::Idle ? kInitialIterations : 65535);
        imageProc = WinSubclassWindow(client, WatchTheEnd);
        switch (moment) {
        case Moment::Rendering:
            WaitForSamples(2000);
            break;
        case Moment::Idle:
            RunUntil([] { return Completions() == 1; });
            break;
        case Moment::Selecting:
            Post(WM_BUTTON1DBLCLK, viewer::Point(100, 100));
            RunUntil([] { return fTracking == 1; });
            break;
        case Moment::InADialog:
            support::script::call([](HWND) { LoseTheDisplay(); });
            Post(WM_COMMAND, MPFROMSHORT(IDM_ITERATIONS), MPFROM2SHORT(CMDSRC_MENU, FALSE));
            RunUntil([] { return false; });
            break;
        }
        LoseTheDisplay();
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
                ::testing::AllOf(::testing::ContainsRegex("WM_DESTROY: the render thread has ended\n"
                                                          "([^\n]*\n)*[^\n]*: the display went away\n$"),
                                 ::testing::Not(::testing::HasSubstr("Sanitizer"))));
}

std::string MomentName(const ::testing::TestParamInfo<Moment>& moment)
{
    static const char* const names[] = {"Rendering", "Idle", "Selecting", "InADialog"};
    return names[static_cast<int>(moment.param)];
}

INSTANTIATE_TEST_SUITE_P(Moments, ViewerLosingTheDisplay,
                         ::testing::Values(Moment::Rendering, Moment::Idle, Moment::Selecting, Moment::InADialog),
                         MomentName);

}  // namespace
