// Layer-internal: the pixel surfaces that presentation spaces draw on.
#pragma once

#include <cstdint>

#include "pm/gpi.h"

namespace pm::gpi {

class SurfaceObserver;

// 32-bit 0x00RRGGBB pixels, row 0 at the bottom, rows of `cx` pixels.
// The owner may replace `bits`, `cx` and `cy` (a window being resized) while
// it holds the observer's lock; without an observer they stay as they are.
struct Surface {
    std::uint32_t* bits = nullptr;
    LONG cx = 0;
    LONG cy = 0;
    SurfaceObserver* observer = nullptr;
};

// Told about drawing on a surface that another party reads concurrently (a
// window's surface, which the host presents on the main thread). Drawing calls
// hold lock() while they touch the pixels and report each changed rectangle.
// An observer may also keep some drawing in a form of its own (a window keeps
// band copies as references to the bitmap's rows and inversions as an
// overlay, WindowPixels); the other hooks let it. Rectangles passed to them
// are clipped to the surface and not empty, unless said otherwise.
class SurfaceObserver {
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual void changed(const RECTL& rect) = 0;

    // With the lock held, before the pixels of `rect` are read or written
    // directly: they must then be the surface's own.
    virtual void prepare(const RECTL& rect) { (void)rect; }
    // With the lock held: fills `rect` and reports it; false leaves that to
    // the caller.
    virtual bool fill(const RECTL& rect, std::uint32_t rgb)
    {
        (void)rect;
        (void)rgb;
        return false;
    }
    // With the lock held: inverts `rect` (as WinInvertRect does; not
    // clipped, but not empty) and reports it; false leaves that to the caller.
    virtual bool invert(const RECTL& rect)
    {
        (void)rect;
        return false;
    }
    // Without the lock (a render thread's band copy must not wait for the
    // window's owner): shows in `rect` (not clipped) the pixels of `source`,
    // a surface without an observer, at the same coordinates, and reports it;
    // false leaves the copy to the caller. `stamp` is the caller's
    // pm::dos::drawingStamp().
    virtual bool mirror(const Surface& source, const RECTL& rect, std::uint32_t stamp)
    {
        (void)source;
        (void)rect;
        (void)stamp;
        return false;
    }
    // With the lock held: what the surface shows in row `y`, columns x0 to
    // x1 - 1, as 0x00RRGGBB; false: the pixels themselves.
    virtual bool read(LONG y, LONG x0, LONG x1, std::uint32_t* out)
    {
        (void)y;
        (void)x0;
        (void)x1;
        (void)out;
        return false;
    }

protected:
    ~SurfaceObserver() = default;
};

// A device context that draws on a surface owned by the caller: a window's,
// or a stand-in of window size. The surface must outlive the device context.
HDC openSurfaceDC(Surface* surface);

}  // namespace pm::gpi
