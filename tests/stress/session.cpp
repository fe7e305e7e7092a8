// One randomised session of the whole viewer on Qt's offscreen platform,
// driven from a seed: `stress_session SEED`. It starts the viewer as the
// entry function does (with the loop in the session's hands), feeds it a
// random sequence of host input, menu commands with scripted dialog input,
// resizes and message-box answers, closes it at a random moment, and checks
// the invariants after every step while the loop is idle. Exit code 0 when
// all held; 1 on a broken invariant; 3 on a hang caught by the watchdog.
// The last line on stdout is a "stress-stats" record for the runner.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pm/dos.h"
#include "pm/layer.h"
#include "render/thread.h"
#include "tests/support/render_counters.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "tests/stress/idle.h"
#include "tests/support/support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace script = support::script;

// Every wait is bounded, generously: sanitizer builds on a loaded machine
// are many times slower than a release build.
constexpr auto kIdlePatience = 60s;
constexpr auto kProgressPatience = 60s;
constexpr auto kCompletionPatience = 60s;
constexpr auto kEndPatience = 60s;
// Renders are waited for only up to this limit; above it one can take minutes.
constexpr USHORT kCheapLimit = 1000;

std::uint64_t seed;
std::mt19937_64 rng;
int step;
bool failed;
std::atomic<long> heartbeat{0};
std::atomic<const char*> currentAction{"start"};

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

[[noreturn]] void Hang(const char* what)
{
    Fail("hang: %s", what);
    std::_Exit(3);
}

int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
template <typename T, std::size_t N>
const T& Pick(const T (&items)[N])
{
    return items[Uniform(0, static_cast<int>(N) - 1)];
}

// Picks an index by weight.
int Weighted(std::initializer_list<int> weights)
{
    int total = 0;
    for (int w : weights)
        total += w;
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

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---------------------------------------------------------------------------
// The viewer

HMQ hmq;
HWND frame;
HWND client;
int tid;
bool loopEnded;
ColorChoice initialChoice;

QMainWindow* FrameWidget() { return qobject_cast<QMainWindow*>(support::widgetOf(frame)); }

QWidget* ClientWidget() { return support::widgetOf(client); }

// ---------------------------------------------------------------------------
// What the render thread has done, read under the lock.

struct RenderState {
    unsigned long renders;
    unsigned long samples;
    bool startSet;  // semStart: set only by a completed render
    bool busySet;
    SHORT restart;
};

bool IsSet(ULONG& sem) { return DosSemWait(&sem, SEM_IMMEDIATE_RETURN) == ERROR_SEM_TIMEOUT; }

// The caller holds the critical section.
RenderState Snapshot()
{
    return RenderState{renderCounters.renders, renderCounters.samples, IsSet(renderParams.semStart),
                       IsSet(renderParams.semBusy), renderParams.restartRequested.load()};
}

RenderState LockedSnapshot()
{
    DosEnterCritSec();
    const RenderState s = Snapshot();
    DosExitCritSec();
    return s;
}

// Every render ends completed or abandoned. A render's outcome is judged at
// the restart request that ends it (the lock is held across the request, so
// the render thread is frozen): the start gate is set exactly when the render
// completed. Renders judged completed must each have shown one box.
struct Ledger {
    unsigned long lastJudged = 0;
    int completed = 0;
    int abandoned = 0;
    int requests = 0;
    int zooms = 0;
    int dialogs = 0;
    int completionBoxes = 0;
    int completionDispatches = 0;
    int refusalBoxes = 0;
    int otherBoxes = 0;
} ledger;

void Judge(const RenderState& before)
{
    if (before.renders == 0 || before.renders <= ledger.lastJudged)
        return;
    ledger.lastJudged = before.renders;
    ++(before.startSet ? ledger.completed : ledger.abandoned);
}

// A request happened across a handler when the flag went from 0 to 1; with
// the flag already 1 the render under way is doomed (and judged) already.
bool Requested(const RenderState& before, const RenderState& after)
{
    return before.restart == 0 && after.restart == 1;
}

// The values the parameter dialogs edit.
struct Values {
    ViewRect view;
    ColorChoice colors;
    USHORT maxIterations;
};

Values CopyValues() { return Values{renderParams.view, renderParams.colors, renderParams.maxIterations}; }

bool SameValues(const Values& a, const Values& b)
{
    return std::memcmp(&a.view, &b.view, sizeof a.view) == 0 && a.colors.colorCount == b.colors.colorCount &&
           a.maxIterations == b.maxIterations;
}

// Shutdown figures.
Clock::time_point closeRequested;
bool closeRequestedSet;
const char* closeRoute = "none";
const char* closeDuring = "none";
Clock::duration destroyTime{};
unsigned long samplesAfterDestroy;

// The client's procedure, as the program registers it, watched from outside.
MRESULT StressWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_COMMAND: {
        const USHORT id = SHORT1FROMMP(mp1);
        if (id < IDM_COORDINATES || id > IDM_ITERATIONS)
            break;
        ++ledger.dialogs;
        DosEnterCritSec();
        const RenderState before = Snapshot();
        const Values values = CopyValues();
        const MRESULT result = ImageWndProc(hwnd, msg, mp1, mp2);
        const RenderState after = Snapshot();
        if (Requested(before, after)) {
            ++ledger.requests;
            Judge(before);
        } else if (before.restart == 0 && !SameValues(values, CopyValues())) {
            Fail("a dialog that requested no render changed the parameters");
        }
        if (after.renders != before.renders || after.samples != before.samples)
            Fail("the render went on while a parameter dialog was open");
        DosExitCritSec();
        return result;
    }
    case WM_BUTTON1DOWN: {
        if (!fTracking)
            break;
        DosEnterCritSec();
        const RenderState before = Snapshot();
        const MRESULT result = ImageWndProc(hwnd, msg, mp1, mp2);
        const RenderState after = Snapshot();
        ++ledger.zooms;
        if (before.restart == 0 && !Requested(before, after))
            Fail("a zoom requested no render");
        if (Requested(before, after)) {
            ++ledger.requests;
            Judge(before);
        }
        if (after.renders != before.renders || after.samples != before.samples)
            Fail("the render went on during a selection");
        DosExitCritSec();
        return result;
    }
    case WM_IMAGECOMPLETE:
        ++ledger.completionDispatches;
        break;
    case WM_DESTROY: {
        const auto t0 = Clock::now();
        const MRESULT result = ImageWndProc(hwnd, msg, mp1, mp2);
        destroyTime = Clock::now() - t0;
        if (fTracking)
            Fail("the selection outlived the window");
        return result;
    }
    default:
        break;
    }
    return ImageWndProc(hwnd, msg, mp1, mp2);
}

// ---------------------------------------------------------------------------
// Closing

void RequestClose(const char* during)
{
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
// Message boxes: answered by a hook, or shown for real and answered through
// the host by a timer, as a user would.

bool realBoxes;
const char* const kCompleted = "The image is completed.";
const char* const kRefused = "Zero Iterations?  Get real!";

void CountBox(const std::string& text, const std::string& caption)
{
    if (caption != "Zorvinte")
        Fail("a message box with the caption \"%s\"", caption.c_str());
    if (text == kCompleted)
        ++ledger.completionBoxes;
    else if (text == kRefused)
        ++ledger.refusalBoxes;
    else {
        ++ledger.otherBoxes;
        Fail("an unexpected message box \"%s\"", text.c_str());
    }
}

USHORT AnswerBox(HWND, PCSZ text, PCSZ caption, USHORT style)
{
    const std::string t = text != nullptr ? text : "";
    CountBox(t, caption != nullptr ? caption : "");
    const USHORT expected = t == kCompleted ? (MB_OK | MB_ICONASTERISK | MB_MOVEABLE)
                                            : (MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    if (style != expected)
        Fail("box \"%s\" has style 0x%04x", t.c_str(), style);
    if (Chance(0.06))
        RequestClose("a message box");
    return Chance(0.9) ? MBID_OK : MBID_CANCEL;
}

class BoxWatcher : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(object); box != nullptr && !box->property("counted").toBool()) {
                box->setProperty("counted", true);
                CountBox(box->text().toStdString(), box->windowTitle().toStdString());
            }
        }
        return false;
    }
};

void ActOnRealBox()
{
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b != nullptr && b->isVisible())
            box = b;
    if (box == nullptr || Chance(0.3))
        return;
    switch (Weighted({30, 15, 20, 10, 8, 6})) {
    case 0:
        QTest::keyClick(box, Qt::Key_Return);
        break;
    case 1:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    case 2:
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        break;
    case 3:
        if (box->windowHandle() != nullptr)
            box->windowHandle()->close();
        break;
    case 4:
        // Input to the main window while the box is up is not taken.
        if (QMainWindow* w = FrameWidget(); w != nullptr && w->windowHandle() != nullptr)
            QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
        break;
    default:
        RequestClose("a message box");
        break;
    }
}

// ---------------------------------------------------------------------------
// The loop

// Dispatches until nothing waits; false once the loop has ended.
bool Pump()
{
    const auto deadline = Clock::now() + kIdlePatience;
    while (!loopEnded) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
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

void PumpFor(std::chrono::milliseconds span)
{
    const auto end = Clock::now() + span;
    while (!loopEnded && Clock::now() < end) {
        if (Pump())
            std::this_thread::sleep_for(1ms);
    }
}

// ---------------------------------------------------------------------------
// Invariants, checked while the loop is idle

// Another thread can enter the critical section: nothing holds it for good.
void CheckLockFree()
{
    std::atomic<bool> entered{false};
    std::thread helper([&] {
        DosEnterCritSec();
        DosExitCritSec();
        entered = true;
    });
    const auto deadline = Clock::now() + 30s;
    while (!entered && Clock::now() < deadline)
        std::this_thread::sleep_for(100us);
    if (!entered) {
        helper.detach();
        Hang("a helper thread cannot enter the critical section");
    }
    helper.join();
}

// A render under way makes progress.
void CheckProgress()
{
    const RenderState s0 = LockedSnapshot();
    if (!s0.busySet || s0.startSet)
        return;
    const auto deadline = Clock::now() + kProgressPatience;
    for (;;) {
        const RenderState s = LockedSnapshot();
        if (s.samples != s0.samples || s.renders != s0.renders || s.startSet || !s.busySet)
            return;
        if (Clock::now() > deadline)
            Hang("a render under way drew no sample");
        std::this_thread::sleep_for(200us);
    }
}

// Boxes so far against judged renders: each completed one showed its box
// (it was posted before the request that judged it, so it has been
// dispatched by now); only the latest, not yet judged, render may have
// shown one more.
void CheckBoxes()
{
    const RenderState s = LockedSnapshot();
    const int extra = s.renders > ledger.lastJudged ? 1 : 0;
    if (ledger.completionBoxes < ledger.completed || ledger.completionBoxes > ledger.completed + extra)
        Fail("%d completion boxes for %d completed renders (%lu started, %lu judged)", ledger.completionBoxes,
             ledger.completed, s.renders, ledger.lastJudged);
    if (ledger.completionBoxes != ledger.completionDispatches)
        Fail("%d completion messages but %d boxes", ledger.completionDispatches, ledger.completionBoxes);
}

void CheckInvariants()
{
    const ColorChoice& c = renderParams.colors;
    if (c.colorCount != 2 && c.colorCount != 16 && c.colorCount != 256)
        Fail("colorCount is %d", c.colorCount);
    if ((c.colorCount == 16 && !c.allow16Colors) || (c.colorCount == 256 && !c.allow256Colors))
        Fail("colorCount %d is not allowed", c.colorCount);
    if (c.allow16Colors != initialChoice.allow16Colors || c.allow256Colors != initialChoice.allow256Colors)
        Fail("the allowed colour modes changed");
    if (renderParams.maxIterations == 0)
        Fail("the iteration limit is 0");
    CheckBoxes();
    if (!fTracking) {
        CheckLockFree();
        CheckProgress();
    }
}

// Lets the render under way finish, then every completed render must have
// shown exactly one box.
void Checkpoint()
{
    if (fTracking || renderParams.maxIterations > kCheapLimit)
        return;
    // The render thread runs at idle priority: on a busy machine it may be
    // slow, but it must never stand still.
    auto deadline = Clock::now() + kCompletionPatience;
    unsigned long samples = 0;
    for (;;) {
        // Queued input may start a selection, which holds the render.
        if (!Pump() || fTracking)
            return;
        const RenderState s = LockedSnapshot();
        if (s.renders >= 1 && s.startSet && s.restart == 0) {
            Judge(s);
            break;
        }
        if (s.samples != samples) {
            samples = s.samples;
            deadline = Clock::now() + kCompletionPatience;
            ++heartbeat;
        }
        if (Clock::now() > deadline) {
            char what[160];
            std::snprintf(what, sizeof what,
                          "the render stood still (renders %lu, samples %lu, start %s, busy %s, restart %d)",
                          s.renders, s.samples, s.startSet ? "set" : "clear", s.busySet ? "set" : "clear", s.restart);
            Hang(what);
        }
        std::this_thread::sleep_for(1ms);
    }
    if (!Pump())
        return;
    if (ledger.completionBoxes != ledger.completed)
        Fail("after an undisturbed render: %d completion boxes for %d completed renders", ledger.completionBoxes,
             ledger.completed);
}

void Resize();
QWindow* Window();

// ---------------------------------------------------------------------------
// Dialog scripts, chosen once the dialog is up (whichever way it was opened)

const char* const kBoundTexts[] = {
    "-2.25", "1.75", "0", "-0", "0.3", "  -1.5  ", "1e-3", "-1e-300", "1e308", "-1e308",
    "1.7976931348623157e308", "1e309", "-1e999", "99999999999999999999999999999999999999", "abc", "", " ",
    "1..2", "--5", "+7", "0x1p3", "inf", "-inf", "nan", "1e", "e5", ".", "-.5", "5.", "1,5", "\x82\xE9\xFB",
    "0.26", "0.2501", "-0.75", "-0.7499", "1e-320", "4e-8", "123456789012345678901234567890123456789",
};

const char* const kLimitTexts[] = {
    "0", "00", "000000000", "abc", "", "65535", "99999", "65536", "1", "2", "10", "50", "100", "500", "1000",
    "-1", "+5", " 42 ", "123456789", "4294967296", "1e3", "12a", "7", "30", "250",
};

std::string RandomBoundText()
{
    if (Chance(0.6))
        return Pick(kBoundTexts);
    char text[64];
    if (Chance(0.8))
        std::snprintf(text, sizeof text, "%.*f", Uniform(0, 17), std::uniform_real_distribution<double>(-3, 3)(rng));
    else {
        const std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        std::snprintf(text, sizeof text, "%.17g", d);
    }
    return text;
}

void Retype(const std::string& text)
{
    script::key(VK_END);
    for (int i = 0; i < 42; ++i)
        script::key(VK_BACKSPACE);
    script::type(text);
}

void Dismiss(HWND dlg)
{
    if (WinIsWindow(0, dlg))
        WinDismissDlg(dlg, FALSE);
}

// How the dialog ends: OK, Cancel, the dialog's own close box, or the
// program's end while it is open.
void ScriptEnd(bool withOk)
{
    switch (Weighted({withOk ? 40 : 0, withOk ? 15 : 0, 20, 10, 6, 5})) {
    case 0:
        script::key(Chance(0.5) ? VK_NEWLINE : VK_ENTER);
        break;
    case 1:
        script::click(DID_OK);
        break;
    case 2:
        script::key(VK_ESC);
        break;
    case 3:
        script::click(DID_CANCEL);
        break;
    case 4:
        script::call([](HWND dlg) { WinPostMsg(dlg, WM_CLOSE, nullptr, nullptr); });
        break;
    default:
        script::call([](HWND) { RequestClose("a dialog"); });
        break;
    }
}

// While a dialog is up the rest of the program goes on: its window is
// resized, the pointer crosses it.
void ScriptInterlude()
{
    script::call([](HWND) {
        if (Chance(0.5))
            Resize();
        else if (QWindow* w = Window())
            QTest::mouseMove(w, QPoint(Uniform(0, 400), Uniform(0, 300)));
    });
}

void ScriptDialog(HWND dlg)
{
    if (Chance(0.2))
        ScriptInterlude();
    if (WinWindowFromID(dlg, IDC_REALMIN) != 0) {
        for (USHORT id : {IDC_REALMIN, IDC_REALMAX, IDC_IMAGMIN, IDC_IMAGMAX}) {
            if (Chance(0.4)) {
                script::click(id);
                Retype(RandomBoundText());
            }
        }
        ScriptEnd(true);
    } else if (WinWindowFromID(dlg, IDC_COLORS2) != 0) {
        const int n = Uniform(0, 5);
        for (int i = 0; i < n; ++i) {
            switch (Uniform(0, 4)) {
            case 0:
                script::key(Pick({VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}));
                break;
            case 1:
                script::key(Chance(0.5) ? VK_TAB : VK_BACKTAB);
                break;
            case 2:
                script::key(VK_SPACE);
                break;
            default:
                // Disabled modes too: a click on them must change nothing.
                script::click(Pick({IDC_COLORS2, IDC_COLORS16, IDC_COLORS256}));
                break;
            }
        }
        ScriptEnd(true);
    } else if (WinWindowFromID(dlg, IDC_ITERATIONS) != 0) {
        if (Chance(0.8))
            Retype(Chance(0.85) ? std::string(Pick(kLimitTexts)) : std::to_string(Uniform(1, 3000)));
        ScriptEnd(true);
        // After a refused limit the dialog is still up.
        if (Chance(0.5)) {
            Retype(std::to_string(Uniform(1, 800)));
            script::key(VK_NEWLINE);
        }
    } else {
        ScriptEnd(true);
    }
    // Whatever the user did, the dialog ends.
    script::key(VK_ESC);
    script::call(Dismiss);
}

// ---------------------------------------------------------------------------
// Host input

// A client position in PM terms (lower-left origin) to the frame window's
// coordinates, where QTest delivers.
QPoint ToWindow(int x, int y)
{
    QWidget* c = ClientWidget();
    QMainWindow* f = FrameWidget();
    if (c == nullptr || f == nullptr)
        return QPoint(x, y);
    return c->mapTo(f, QPoint(x, c->height() - 1 - y));
}

POINTL RandomPoint(bool inside)
{
    const LONG cx = std::max<LONG>(1, renderParams.cxClient);
    const LONG cy = std::max<LONG>(1, renderParams.cyClient);
    if (inside)
        return POINTL{Uniform(0, cx - 1), Uniform(0, cy - 1)};
    switch (Uniform(0, 3)) {
    case 0:
        return POINTL{Uniform(-300, -1), Uniform(-50, cy + 50)};
    case 1:
        return POINTL{Uniform(cx, cx + 300), Uniform(-50, cy + 50)};
    case 2:
        return POINTL{Uniform(-50, cx + 50), Uniform(-300, -1)};
    default:
        return POINTL{Uniform(-50, cx + 50), Uniform(cy, cy + 300)};
    }
}

MPARAM PackPoint(POINTL p)
{
    return MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(p.x)), static_cast<USHORT>(static_cast<SHORT>(p.y)));
}

QWindow* Window()
{
    QMainWindow* f = FrameWidget();
    return f != nullptr ? f->windowHandle() : nullptr;
}

int inputs;

// Through Qt (as the host would deliver it) or as PM messages.
void Mouse(int kind, POINTL p, Qt::MouseButton button = Qt::LeftButton)
{
    ++inputs;
    QWindow* w = Window();
    if (w != nullptr && Chance(0.6)) {
        const QPoint at = ToWindow(p.x, p.y);
        switch (kind) {
        case 0:
            QTest::mouseMove(w, at);
            break;
        case 1:
            QTest::mouseClick(w, button, {}, at);
            break;
        default:
            QTest::mouseDClick(w, button, {}, at);
            break;
        }
        return;
    }
    const MPARAM mp1 = PackPoint(p);
    const USHORT offset = button == Qt::RightButton ? 3 : button == Qt::MiddleButton ? 6 : 0;
    switch (kind) {
    case 0:
        WinPostMsg(client, WM_MOUSEMOVE, mp1, nullptr);
        break;
    case 1:
        WinPostMsg(client, WM_BUTTON1DOWN + offset, mp1, nullptr);
        WinPostMsg(client, WM_BUTTON1UP + offset, mp1, nullptr);
        break;
    default:
        WinPostMsg(client, WM_BUTTON1DOWN + offset, mp1, nullptr);
        WinPostMsg(client, WM_BUTTON1UP + offset, mp1, nullptr);
        WinPostMsg(client, WM_BUTTON1DBLCLK + offset, mp1, nullptr);
        WinPostMsg(client, WM_BUTTON1UP + offset, mp1, nullptr);
        break;
    }
}

void Key()
{
    ++inputs;
    static const Qt::Key keys[] = {Qt::Key_A, Qt::Key_Z, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space,
                                   Qt::Key_Left, Qt::Key_F1, Qt::Key_Shift, Qt::Key_Tab, Qt::Key_5};
    QWindow* w = Window();
    if (w != nullptr && Chance(0.6)) {
        const Qt::Key key = Pick(keys);
        switch (Uniform(0, 2)) {
        case 0:
            QTest::keyClick(w, key);
            break;
        case 1:
            QTest::keyPress(w, key);
            break;
        default:
            QTest::keyRelease(w, key);
            break;
        }
        return;
    }
    // Any WM_CHAR, whatever its flags: a press, a release, a character.
    const USHORT flags = static_cast<USHORT>(Uniform(0, 0xFFFF));
    WinPostMsg(client, WM_CHAR, MPFROMLONG(flags | (1u << 16)), MPFROM2SHORT(Uniform(0, 255), Uniform(0, 0x30)));
}

// A dialog whose script has run out would wait for a user for ever: it is
// given an Escape (and, should that not end it, its end).
void RescueDialogs()
{
    const HWND dlg = WinQueryActiveWindow(HWND_DESKTOP);
    if (dlg == NULLHANDLE || !script::empty())
        return;
    script::key(VK_ESC);
    script::call(Dismiss);
    // Wakes the dialog's loop, which carries out scripts between messages.
    WinPostMsg(dlg, WM_USER + 0x77, nullptr, nullptr);
}

void MenuCommand(bool duringSelection, bool burst)
{
    ++inputs;
    script::call(ScriptDialog);
    USHORT id = static_cast<USHORT>(Uniform(IDM_COORDINATES, IDM_ABOUT));
    if (Chance(0.05))
        id = Pick({USHORT{0}, USHORT{9}, USHORT{14}, USHORT{0x8001}});
    // Commands during a selection come as messages: the menu takes no
    // mouse while the pointer is captured.
    switch (duringSelection ? 0 : Uniform(0, 2)) {
    case 0:
        WinPostMsg(client, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        break;
    case 1:
        WinPostMsg(frame, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        break;
    default: {
        // The menu's own item, as the host triggers it.
        QMainWindow* f = FrameWidget();
        QList<QAction*> items;
        if (f != nullptr)
            for (QAction* top : f->menuBar()->actions())
                if (top->menu() != nullptr)
                    items += top->menu()->actions();
        items.removeIf([](QAction* a) { return a->isSeparator(); });
        if (items.isEmpty())
            WinPostMsg(client, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        else
            items[Uniform(0, static_cast<int>(items.size()) - 1)]->trigger();
        break;
    }
    }
    if (!burst)
        Pump();
}

void Resize()
{
    ++inputs;
    QMainWindow* f = FrameWidget();
    if (f == nullptr)
        return;
    const int menu = f->menuBar() != nullptr ? f->menuBar()->height() : 0;
    switch (Uniform(0, 6)) {
    case 0:
        f->resize(Uniform(1, 60), Uniform(1, 60));
        break;
    case 1:
        // A client with no height, or no taller than the status line.
        f->resize(Uniform(100, 600), menu + Uniform(0, std::max<int>(1, renderParams.cyStatusLine)));
        break;
    case 2:
        f->resize(renderParams.cxBitmap + Uniform(1, 400), renderParams.cyBitmap + Uniform(1, 400));
        break;
    case 3:
        f->showMaximized();
        break;
    case 4:
        f->showMinimized();
        break;
    case 5:
        f->showNormal();
        break;
    default:
        f->resize(Uniform(100, 900), Uniform(80, 700));
        break;
    }
}

// ---------------------------------------------------------------------------

struct Watchdog {
    std::atomic<bool> stop{false};
    std::thread thread;
    void start(std::chrono::seconds limit)
    {
        thread = std::thread([this, limit] {
            long last = -1;
            auto since = Clock::now();
            while (!stop) {
                std::this_thread::sleep_for(50ms);
                const long now = heartbeat.load();
                if (now != last) {
                    last = now;
                    since = Clock::now();
                } else if (Clock::now() - since > limit) {
                    std::fprintf(stderr, "stress: seed %" PRIu64 ": hang, no progress for %llds in %s\n", seed,
                                 static_cast<long long>(limit.count()), currentAction.load());
                    std::fflush(stderr);
                    std::_Exit(3);
                }
            }
        });
    }
    ~Watchdog()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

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

const bool verbose = std::getenv("ZORVINTE_STRESS_VERBOSE") != nullptr;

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
    pm::layer::setFault(bitmap ? pm::layer::Fault::BitmapCreation : pm::layer::Fault::ThreadStart, true);
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, kClientClass, StressWndProc, CS_SIZEREDRAW, 0);
    std::vector<std::string> boxes;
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
    if (boxes != std::vector<std::string>{expected})
        Fail("%zu boxes after a creation failure", boxes.size());
    support::answerMessageBoxes(nullptr);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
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
    if (Chance(0.5))
        return;
    const int width = Chance(0.3) ? Uniform(160, 400) : Uniform(400, 1280);
    const int height = Chance(0.3) ? Uniform(200, 400) : Uniform(400, 1024);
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
    const bool written = ::write(fd, json, static_cast<std::size_t>(n)) == n;
    ::close(fd);
    if (!written)
        return;
    screenFile = path;
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screenFile).c_str(), 1);
}

int Session()
{
    ChooseScreen();
    // The display's colour count decides the allowed modes.
    static const char* const colors[] = {"2", "16", "256", nullptr, nullptr};
    if (const char* c = Pick(colors))
        setenv("ZORVINTE_COLORS", c, 1);
    realBoxes = Chance(0.3);
    if (Chance(0.02))
        return FaultSession();

    Watchdog watchdog;
    watchdog.start(90s);

    if (!realBoxes)
        support::answerMessageBoxes(AnswerBox);
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, kClientClass, StressWndProc, CS_SIZEREDRAW, 0);
    // Now and then the render thread is held off until the loop runs.
    const bool holdFirstRender = Chance(0.2);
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
    tid = tidRender;
    initialChoice = renderParams.colors;

    BoxWatcher watcher;
    QTimer boxTimer;
    QTimer rescueTimer;
    QObject::connect(&rescueTimer, &QTimer::timeout, [] { RescueDialogs(); });
    rescueTimer.start(1000);
    if (realBoxes) {
        qApp->installEventFilter(&watcher);
        QObject::connect(&boxTimer, &QTimer::timeout, [] { ActOnRealBox(); });
        boxTimer.start(Uniform(1, 15));
    }

    const int steps = Uniform(5, 150);
    int burst = 0;
    for (step = 0; step < steps && !loopEnded && !closeRequestedSet; ++step) {
        const bool tracking = fTracking != 0;
        // In a burst, input is queued faster than it is handled: several
        // steps go by before the loop runs.
        if (burst == 0 && Chance(0.08))
            burst = Uniform(2, 6);
        int action;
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
            static const LONG extremes[] = {-32768, -1, 0, 1, 32767};
            const POINTL p{Pick(extremes), Pick(extremes)};
            WinPostMsg(client, Chance(0.7) ? WM_MOUSEMOVE : WM_BUTTON1DOWN, PackPoint(p), nullptr);
            break;
        }
        case 7:
            Tick("menu command");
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
            RequestClose(tracking ? "a selection" : LockedSnapshot().busySet ? "a render" : "idle");
            break;
        }
        if (burst > 0 && --burst > 0)
            continue;
        if (!Pump())
            break;
        Tick("invariants");
        if (WinQueryActiveWindow(HWND_DESKTOP) != NULLHANDLE)
            Fail("a dialog is still open in the program's own loop");
        script::clear();
        CheckInvariants();
    }

    Tick("close");
    if (!loopEnded && !closeRequestedSet)
        RequestClose(fTracking ? "a selection" : LockedSnapshot().busySet ? "a render" : "idle");
    const auto deadline = Clock::now() + kEndPatience;
    while (!loopEnded) {
        Pump();
        if (!loopEnded && Clock::now() > deadline)
            Hang("the loop did not end after the close");
        if (!loopEnded)
            std::this_thread::sleep_for(1ms);
    }
    boxTimer.stop();
    rescueTimer.stop();

    // The entry function's end.
    Tick("destroy");
    script::clear();
    WinDestroyWindow(frame);
    const auto destroyed = Clock::now();
    if (!RenderThreadEnded(tid))
        Fail("the render thread is still there");
    const auto gone = Clock::now();
    DosEnterCritSec();
    samplesAfterDestroy = renderCounters.samples;
    const RenderState last = Snapshot();
    DosExitCritSec();
    qApp->removeEventFilter(&watcher);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    support::answerMessageBoxes(nullptr);

    // The last render may have completed with its box shown, or not, if
    // the close came first; every earlier completed one showed exactly one.
    const int extra = last.renders > ledger.lastJudged ? 1 : 0;
    if (ledger.completionBoxes < ledger.completed || ledger.completionBoxes > ledger.completed + extra)
        Fail("at the end: %d completion boxes for %d completed renders (%lu started)", ledger.completionBoxes,
             ledger.completed, last.renders);
    if (ledger.completionBoxes != ledger.completionDispatches)
        Fail("at the end: %d completion messages but %d boxes", ledger.completionDispatches, ledger.completionBoxes);

    const double shutdown = closeRequestedSet ? Millis(destroyed - closeRequested) : 0.0;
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

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SEED\n", argv[0]);
        return 2;
    }
    seed = std::strtoull(argv[1], nullptr, 0);
    rng.seed(seed);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int result = Session();
    if (!screenFile.empty())
        ::unlink(screenFile.c_str());
    return result;
}
