// Layer-internal: message queues and windows as the window calls and the host
// side see them. Qt-free; the host attaches its widgets through `HostWindow`.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pm/win.h"

namespace pm::win {

// A message sent from another thread, waiting to be processed by the queue's
// own thread.
struct SentMessage {
    HWND hwnd;
    USHORT msg;
    MPARAM mp1;
    MPARAM mp2;
    MRESULT result = nullptr;
    bool done = false;
};

struct Queue {
    Queue();
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    HMQ hmq = 0;
    std::thread::id thread;
    int wakeFd = -1;  // eventfd: written by anyone who gives the thread work

    std::mutex mutex;  // guards everything below
    std::condition_variable sentDone;
    std::deque<QMSG> posted;
    std::deque<SentMessage*> sent;
    bool alive = true;

    void wake();
};

// The host's side of a window (widgets, pixel surface); null for windows that
// have nothing on screen.
class HostWindow {
public:
    virtual ~HostWindow() = default;
};

struct Window {
    HWND hwnd = 0;
    PFNWP proc = nullptr;
    ULONG classStyle = 0;
    ULONG style = 0;
    USHORT id = 0;
    HWND parent = 0;
    HWND owner = 0;
    std::shared_ptr<Queue> queue;
    std::atomic<bool> destroyed{false};

    // Owned by the queue's thread.
    bool created = false;     // WM_CREATE has returned 0
    bool destroying = false;  // WM_DESTROY is under way
    std::vector<HWND> children;
    HWND frame = 0;   // for a client: its frame
    HWND client = 0;  // for a frame: its client
    std::unique_ptr<HostWindow> host;
    HPS paintPS = 0;  // for WinBeginPaint without a presentation space
    HDC dc = 0;       // the window's device context, once opened

    // Invalid area, in window coordinates; set from any thread.
    std::mutex paintMutex;
    bool invalid = false;
    RECTL invalidRect{0, 0, 0, 0};
    LONG cx = 0;  // size in pels, for whole-window invalidation
    LONG cy = 0;
};

// The calling thread's queue, or null.
std::shared_ptr<Queue> currentQueue();

// Looks a live window up; null for 0, pseudo handles, unknown or destroyed.
std::shared_ptr<Window> find(HWND hwnd);

// The host side of a live window when it is of kind `T`, or null.
template <typename T>
T* hostOf(HWND hwnd)
{
    const auto w = find(hwnd);
    return w ? dynamic_cast<T*>(w->host.get()) : nullptr;
}

// The live windows, in creation order (a snapshot: the calls may create or
// destroy windows).
std::vector<std::shared_ptr<Window>> windows();

template <typename F>
void forEachWindow(F&& f)
{
    for (const auto& w : windows())
        f(*w);
}

// Creates a window of a registered class (or with a given procedure when
// `className` is null) owned by the calling thread's queue, and sends it
// WM_CREATE after `attach` has run (so the host can give it its widget before
// the procedure sees it). Returns 0 if there is no queue, no such class, or
// the procedure refuses WM_CREATE (then nothing is left behind and no
// WM_DESTROY is sent).
struct CreateParams {
    HWND parent = 0;
    HWND owner = 0;
    PCSZ className = nullptr;
    PFNWP proc = nullptr;
    ULONG style = 0;
    USHORT id = 0;
    PVOID controlData = nullptr;
};
template <typename F>
HWND create(const CreateParams& params, F&& attach);
HWND createWith(const CreateParams& params, void (*attach)(Window&, void*), void* context);

template <typename F>
HWND create(const CreateParams& params, F&& attach)
{
    return createWith(
        params, [](Window& w, void* c) { (*static_cast<F*>(c))(w); }, &attach);
}

// Sets the window's size in pels (for whole-window invalidation and
// painting); invalidates it all when `redraw`.
void setSize(Window& window, LONG cx, LONG cy, bool redraw);

// Mouse capture, as set by WinSetCapture (0: none).
HWND capture();

// Told when the capture moves (the host grabs the pointer); set by the host
// once it has windows that can take the capture.
inline void (*captureHook)(HWND previous, HWND now) = nullptr;

// Puts a message at the end of the window's queue (like WinPostMsg) or, for
// mouse moves, replaces a move to the same window still waiting at the end,
// as the pointer's position is what matters. Main thread, for host input.
BOOL postInput(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// For tests: told of every call of WinDefWindowProc with its arguments and
// the result of the default processing, and returns the result to give back.
inline MRESULT (*defWindowProcHook)(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2, MRESULT result) = nullptr;

// Milliseconds since the layer started: the time stamp of messages.
ULONG messageTime();

}  // namespace pm::win
