// Bitmaps: always 32-bit 0x00RRGGBB, whatever format is asked for.
#include <new>

#include "gpi/objects.h"
#include "gpi/ps.h"
#include "gpi/window.h"
#include "pm/layer.h"

namespace pm::gpi {
// Larger than any display: a side of 16384 pels and 2^26 pels (256 MB) in
// all. A size beyond it is a bad request, not something to try.
inline constexpr LONG kMaxBitmapSide = 16384;
inline constexpr std::int64_t kMaxBitmapPels = std::int64_t(1) << 26;
}  // namespace pm::gpi

using namespace pm::gpi;

HBITMAP GpiCreateBitmap(HPS hps, PBITMAPINFOHEADER header, ULONG options, PBYTE, PBITMAPINFO)
{
    if (lookup<PresentationSpace>(hps) == nullptr || header == nullptr || header->cbFix != 12)
        return NULLHANDLE;
    // Initial contents from the caller are not offered.
    if ((options & CBM_INIT) != 0)
        return NULLHANDLE;
    const LONG cx = header->cx, cy = header->cy;
    if (cx <= 0 || cy <= 0 || cx > kMaxBitmapSide || cy > kMaxBitmapSide ||
        std::int64_t(cx) * cy > kMaxBitmapPels)
        return NULLHANDLE;
    if (pm::layer::faultActive(pm::layer::Fault::BitmapCreation))
        return NULLHANDLE;
    // New bitmaps are black until drawn on.
    auto* bits = new (std::nothrow) std::uint32_t[std::size_t(cx) * std::size_t(cy)]();
    if (bits == nullptr)
        return NULLHANDLE;
    auto* bitmap = new Bitmap;
    bitmap->surface = {bits, cx, cy, nullptr};
    pm::layer::trace("bitmap %ld %ld", static_cast<long>(cx), static_cast<long>(cy));
    return install(bitmap);
}

HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm)
{
    PresentationSpace* ps = lookup<PresentationSpace>(hps);
    if (ps == nullptr || ps->dc == nullptr || !ps->dc->memory)
        return HBM_ERROR;
    Bitmap* bitmap = nullptr;
    if (hbm != NULLHANDLE) {
        bitmap = lookup<Bitmap>(hbm);
        // A bitmap is selected into one presentation space at a time.
        if (bitmap == nullptr || (bitmap->selectedIn != nullptr && bitmap->selectedIn != ps))
            return HBM_ERROR;
    }
    const HBITMAP previous = ps->bitmap != nullptr ? ps->bitmap->handle : NULLHANDLE;
    if (ps->bitmap != nullptr)
        ps->bitmap->selectedIn = nullptr;
    ps->bitmap = bitmap;
    ps->drawOn(bitmap != nullptr ? &bitmap->surface : nullptr);
    if (bitmap != nullptr)
        bitmap->selectedIn = ps;
    return previous;
}

BOOL GpiDeleteBitmap(HBITMAP hbm)
{
    Bitmap* bitmap = lookup<Bitmap>(hbm);
    // A selected bitmap is still being drawn on; it must be deselected first.
    if (bitmap == nullptr || bitmap->selectedIn != nullptr)
        return FALSE;
    // Windows may still show rows of it.
    WindowPixels::forget(&bitmap->surface);
    destroy(bitmap);
    return TRUE;
}
