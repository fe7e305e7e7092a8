// The invariants of a session: what the render thread has done, read under
// the lock; the ledger of renders, requests and boxes, kept by the client's
// procedure watched from outside; and the checks made while the loop is idle.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "pm/dos.h"
#include "render/thread.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "tests/stress/session.h"
#include "tests/support/render_counters.h"

namespace stress {

Ledger ledger;

namespace {

bool IsSet(ULONG& sem) { return DosSemWait(&sem, SEM_IMMEDIATE_RETURN) == ERROR_SEM_TIMEOUT; }

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace stress
