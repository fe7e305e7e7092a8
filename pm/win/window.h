// Layer-internal: windows as the window calls see them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "gpi/window.h"
#include "pm/win.h"
#include "win/queue.h"

namespace pm::win {

// What the host made for a window, if anything (port/port.h).
enum class Native { None, Frame, Client, MessageBox, Dialog, Control };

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
    Native native = Native::None;
    HPS paintPS = 0;  // for WinBeginPaint without a presentation space
    HDC dc = 0;       // the window's device context, once opened
    std::unique_ptr<gpi::ClientPixels> pixels;  // a client's, made as the host asks

    // Invalid area, in window coordinates; set from any thread.
    std::mutex paintMutex;
    bool invalid = false;
    RECTL invalidRect{0, 0, 0, 0};
    LONG cx = 0;  // size in pels, for whole-window invalidation
    LONG cy = 0;
};

// Looks a live window up; null for 0, pseudo handles, unknown or destroyed.
std::shared_ptr<Window> find(HWND hwnd);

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
// WM_CREATE after `attach` has run (so that the host has made its side of
// it before the procedure sees it). Returns 0 if there is no queue, no such
// class, `attach` returns false (the host could not make it), or the
// procedure refuses WM_CREATE; then nothing is left behind and no
// WM_DESTROY is sent.
struct CreateParams {
    HWND parent = 0;
    HWND owner = 0;
    PCSZ className = nullptr;
    PFNWP proc = nullptr;
    ULONG style = 0;
    USHORT id = 0;
    PVOID controlData = nullptr;
};
HWND createWith(const CreateParams& params, bool (*attach)(Window&, void*), void* context);

template <typename F>
HWND create(const CreateParams& params, F&& attach)
{
    return createWith(
        params, [](Window& w, void* c) { return (*static_cast<std::remove_reference_t<F>*>(c))(w); }, &attach);
}
inline HWND create(const CreateParams& params) { return createWith(params, nullptr, nullptr); }

// Destroys what the host made for a window, if anything.
void dropNative(Window& window);

// Sets the window's size in pels (for whole-window invalidation and
// painting); invalidates it all when `redraw`.
void setSize(Window& window, LONG cx, LONG cy, bool redraw);

// Mouse capture, as set by WinSetCapture (0: none).
HWND capture();
// Tells the host of the capture as it should carry it now: the capture
// window, or nothing while a modal window that it is not part of is up.
// Main thread.
void syncHostCapture();

// The nearest window from `hwnd` up its owners (else parents) that the host
// made as one of `kinds`, or 0.
HWND nativeAncestor(HWND hwnd, std::initializer_list<Native> kinds);

}  // namespace pm::win
