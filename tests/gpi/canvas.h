// A caller-owned surface with a presentation space on it, for pixel checks.
#pragma once

#include <cstdint>
#include <vector>

#include "gpi/ps.h"
#include "gpi/surface.h"
#include "pm/gpi.h"

namespace gpitest {

// Builds drawing targets in constructors and releases them in destructors, so a test only has to
// draw and read pels back. Canvas draws on a vector the test can also touch directly; MemoryCanvas
// draws on a selected bitmap, whose pels are found through the presentation space. In both, the
// device context comes first, since GpiCreatePS associates with it.
inline constexpr ULONG kPsOptions = PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC;

struct Canvas {
    Canvas(LONG cx, LONG cy, std::uint32_t fill = 0x123456, pm::gpi::SurfaceObserver* observer = nullptr)
        : pixels(std::size_t(cx) * std::size_t(cy), fill)
    {
        // The context works on this member's address, so a Canvas must stay where it is while hdc
        // is open.
        surface = {pixels.data(), cx, cy, observer};
        hdc = pm::gpi::openSurfaceDC(&surface);
        SIZEL page{0, 0};
        hps = GpiCreatePS(0, hdc, &page, kPsOptions);
    }
    ~Canvas()
    {
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    std::uint32_t at(LONG x, LONG y) const { return pixels[std::size_t(y) * std::size_t(surface.cx) + std::size_t(x)]; }

    std::vector<std::uint32_t> pixels;
    pm::gpi::Surface surface;
    HDC hdc = 0;
    HPS hps = 0;
};

// A memory device context and presentation space with a bitmap selected.
struct MemoryCanvas {
    MemoryCanvas(USHORT cx, USHORT cy)
    {
        hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL page{0, 0};
        hps = GpiCreatePS(0, hdc, &page, kPsOptions);
        BITMAPINFOHEADER header{12, cx, cy, 1, 32};
        hbm = GpiCreateBitmap(hps, &header, 0, nullptr, nullptr);
        GpiSetBitmap(hps, hbm);
    }
    ~MemoryCanvas()
    {
        // Deselected first: GpiDeleteBitmap refuses a bitmap that is still selected.
        GpiSetBitmap(hps, NULLHANDLE);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
        GpiDeleteBitmap(hbm);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    std::uint32_t at(LONG x, LONG y) const
    {
        // The selected bitmap counts here, not hbm; with none selected surfaceOf returns null.
        const pm::gpi::Surface* s = pm::gpi::surfaceOf(hps);
        return s->bits[std::size_t(y) * std::size_t(s->cx) + std::size_t(x)];
    }

    HDC hdc = 0;
    HPS hps = 0;
    HBITMAP hbm = 0;
};

}  // namespace gpitest
