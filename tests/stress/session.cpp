// One randomised session of the whole viewer on Qt's offscreen platform,
// driven from a seed: `stress_session SEED`. It starts the viewer as the
// entry function does (with the loop in the session's hands), feeds it a
// random sequence of host input, menu commands with scripted dialog input,
// resizes and message-box answers, closes it at a random moment, and checks
// the invariants after every step while the loop is idle. Exit code 0 when
// all held; 1 on a broken invariant; 3 on a hang caught by the watchdog.
// The last line on stdout is a "stress-stats" record for the runner.
#include "tests/stress/session.h"

#include <QApplication>
#include <QTimer>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "pm/dos.h"
#include "pm/layer.h"
#include "render/thread.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "tests/stress/idle.h"
#include "tests/support/render_counters.h"
#include "tests/support/support.h"

namespace stress {

namespace script = support::script;

std::uint64_t seed;
// The source of the session's random choices, seeded once in main. Adding, removing or reordering
// a draw changes what every known seed does from there on. Thread timing is not covered by the
// seed, so a replay repeats the choices and not the exact interleaving.
std::mt19937_64 rng;
int step;
// Set by Fail and never cleared: the session goes on after a broken invariant, and the exit code
// tells of it at the end.
bool failed;
std::atomic<long> heartbeat{0};
// Holds the bare pointer, so only strings that live as long as the program, such as literals, may
// be stored.
std::atomic<const char*> currentAction{"start"};

// Reports and returns; the caller carries on. A message longer than 511 characters is cut.
void Fail(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "stress: seed %" PRIu64 " step %d (%s): %s\n", seed, step, currentAction.load(), text);
    std::fflush(stderr);
    failed = true;
}

// _Exit runs no destructors and no atexit handlers, which could themselves block on whatever is
// stuck. Fail has flushed stderr by then, so the message is not lost.
[[noreturn]] void Hang(const char* what)
{
    Fail("hang: %s", what);
    std::_Exit(3);
}

// Picks an index by weight.
int Weighted(std::initializer_list<int> weights)
{
    int total = 0;
    for (int w : weights)
        total += w;
    // Uniform includes both ends, so the weights must add up to at least 1. For {0, 0, 20, 10, 6,
    // 5} the total is 41; r = 25 passes both zeros, is not below 20, becomes 5, and is below 10:
    // index 3. A weight of 0 is never picked, since r is never below 0.
    int r = Uniform(0, total - 1);
    int i = 0;
    for (int w : weights) {
        if (r < w)
            return i;
        r -= w;
        ++i;
    }
    return i - 1;
}

namespace {

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

HMQ hmq;
int tid;

}  // namespace

HWND frame;
HWND client;
// Set only in Pump, when WinGetMsg returns false on the quit message, and never reset; from then
// on Pump returns false at once.
bool loopEnded;
ColorChoice initialChoice;

// Looked up anew on each call and null when there is no such widget, so callers test the result
// before use.
QMainWindow* FrameWidget() { return qobject_cast<QMainWindow*>(support::widgetOf(frame)); }

QWidget* ClientWidget() { return support::widgetOf(client); }

QWindow* Window()
{
    // Null also while the frame has no native window yet; Mouse and Key then fall back to posted
    // messages.
    QMainWindow* f = FrameWidget();
    return f != nullptr ? f->windowHandle() : nullptr;
}

// Shutdown figures.
Clock::duration destroyTime{};

namespace {

Clock::time_point closeRequested;
// Tells whether closeRequested holds a time, and ends the step loop in Session.
bool closeRequestedSet;
const char* closeRoute = "none";
const char* closeDuring = "none";

}  // namespace

// ---------------------------------------------------------------------------
// Closing

void RequestClose(const char* during)
{
    // Only the first request counts. It may come from a dialog's script, in the middle of a Pump,
    // and the shutdown time is measured from it.
    if (closeRequestedSet || loopEnded)
        return;
    closeRequestedSet = true;
    closeRequested = Clock::now();
    closeDuring = during;
    switch (Uniform(0, 3)) {
    case 0:
        closeRoute = "WM_CLOSE to the frame";
        WinPostMsg(frame, WM_CLOSE, nullptr, nullptr);
        break;
    case 1:
        closeRoute = "WM_CLOSE to the client";
        WinPostMsg(client, WM_CLOSE, nullptr, nullptr);
        break;
    case 2:
        closeRoute = "the window manager";
        // Without a native window this falls through to the widget's own close, and closeRoute is
        // overwritten there, so the record names the route really taken.
        if (QMainWindow* w = FrameWidget(); w != nullptr && w->windowHandle() != nullptr) {
            w->windowHandle()->close();
            break;
        }
        [[fallthrough]];
    default:
        closeRoute = "the frame widget";
        if (QMainWindow* w = FrameWidget())
            w->close();
        else
            WinPostMsg(frame, WM_CLOSE, nullptr, nullptr);
        break;
    }
}

// ---------------------------------------------------------------------------
// The loop

// Dispatches until nothing waits; false once the loop has ended.
bool Pump()
{
    // One deadline for the whole call: a queue that keeps refilling itself counts as a hang, even
    // though each message is handled.
    const auto deadline = Clock::now() + kIdlePatience;
    while (!loopEnded) {
        // Qt's events go first, since handling them may post PM messages, which QueueIdle then
        // sees.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // This must come before WinGetMsg, which would block on an empty queue.
        if (QueueIdle())
            return true;
        if (Clock::now() > deadline)
            Hang("the loop never became idle");
        QMSG qmsg;
        if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
            loopEnded = true;
            break;
        }
        WinDispatchMsg(hab, &qmsg);
        ++heartbeat;
    }
    return false;
}

// Keeps the loop running for at least the span; a span of 0 does nothing. The sleep between pumps
// leaves time to the other threads.
void PumpFor(std::chrono::milliseconds span)
{
    const auto end = Clock::now() + span;
    while (!loopEnded && Clock::now() < end) {
        if (Pump())
            std::this_thread::sleep_for(1ms);
    }
}

namespace {

// Uses DosSetPrty as a probe: the call fails once the id names no living thread, and any error is
// taken as the end. While the thread lives, each call also asks for the regular priority class for
// it.
bool RenderThreadEnded(int id)
{
    const auto deadline = Clock::now() + kEndPatience;
    while (Clock::now() < deadline) {
        if (DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<USHORT>(id)) != NO_ERROR)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Any value turns it on, even an empty one.
const bool verbose = std::getenv("ZORVINTE_STRESS_VERBOSE") != nullptr;

// Takes literals only, because currentAction keeps the pointer.
void Tick(const char* action)
{
    currentAction = action;
    ++heartbeat;
    if (verbose)
        std::fprintf(stderr, "step %d: %s (tracking %d)\n", step, action, fTracking);
}

// A session whose window cannot be created: one box, no loop, no thread.
int FaultSession()
{
    const bool bitmap = Chance(0.5);
    // The fault has to be set before the window is created, as that is where it strikes.
    pm::layer::setFault(bitmap ? pm::layer::Fault::BitmapCreation : pm::layer::Fault::ThreadStart, true);
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, kClientClass, StressWndProc, CS_SIZEREDRAW, 0);
    std::vector<std::string> boxes;
    // The lambda below captures nothing, so it reaches the local vector through this static
    // pointer. The handler is removed before the vector goes out of scope.
    static std::vector<std::string>* seen;
    seen = &boxes;
    support::answerMessageBoxes([](HWND, PCSZ text, PCSZ, USHORT) -> USHORT {
        seen->emplace_back(text);
        return MBID_OK;
    });
    frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrameFlags, kClientClass, nullptr, 0, 0,
                               ID_FRAME_RESOURCES, &client);
    if (frame != NULLHANDLE)
        Fail("the frame was created despite the fault");
    const std::string expected =
        bitmap ? "Could not create bitmap for storing image." : "Could not create second thread.";
    // Compares the count and the text together: no box, two boxes or one with another message all
    // fail.
    if (boxes != std::vector<std::string>{expected})
        Fail("%zu boxes after a creation failure", boxes.size());
    support::answerMessageBoxes(nullptr);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    // Carries every key the runner reads, with zeros for what never happened. "creation" is one
    // word and needs no quotes.
    std::printf("stress-stats seed=%" PRIu64 " fault=%s steps=0 inputs=0 dialogs=0 requests=0 zooms=0 boxes=%zu "
                "renders=0 completed=0 abandoned=0 shutdown_ms=0 during=creation\n",
                seed, bitmap ? "bitmap" : "thread", boxes.size());
    return failed ? 1 : 0;
}

// The offscreen platform's one screen, of a random size now and then, so
// that the bitmap is not always the same.
std::string screenFile;

void ChooseScreen()
{
    // Half of the sessions keep the platform's default screen.
    if (Chance(0.5))
        return;
    const int width = Chance(0.3) ? Uniform(160, 400) : Uniform(400, 1280);
    const int height = Chance(0.3) ? Uniform(200, 400) : Uniform(400, 1024);
    // Only screens up to 640 by 480 can get the ratio 2; for larger ones the last Chance is not
    // even drawn.
    const int dpr = width <= 640 && height <= 480 && Chance(0.2) ? 2 : 1;
    char path[] = "/tmp/zorvinte-screen-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return;
    char json[512];
    const int n = std::snprintf(json, sizeof json,
                                "{\"screens\": [{\"name\": \"stress\", \"x\": 0, \"y\": 0, \"width\": %d, "
                                "\"height\": %d, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": %d}]}\n",
                                width, height, dpr);
    // A short write counts as a failure, as half a configuration would be of no use.
    const bool written = ::write(fd, json, static_cast<std::size_t>(n)) == n;
    ::close(fd);
    if (!written)
        return;
    // Remembered so that main can remove the file after the session.
    screenFile = path;
    // Replaces the platform that main found or set. Qt reads the variable when the application
    // object is constructed, so it must be set before that.
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screenFile).c_str(), 1);
}

int Session()
{
    ChooseScreen();
    // The display's colour count decides the allowed modes.
    static const char* const colors[] = {"2", "16", "256", nullptr, nullptr};
    // Two of the five entries are null, so two sessions in five leave the variable as it was.
    if (const char* c = Pick(colors))
        setenv("ZORVINTE_COLORS", c, 1);
    realBoxes = Chance(0.3);
    if (Chance(0.02))
        return FaultSession();

    // Started after the fault branch, so a fault session is bounded only by the runner's timeout.
    Watchdog watchdog;
    watchdog.start(90s);

    if (!realBoxes)
        support::answerMessageBoxes(AnswerBox);
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, kClientClass, StressWndProc, CS_SIZEREDRAW, 0);
    // Now and then the render thread is held off until the loop runs.
    const bool holdFirstRender = Chance(0.2);
    // The section is entered either before the creation or right after it, so on both paths it is
    // held exactly once while settleRenderClass runs, and the one exit below matches.
    if (holdFirstRender)
        DosEnterCritSec();
    frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrameFlags, kClientClass, nullptr, 0, 0,
                               ID_FRAME_RESOURCES, &client);
    if (!holdFirstRender)
        DosEnterCritSec();
    if (frame != NULLHANDLE)
        support::settleRenderClass(tidRender);
    DosExitCritSec();
    if (frame == NULLHANDLE) {
        Fail("the viewer did not start");
        return 1;
    }
    // A copy for the check at the very end, made after the window has been destroyed.
    tid = tidRender;
    // Taken before any input is fed, so that CheckInvariants has the allowed modes as they were at
    // the start.
    initialChoice = renderParams.colors;

    BoxWatcher watcher;
    QTimer boxTimer;
    QTimer rescueTimer;
    // The timer also runs during the session's own loop, where RescueDialogs finds no active
    // dialog and returns.
    QObject::connect(&rescueTimer, &QTimer::timeout, [] { RescueDialogs(); });
    rescueTimer.start(1000);
    // No answering function was installed in this case, so the watcher and a fast timer, every 1
    // to 15 ms, deal with the boxes.
    if (realBoxes) {
        qApp->installEventFilter(&watcher);
        QObject::connect(&boxTimer, &QTimer::timeout, [] { ActOnRealBox(); });
        boxTimer.start(Uniform(1, 15));
    }

    const int steps = Uniform(5, 150);
    int burst = 0;
    // step is global because Fail prints it; after the loop it is the number of steps for the
    // record.
    for (step = 0; step < steps && !loopEnded && !closeRequestedSet; ++step) {
        // The state before this step's input. In a burst, input still queued may change it before
        // this step's own is handled.
        const bool tracking = fTracking != 0;
        // In a burst, input is queued faster than it is handled: several
        // steps go by before the loop runs.
        if (burst == 0 && Chance(0.08))
            burst = Uniform(2, 6);
        int action;
        // The position of a weight is the number of its case, the twelfth being the default. The
        // weights add up to 75 here, so a close comes about once in 75 steps. During a selection
        // moves and clicks weigh more, and the checkpoint has 0, since Checkpoint would return at
        // once.
        if (!tracking)
            action = Weighted({15, 4, 6, 8, 2, 5, 3, 12, 6, 8, 5, 1});
        else
            action = Weighted({30, 10, 15, 6, 2, 8, 3, 5, 3, 3, 0, 2});
        switch (action) {
        case 0:
            Tick("move inside");
            Mouse(0, RandomPoint(true));
            break;
        case 1:
            Tick("move outside");
            Mouse(0, RandomPoint(false));
            break;
        case 2:
            Tick("click");
            Mouse(1, RandomPoint(Chance(0.85)));
            break;
        case 3:
            Tick("double-click");
            Mouse(2, RandomPoint(Chance(0.9)));
            break;
        case 4:
            Tick("other button");
            Mouse(Uniform(1, 2), RandomPoint(true), Chance(0.5) ? Qt::RightButton : Qt::MiddleButton);
            break;
        case 5:
            Tick("key");
            Key();
            break;
        case 6: {
            Tick("extreme position");
            ++inputs;
            // The limits of a SHORT, which is what PackPoint squeezes each coordinate into, and
            // the values around the origin.
            static const LONG extremes[] = {-32768, -1, 0, 1, 32767};
            const POINTL p{Pick(extremes), Pick(extremes)};
            WinPostMsg(client, Chance(0.7) ? WM_MOUSEMOVE : WM_BUTTON1DOWN, PackPoint(p), nullptr);
            break;
        }
        case 7:
            Tick("menu command");
            // Any burst above 0 converts to true and keeps MenuCommand from pumping by itself.
            MenuCommand(tracking, burst);
            break;
        case 8:
            Tick("resize");
            Resize();
            break;
        case 9:
            Tick("pause");
            PumpFor(std::chrono::milliseconds(Uniform(0, 60)));
            break;
        case 10:
            Tick("checkpoint");
            Checkpoint();
            break;
        default:
            Tick("close");
            // The words end up as categories in the runner's "closed during" list.
            RequestClose(tracking ? "a selection" : LockedSnapshot().busySet ? "a render" : "idle");
            break;
        }
        // With burst = 3 the counter goes to 2 and 1, both skipping the pump, then to 0, where the
        // loop handles the input of all three steps. Pauses and checkpoints pump by themselves
        // even within a burst.
        if (burst > 0 && --burst > 0)
            continue;
        // False means the loop has ended, and the invariants are meant for a running viewer.
        if (!Pump())
            break;
        Tick("invariants");
        if (WinQueryActiveWindow(HWND_DESKTOP) != NULLHANDLE)
            Fail("a dialog is still open in the program's own loop");
        // MenuCommand queues a script whether or not its command opens a dialog; a leftover one
        // would otherwise run in the next dialog.
        script::clear();
        CheckInvariants();
    }

    Tick("close");
    // The steps ran out without a close, so one is made now.
    if (!loopEnded && !closeRequestedSet)
        RequestClose(fTracking ? "a selection" : LockedSnapshot().busySet ? "a render" : "idle");
    const auto deadline = Clock::now() + kEndPatience;
    while (!loopEnded) {
        // Pump also returns when the queue is merely idle, so it is repeated until the quit
        // message has come.
        Pump();
        if (!loopEnded && Clock::now() > deadline)
            Hang("the loop did not end after the close");
        if (!loopEnded)
            std::this_thread::sleep_for(1ms);
    }
    // Stopped first, so that neither handler fires during the teardown.
    boxTimer.stop();
    rescueTimer.stop();

    // The entry function's end.
    Tick("destroy");
    script::clear();
    WinDestroyWindow(frame);
    // The shutdown time ends here; the wait for the thread is reported apart, as thread_end_ms.
    const auto destroyed = Clock::now();
    if (!RenderThreadEnded(tid))
        Fail("the render thread is still there");
    const auto gone = Clock::now();
    DosEnterCritSec();
    const RenderState last = Snapshot();
    DosExitCritSec();
    // The watcher is a local and must not stay registered beyond this function. Qt ignores the
    // call when the filter was never installed.
    qApp->removeEventFilter(&watcher);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    support::answerMessageBoxes(nullptr);

    // The last render may have completed with its box shown, or not, if
    // the close came first; every earlier completed one showed exactly one.
    const int extra = last.renders > ledger.lastJudged ? 1 : 0;
    // With 4 completed renders, 7 started and 6 judged, 4 or 5 boxes pass; with all 7 judged, only
    // 4 do.
    if (ledger.completionBoxes < ledger.completed || ledger.completionBoxes > ledger.completed + extra)
        Fail("at the end: %d completion boxes for %d completed renders (%lu started)", ledger.completionBoxes,
             ledger.completed, last.renders);
    if (ledger.completionBoxes != ledger.completionDispatches)
        Fail("at the end: %d completion messages but %d boxes", ledger.completionDispatches, ledger.completionBoxes);

    // 0 when the loop ended without RequestClose, as there is no start to measure from.
    const double shutdown = closeRequestedSet ? Millis(destroyed - closeRequested) : 0.0;
    // during and route are quoted because they contain spaces. The runner looks fields up by key,
    // so their order is free and extra ones do no harm.
    std::printf("stress-stats seed=%" PRIu64 " fault=none boxes-real=%d colors=%d steps=%d inputs=%d dialogs=%d "
                "requests=%d zooms=%d boxes=%d refusals=%d renders=%lu completed=%d abandoned=%d "
                "bitmap=%dx%d shutdown_ms=%.1f destroy_ms=%.1f thread_end_ms=%.1f during=\"%s\" route=\"%s\"\n",
                seed, realBoxes ? 1 : 0, initialChoice.colorCount, step, inputs, ledger.dialogs, ledger.requests,
                ledger.zooms, ledger.completionBoxes, ledger.refusalBoxes, last.renders, ledger.completed,
                ledger.abandoned, renderParams.cxBitmap, renderParams.cyBitmap, shutdown, Millis(destroyTime),
                Millis(gone - destroyed), closeDuring, closeRoute);
    std::fflush(stdout);
    return failed ? 1 : 0;
}

}  // namespace
}  // namespace stress

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SEED\n", argv[0]);
        return 2;
    }
    using namespace stress;
    seed = std::strtoull(argv[1], nullptr, 0);
    rng.seed(seed);
    // A platform already chosen in the environment is kept at this point.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int result = Session();
    if (!screenFile.empty())
        ::unlink(screenFile.c_str());
    return result;
}
