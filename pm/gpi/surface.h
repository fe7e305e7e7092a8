// Layer-internal: the pixel surfaces that presentation spaces draw on.
#pragma once

#include "pm/gpi.h"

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

// Surface, the pixels themselves, is in pm/gpi.h for the inline calls.

// A device context that draws on a surface owned by the caller: a window's,
// or a stand-in of window size. The surface must outlive the device context.
HDC openSurfaceDC(Surface* surface);

}  // namespace pm::gpi
