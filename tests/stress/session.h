// The parts of one randomised session of the viewer (stress_session): the
// driver and its loop (session.cpp), host input (input.cpp), message boxes
// (boxes.cpp), dialog scripts (dialogs.cpp), the invariants and the watched
// client procedure (invariants.cpp), and the watchdog (watchdog.cpp). Every
// random choice comes from the one generator seeded by the session's seed,
// in the order the session makes them, so that a seed replays its session.
#pragma once

#include <QMainWindow>
#include <QObject>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>

#include "pm/win.h"
#include "render/params.h"

namespace stress {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Every wait is bounded, generously: sanitizer builds on a loaded machine
// are many times slower than a release build.
inline constexpr auto kIdlePatience = 60s;
inline constexpr auto kProgressPatience = 60s;
inline constexpr auto kCompletionPatience = 60s;
inline constexpr auto kEndPatience = 60s;
// Renders are waited for only up to this limit; above it one can take minutes.
inline constexpr USHORT kCheapLimit = 1000;

// --- the session (session.cpp) ----------------------------------------------

extern std::uint64_t seed;
extern std::mt19937_64 rng;
extern int step;
extern bool failed;
// Moves on with every step and every message dispatched; the watchdog
// watches it.
extern std::atomic<long> heartbeat;
extern std::atomic<const char*> currentAction;

// A broken invariant: said on stderr with the seed and the step, and the
// session fails at its end.
void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A wait that ran out: the session ends at once with exit code 3.
[[noreturn]] void Hang(const char* what);

inline int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
inline bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
template <typename T, std::size_t N>
const T& Pick(const T (&items)[N])
{
    return items[Uniform(0, static_cast<int>(N) - 1)];
}
// Picks an index by weight.
int Weighted(std::initializer_list<int> weights);

// The viewer.
extern HWND frame;
extern HWND client;
extern bool loopEnded;
// The colours as the viewer chose them at its start.
extern ColorChoice initialChoice;
QMainWindow* FrameWidget();
QWidget* ClientWidget();
QWindow* Window();

// Dispatches until nothing waits; false once the loop has ended.
bool Pump();
void PumpFor(std::chrono::milliseconds span);
// Closes the viewer by one of the ways a user or the program can, once.
void RequestClose(const char* during);

// Shutdown figures, for the statistics line.
extern Clock::duration destroyTime;

// --- host input (input.cpp) --------------------------------------------------

extern int inputs;
POINTL RandomPoint(bool inside);
MPARAM PackPoint(POINTL p);
// Through Qt (as the host would deliver it) or as PM messages: kind 0 a
// move, 1 a click, 2 a double-click.
void Mouse(int kind, POINTL p, Qt::MouseButton button = Qt::LeftButton);
void Key();
// A command of the Options menu (or a stray one), its dialog scripted.
void MenuCommand(bool duringSelection, bool burst);
void Resize();

// --- message boxes (boxes.cpp) -----------------------------------------------

// Whether boxes are shown for real (answered through the host by a timer,
// as a user would) or answered by a hook.
extern bool realBoxes;
USHORT AnswerBox(HWND owner, PCSZ text, PCSZ caption, USHORT style);
// Counts the real boxes as they are shown.
class BoxWatcher : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override;
};
void ActOnRealBox();

// --- dialog scripts (dialogs.cpp) --------------------------------------------

// Scripts the dialog that is up (whichever way it was opened) as a user
// would go through it; whatever that user does, the dialog ends.
void ScriptDialog(HWND dlg);
// Ends a dialog whose script has run out.
void RescueDialogs();

// --- the invariants (invariants.cpp) -----------------------------------------

// What the render thread has done, read under the lock.
struct RenderState {
    unsigned long renders;
    unsigned long samples;
    bool startSet;  // semStart: set only by a completed render
    bool busySet;
    SHORT restart;
};
// The caller holds the critical section.
RenderState Snapshot();
RenderState LockedSnapshot();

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
};
extern Ledger ledger;

// The client's procedure, as the program registers it, watched from outside.
MRESULT StressWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
// Checked while the loop is idle.
void CheckInvariants();
// Lets the render under way finish, then every completed render must have
// shown exactly one box.
void Checkpoint();

// --- the watchdog (watchdog.cpp) ---------------------------------------------

// Ends the session with exit code 3 when the heartbeat stands still for
// `limit`, whatever the session's own thread is stuck in.
class Watchdog {
public:
    void start(std::chrono::seconds limit);
    ~Watchdog();

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace stress
