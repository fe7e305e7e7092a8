// Layer-internal: the pixel surfaces that presentation spaces draw on.
#pragma once

#include <cstdint>

#include "pm/os2def.h"

namespace pm::gpi {

// Told about drawing on a surface that another party reads concurrently (a
// window's surface, which the host presents on the main thread). Drawing calls
// hold lock() while they touch the pixels and report each changed rectangle.
class SurfaceObserver {
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual void changed(const RECTL& rect) = 0;

protected:
    ~SurfaceObserver() = default;
};

// 32-bit 0x00RRGGBB pixels, row 0 at the bottom, rows of `cx` pixels.
// The owner may replace `bits`, `cx` and `cy` (a window being resized) while
// it holds the observer's lock.
struct Surface {
    std::uint32_t* bits = nullptr;
    LONG cx = 0;
    LONG cy = 0;
    SurfaceObserver* observer = nullptr;
};

// A device context that draws on a surface owned by the caller: a window's,
// or a stand-in of window size. The surface must outlive the device context.
HDC openSurfaceDC(Surface* surface);

}  // namespace pm::gpi
