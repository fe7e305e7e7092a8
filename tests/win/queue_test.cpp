// The message queue and object windows, headless: no display and no
// application object.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "port/port.h"
#include "pm/win.h"
#include "tests/support/sequence.h"

namespace {

// No display at all: the queue must not need one.
const bool headless = [] {
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // The variables are cleared while this constant is initialised, ahead of the test bodies, and
    // WorksWithoutApplication reads it as its precondition.
    return true;
}();

using support::Follows;
using support::Step;
using Steps = std::vector<Step>;

// Filled by the window procedure. Creating a window already records WM_CREATE, so most tests call
// take() after setup to drop it and compare only what follows.
support::Recorder<support::Message> received;
// Holds the thread of the latest procedure call only; each call overwrites it.
std::atomic<std::thread::id> procThread;
// The procedure's answer to WM_CREATE: 0 lets the window be created, nonzero refuses it. SetUp
// puts it back to 0 so one test's refusal doesn't reach the next.
ULONG refuseCreate = 0;

MRESULT RecordingWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    // Recording precedes the switch, so a refused WM_CREATE and a WM_DESTROY are recorded as well.
    support::record(received, hwnd, msg, mp1, mp2);
    procThread = std::this_thread::get_id();
    switch (msg) {
    case WM_CREATE:
        return MRFROMLONG(refuseCreate);
    // Doubling gives a sender an answer that depends on its parameter: 21 comes back as 42, which
    // neither an echo nor a null result could match.
    case WM_USER + 7:
        return MRFROMLONG(LONGFROMMP(mp1) * 2);
    case WM_DESTROY:
        // Destroying itself again while it is being destroyed does nothing.
        EXPECT_FALSE(WinDestroyWindow(hwnd));
        return nullptr;
    default:
        // WM_CLOSE ends up here too, and default handling answers it by posting WM_QUIT. Tests
        // rely on that to end their loops.
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// The queue belongs to the thread that runs SetUp, so the test body can create windows and fetch
// messages directly, while a thread it starts has no queue of its own.
class Queue : public ::testing::Test {
protected:
    void SetUp() override
    {
        received.clear();
        refuseCreate = 0;
        hab = WinInitialize(0);
        ASSERT_NE(hab, 0u);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, 0u);
        ASSERT_TRUE(WinRegisterClass(hab, "Recording", RecordingWndProc, 0, 0));
    }
    void TearDown() override
    {
        // Windows a test leaves behind are destroyed with the queue, so tests needn't destroy
        // them. The queue goes before the anchor block it was made with.
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    // Creates on the calling thread and returns 0 on failure.
    HWND objectWindow(HWND parent = HWND_OBJECT)
    {
        return WinCreateWindow(parent, "Recording", nullptr, 0, 0, 0, 0, 0, NULLHANDLE, NULLHANDLE, 0, nullptr,
                               nullptr);
    }
    std::vector<support::Message> take() { return received.take(); }
    // Fetches and dispatches until `msg` has been fetched.
    void runUntil(USHORT msg)
    {
        QMSG q;
        // WinGetMsg returns false for WM_QUIT, so runUntil(WM_QUIT) ends through this condition,
        // undispatched; any other message is dispatched before the comparison below ends the loop.
        while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) {
            WinDispatchMsg(hab, &q);
            if (q.msg == msg)
                return;
        }
    }
    HAB hab = 0;
    HMQ hmq = 0;
};

TEST_F(Queue, WorksWithoutApplication)
{
    ASSERT_TRUE(headless);
    EXPECT_FALSE(pm::port::host().servesThread());
}

// SetUp has already made this thread's queue, so a second request yields 0.
TEST_F(Queue, OneQueuePerThread) { EXPECT_EQ(WinCreateMsgQueue(hab, 0), 0u); }

TEST_F(Queue, PostedMessagesArriveInOrderAndQuitEndsTheLoop)
{
    const HWND a = objectWindow();
    const HWND b = objectWindow();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    take();
    EXPECT_TRUE(WinPostMsg(a, WM_USER + 1, MPFROMLONG(1), nullptr));
    EXPECT_TRUE(WinPostMsg(b, WM_USER + 2, MPFROMLONG(2), nullptr));
    EXPECT_TRUE(WinPostMsg(a, WM_USER + 3, MPFROMLONG(3), nullptr));
    EXPECT_TRUE(WinPostMsg(a, WM_QUIT, nullptr, nullptr));
    EXPECT_TRUE(WinPostMsg(a, WM_USER + 4, nullptr, nullptr));

    QMSG q;
    int fetched = 0;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &q);
        ++fetched;
    }
    EXPECT_EQ(q.msg, WM_QUIT);
    // WM_QUIT ends the loop before the increment, so only the three messages ahead of it count.
    EXPECT_EQ(fetched, 3);
    EXPECT_TRUE(Follows(take(), Steps{{WM_USER + 1, 1, {}, a}, {WM_USER + 2, 2, {}, b}, {WM_USER + 3, 3, {}, a}}));
    // What was posted after WM_QUIT is still there.
    ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.msg, WM_USER + 4);
}

TEST_F(Queue, PostFromAnotherThreadWakesTheWaitingLoop)
{
    const HWND w = objectWindow();
    take();
    std::atomic<bool> waiting{false};
    std::thread poster([&] {
        while (!waiting.load())
            std::this_thread::yield();
        // Give the main thread time to block; the test holds either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (ULONG i = 0; i < 100; ++i)
            WinPostMsg(w, WM_USER + 1, MPFROMLONG(i), nullptr);
        // Posted last, so the loop ends only after the 100 numbered messages; with this one the
        // procedure sees 101.
        WinPostMsg(w, WM_CLOSE, nullptr, nullptr);
    });
    waiting = true;
    runUntil(WM_QUIT);
    poster.join();
    const auto got = take();
    ASSERT_EQ(got.size(), 101u);
    for (ULONG i = 0; i < 100; ++i)
        EXPECT_TRUE(matches(got[i], Step{WM_USER + 1, i, {}, w})) << i;
    EXPECT_EQ(got[100].msg, WM_CLOSE);
    EXPECT_EQ(procThread, std::this_thread::get_id());
}

TEST_F(Queue, DefaultCloseHandlingPostsQuit)
{
    const HWND w = objectWindow();
    // Called directly, not dispatched, so the WM_QUIT fetched below can only come from the default
    // handling.
    WinDefWindowProc(w, WM_CLOSE, nullptr, nullptr);
    QMSG q;
    EXPECT_FALSE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.msg, WM_QUIT);
}

TEST_F(Queue, PostingToDestroyedOrUnknownWindowsFails)
{
    const HWND w = objectWindow();
    EXPECT_TRUE(WinPostMsg(w, WM_USER + 1, nullptr, nullptr));
    EXPECT_TRUE(WinDestroyWindow(w));
    // Drops the WM_CREATE and WM_DESTROY records, so the final empty check speaks only for the
    // message queued before destruction.
    take();
    for (HWND bad : {w, HWND(0x7FFFFFFF), HWND_DESKTOP, HWND_OBJECT}) {
        EXPECT_FALSE(WinPostMsg(bad, WM_USER + 2, nullptr, nullptr)) << bad;
        // A live window would answer 8 here, so null shows the procedure didn't run.
        EXPECT_EQ(WinSendMsg(bad, WM_USER + 7, MPFROMLONG(4), nullptr), nullptr) << bad;
        EXPECT_FALSE(WinDestroyWindow(bad)) << bad;
    }
    // The message queued before the window went is gone with it.
    WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
    runUntil(WM_QUIT);
    EXPECT_TRUE(take().empty());
}

TEST_F(Queue, SendCallsTheProcedureAndReturnsItsResult)
{
    const HWND w = objectWindow();
    take();
    EXPECT_EQ(LONGFROMMR(WinSendMsg(w, WM_USER + 7, MPFROMLONG(21), nullptr)), 42u);
    EXPECT_TRUE(Follows(take(), Steps{{WM_USER + 7, 21, {}, w}}));
}

TEST_F(Queue, SendFromAnotherThreadRunsOnTheWindowsThread)
{
    const HWND w = objectWindow();
    take();
    ULONG result = 0;
    std::thread sender([&] {
        // The main thread must be fetching messages for this to return, hence runUntil comes
        // before join. WM_CLOSE is posted only afterwards, so it is recorded second.
        result = LONGFROMMR(WinSendMsg(w, WM_USER + 7, MPFROMLONG(5), nullptr));
        WinPostMsg(w, WM_CLOSE, nullptr, nullptr);
    });
    runUntil(WM_QUIT);
    sender.join();
    EXPECT_EQ(result, 10u);
    const auto got = take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(matches(got[0], Step{WM_USER + 7, 5, {}, w}));
    EXPECT_EQ(procThread, std::this_thread::get_id());
}

TEST_F(Queue, CreationAndDestructionOrder)
{
    const HWND parent = objectWindow();
    const HWND child = objectWindow(parent);
    ASSERT_NE(child, 0u);
    EXPECT_TRUE(Follows(take(), Steps{{WM_CREATE, 0, {}, parent}, {WM_CREATE, 0, {}, child}}));
    EXPECT_TRUE(WinDestroyWindow(parent));
    EXPECT_TRUE(Follows(take(), Steps{{WM_DESTROY, 0, {}, parent}, {WM_DESTROY, 0, {}, child}}));
    EXPECT_FALSE(WinPostMsg(child, WM_USER, nullptr, nullptr));
}

TEST_F(Queue, RefusedCreationLeavesNothing)
{
    refuseCreate = 1;
    EXPECT_EQ(objectWindow(), 0u);
    const auto got = take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, WM_CREATE);
    // Creation returned 0, so the handle recorded during WM_CREATE is the only one left to try.
    EXPECT_FALSE(WinPostMsg(got[0].hwnd, WM_USER, nullptr, nullptr));
}

TEST_F(Queue, BadArgumentsAreRefused)
{
    EXPECT_FALSE(WinRegisterClass(hab, nullptr, RecordingWndProc, 0, 0));
    EXPECT_FALSE(WinRegisterClass(hab, "NoProc", nullptr, 0, 0));
    EXPECT_EQ(WinCreateWindow(HWND_OBJECT, "Unregistered", nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(WinCreateWindow(HWND_OBJECT, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr), 0u);
    EXPECT_FALSE(WinGetMsg(hab, nullptr, NULLHANDLE, 0, 0));
    EXPECT_EQ(WinDispatchMsg(hab, nullptr), nullptr);
    QMSG q{};
    q.hwnd = 0x7FFFFFFF;
    EXPECT_EQ(WinDispatchMsg(hab, &q), nullptr);
}

TEST_F(Queue, WindowsNeedTheCreatingThreadsQueue)
{
    // Starts at 1 so that the 0 expected below must come from the failed creation.
    HWND made = 1;
    std::thread other([&] { made = objectWindow(); });
    other.join();
    EXPECT_EQ(made, 0u);
}

TEST_F(Queue, InvalidWindowGetsPaintAfterPostedMessages)
{
    const HWND w = objectWindow();
    take();
    // Invalidated before the post, yet the posted message is fetched first: painting waits until
    // no posted message is left.
    WinInvalidateRect(w, nullptr, FALSE);
    WinPostMsg(w, WM_USER + 1, nullptr, nullptr);
    QMSG q;
    ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.msg, WM_USER + 1);
    WinDispatchMsg(hab, &q);
    ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.msg, WM_PAINT);
    EXPECT_EQ(q.hwnd, w);
    // Default processing validates the window: no second WM_PAINT.
    WinDispatchMsg(hab, &q);
    WinPostMsg(w, WM_CLOSE, nullptr, nullptr);
    runUntil(WM_QUIT);
    EXPECT_TRUE(Follows(take(), Steps{{WM_USER + 1, 0, {}, w}, {WM_PAINT, 0, {}, w}, {WM_CLOSE, 0, {}, w}}));
}

TEST_F(Queue, DestroyingTheQueueDestroysItsWindows)
{
    const HWND w = objectWindow();
    take();
    EXPECT_TRUE(WinDestroyMsgQueue(hmq));
    EXPECT_TRUE(Follows(take(), Steps{{WM_DESTROY, 0, {}, w}}));
    EXPECT_FALSE(WinPostMsg(w, WM_USER, nullptr, nullptr));
    // Gives TearDown a live queue to destroy, and shows that the thread may have a new one once
    // the old is gone.
    hmq = WinCreateMsgQueue(hab, 0);
    EXPECT_NE(hmq, 0u);
}

}  // namespace
