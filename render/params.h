// The one record that the main thread and the render thread share, and the
// message with which the render thread reports a finished image.
#pragma once

#include <atomic>
#include <cstddef>

#include "pm/os2def.h"
#include "pm/win.h"

// The view rectangle in the complex plane: column 0 is realMin, column
// cxBitmap (one past the last) is realMax; likewise rows with imag.
struct ViewRect {
    double realMin;
    double realMax;
    double imagMin;
    double imagMax;
};

// The colour modes the display allows and the one in use (2, 16 or 256).
struct ColorChoice {
    SHORT allow16Colors;
    SHORT allow256Colors;
    SHORT colorCount;
};

struct RenderParams {
    ViewRect view;
    ColorChoice colors;
    // Written by both threads, read by the render thread outside the lock.
    std::atomic<SHORT> restartRequested;
    std::atomic<SHORT> terminateRequested;
    HPS hpsWindow;
    HPS hpsMemory;
    HWND hwndClient;
    SHORT cxBitmap;
    SHORT cyBitmap;
    SHORT cxClient;
    SHORT cyClient;
    SHORT cyStatusLine;
    ULONG semStart;  // RAM semaphore: clear lets a render start
    ULONG semBusy;   // RAM semaphore: set while a render is under way
    USHORT maxIterations;
    // Advanced by every writer of the view, the colours or the limit, after
    // the writes and inside its region of the critical section: a render
    // thread that finds it unchanged has the values it read last.
    std::atomic<ULONG> generation;
};

// The dialogs are handed these stretches of the record by address.
static_assert(offsetof(RenderParams, view) == 0);
static_assert(sizeof(ViewRect) == 4 * sizeof(double));
static_assert(sizeof(ColorChoice) == 3 * sizeof(SHORT));
static_assert(sizeof(std::atomic<SHORT>) == sizeof(SHORT) && std::atomic<SHORT>::is_always_lock_free);
static_assert(std::atomic<ULONG>::is_always_lock_free);

inline constexpr ViewRect kInitialView = {-2.25, 1.75, -1.5, 1.5};
inline constexpr USHORT kInitialIterations = 500;

inline constexpr USHORT WM_IMAGECOMPLETE = WM_USER + 1;

// What a writer of the view, the colours or the limit does once it has
// written them, inside its region.
inline void ParamsChanged(RenderParams& p) { p.generation.fetch_add(1, std::memory_order_release); }
