// Layer-internal: a client window's pixels, as the layer keeps them for the
// host to present.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gpi/surface.h"
#include "port/port.h"

namespace pm::gpi {

// A client's pixels: what drawing calls draw on (surface()) and what the host
// presents (the port's PixelSource). Made by the thread that serves the
// host's events, which owns them.
class ClientPixels : public host::PixelSource {
public:
    virtual ~ClientPixels() = default;
    virtual Surface* surface() = 0;
    // Owning thread. New size: old pixels stay where they overlap (counted
    // from the lower-left), the new area is white.
    virtual void resize(LONG cx, LONG cy) = 0;
};

// Pixels of `kind` (see host::PixelKind); `sink` (may be null) is told of
// their changes.
std::unique_ptr<ClientPixels> makeClientPixels(host::PixelKind kind, host::PixelSink* sink);

// What a window shows is composed of three parts when it is presented:
//
// - Its own pixels (surface()->bits, rows from the bottom), where drawing on
//   it lands, but for the two cases below. A row filled over its whole width
//   (an erase) keeps its colour as a value rather than in pixels, so that
//   the window's own pixels take memory only where something is drawn on
//   them (the status line).
// - Rows that show a memory bitmap's rows. A copy from a bitmap at the same
//   coordinates (a band copy, a repaint) does not copy: the rows show the
//   bitmap's pixels in the copied columns until something else draws on
//   them. The render thread's bands then cost it nothing, and the bitmap is
//   read only when the window is presented. Such a copy takes no lock, so
//   that a render thread never waits for the main thread's drawing; every
//   row remembers the stamp (pm::dos::drawingStamp) of its last drawing, and
//   a copy made in a region that began before that drawing is not shown in
//   it. So a band copied with sizes read before a resize never covers the
//   status line drawn after it.
// - The window's inversions (WinInvertRect: the rubber band), kept as an
//   overlay of rectangles, each inverting what lies under it. Drawing under
//   them, a repaint or a band copy, never disturbs them, and inverting the
//   same rectangle again takes it away: no ghost can remain.
//
// Drawing calls reach it as the surface's observer. Copies from the window
// read what it shows.
class WindowPixels final : public ClientPixels, public SurfaceObserver {
public:
    // On the owning thread. `sink` hears of changes: on the owning thread at
    // once, from other threads only that something changed (see
    // takeChanged), so that those never call into the host's toolkit.
    explicit WindowPixels(host::PixelSink* sink);
    ~WindowPixels() override;
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

    Surface* surface() override { return &surface_; }
    void resize(LONG cx, LONG cy) override;
    LONG cx() const override { return surface_.cx; }
    LONG cy() const override { return surface_.cy; }
    void compose(LONG y, LONG x0, LONG x1, std::uint32_t* out) override;
    bool takeChanged(RECTL* rect) override;

    // A bitmap's pixels are about to go: windows that show rows of it take
    // copies of them first. Owning thread.
    static void forget(const Surface* bitmap);

    void lock() override;
    void unlock() override;
    void changed(const RECTL& rect) override;
    void prepare(const RECTL& rect) override;
    bool fill(const RECTL& rect, std::uint32_t rgb) override;
    bool invert(const RECTL& rect) override;
    bool mirror(const Surface& source, const RECTL& rect, std::uint32_t stamp) override;
    bool read(LONG y, LONG x0, LONG x1, std::uint32_t* out) override;

private:
    // The rows' state for one size, read without the lock by copies. A
    // resize makes a new one; old ones stay until the window goes, so that a
    // copy under way never writes freed memory (its band is then lost, and
    // the resize's repaint shows the rows anew).
    struct Rows {
        Rows(LONG width, LONG height);
        const LONG cx, cy;
        std::unique_ptr<std::atomic<std::uint64_t>[]> row;  // RowWord
    };

    void materialize(LONG y, std::uint32_t stamp);  // with the lock held
    void noteChanged(LONG y0, LONG y1);
    void notify(const RECTL& rect);
    void detach(const Surface* bitmap);  // with the lock held

    host::PixelSink* const sink_;
    const std::thread::id owner_;
    std::mutex mutex_;
    Surface surface_;
    std::size_t mapped_ = 0;  // bytes of surface_.bits, mapped on demand
    // Per row, guarded by mutex_: 0, or kSolid with the colour of the whole row.
    std::vector<std::uint32_t> solid_;
    std::atomic<Rows*> rows_{nullptr};
    std::vector<std::unique_ptr<Rows>> allRows_;
    // The bitmap whose rows mirrored rows show.
    std::atomic<const Surface*> source_{nullptr};
    std::vector<RECTL> overlay_;  // guarded by mutex_
    // Rows changed by other threads: low 32 bits the first, high the end.
    std::atomic<std::uint64_t> changedRows_{0};
};

}  // namespace pm::gpi
