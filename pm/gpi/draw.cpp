// Erasing, pels and bit-block transfer: plain loops over the surfaces.
#include <algorithm>
#include <functional>
#include <cstring>

#include "gpi/objects.h"
#include "gpi/ps.h"

namespace pm::gpi {
namespace {

// Holds the observers of up to two surfaces (target and source of a copy)
// for the time pixels are touched; one observer shared by both is locked
// once, two are locked in address order.
class SurfaceLock {
public:
    explicit SurfaceLock(const Surface* a, const Surface* b = nullptr)
    {
        first_ = a->observer;
        second_ = b != nullptr ? b->observer : nullptr;
        if (first_ == second_)
            second_ = nullptr;
        if (first_ == nullptr || (second_ != nullptr && std::less<>()(second_, first_)))
            std::swap(first_, second_);
        if (first_ != nullptr)
            first_->lock();
        if (second_ != nullptr)
            second_->lock();
    }
    ~SurfaceLock()
    {
        if (second_ != nullptr)
            second_->unlock();
        if (first_ != nullptr)
            first_->unlock();
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

private:
    SurfaceObserver* first_;
    SurfaceObserver* second_;
};

// A rectangle in 64 bits, so that clipping extreme 32-bit points cannot
// overflow.
struct Span {
    std::int64_t x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Span clipToSurface(Span r, const Surface& s)
{
    r.x0 = std::max<std::int64_t>(r.x0, 0);
    r.y0 = std::max<std::int64_t>(r.y0, 0);
    r.x1 = std::min<std::int64_t>(r.x1, s.cx);
    r.y1 = std::min<std::int64_t>(r.y1, s.cy);
    return r;
}

RECTL toRect(const Span& r)
{
    return {LONG(r.x0), LONG(r.y0), LONG(r.x1), LONG(r.y1)};
}

std::uint32_t* row(const Surface& s, std::int64_t y)
{
    return s.bits + std::size_t(y) * std::size_t(s.cx);
}

void report(const Surface& s, const Span& drawn)
{
    if (s.observer != nullptr && !drawn.empty())
        s.observer->changed(toRect(drawn));
}

void fill(Surface& s, Span r, std::uint32_t rgb)
{
    SurfaceLock hold(&s);
    r = clipToSurface(r, s);
    if (r.empty() || s.bits == nullptr)
        return;
    const std::size_t width = std::size_t(r.x1 - r.x0), rows = std::size_t(r.y1 - r.y0);
    if (width == std::size_t(s.cx))
        detail::fillBlock(row(s, r.y0), 0, width * rows, 1, rgb);  // whole rows: one run
    else
        detail::fillBlock(row(s, r.y0) + r.x0, std::size_t(s.cx), width, rows, rgb);
    report(s, r);
}

void invert(Surface& s, Span r)
{
    SurfaceLock hold(&s);
    r = clipToSurface(r, s);
    if (r.empty() || s.bits == nullptr)
        return;
    for (std::int64_t y = r.y0; y < r.y1; ++y)
        for (std::uint32_t *p = row(s, y) + r.x0, *end = row(s, y) + r.x1; p != end; ++p)
            *p ^= 0x00FFFFFF;
    report(s, r);
}

// Copies the target span `r` from the source at (sx, sy); the parts that
// lie outside either surface are left as they are.
void copy(Surface& target, const Surface& source, Span r, std::int64_t sx, std::int64_t sy)
{
    SurfaceLock hold(&target, &source);
    const std::int64_t dx = sx - r.x0, dy = sy - r.y0;
    r = clipToSurface(r, target);
    r.x0 = std::max(r.x0, -dx);
    r.y0 = std::max(r.y0, -dy);
    r.x1 = std::min(r.x1, source.cx - dx);
    r.y1 = std::min(r.y1, source.cy - dy);
    if (r.empty() || target.bits == nullptr || source.bits == nullptr)
        return;
    const std::size_t bytes = std::size_t(r.x1 - r.x0) * sizeof(std::uint32_t);
    if (&target != &source) {
        // Each surface has pixels of its own.
        for (std::int64_t y = r.y0; y < r.y1; ++y)
            std::memcpy(row(target, y) + r.x0, row(source, y + dy) + r.x0 + dx, bytes);
    } else if (dy < 0) {
        // Within one surface, rows are taken in the order that never reads a
        // row already overwritten; memmove handles the overlap within a row.
        for (std::int64_t y = r.y1 - 1; y >= r.y0; --y)
            std::memmove(row(target, y) + r.x0, row(source, y + dy) + r.x0 + dx, bytes);
    } else {
        for (std::int64_t y = r.y0; y < r.y1; ++y)
            std::memmove(row(target, y) + r.x0, row(source, y + dy) + r.x0 + dx, bytes);
    }
    report(target, r);
}

Span spanOf(const POINTL& lowerLeft, const POINTL& upperRight)
{
    return {lowerLeft.x, lowerLeft.y, upperRight.x, upperRight.y};
}

}  // namespace

bool invertRect(HPS hps, const RECTL& rect)
{
    Surface* s = surfaceOf(hps);
    if (s == nullptr)
        return false;
    invert(*s, {rect.xLeft, rect.yBottom, rect.xRight, rect.yTop});
    return true;
}

}  // namespace pm::gpi

using namespace pm::gpi;

BOOL GpiErase(HPS hps)
{
    Surface* s = surfaceOf(hps);
    if (s == nullptr)
        return FALSE;
    // The whole surface, whatever its size is by the time the lock is held.
    fill(*s, {0, 0, INT32_MAX, INT32_MAX}, kResetRgb);
    return TRUE;
}

LONG pm::gpi::detail::setPel(HPS hps, PPOINTL point)
{
    const PresentationSpace* ps = lookup<PresentationSpace>(hps);
    if (ps == nullptr || ps->surface == nullptr || point == nullptr)
        return GPI_ERROR;
    Surface& s = *ps->surface;
    const LONG x = point->x, y = point->y;
    SurfaceObserver* observer = s.observer;
    if (observer == nullptr) {
        if (ULONG(x) < ULONG(s.cx) && ULONG(y) < ULONG(s.cy) && s.bits != nullptr)
            row(s, y)[x] = ps->rgb;
        return GPI_OK;
    }
    observer->lock();
    if (ULONG(x) < ULONG(s.cx) && ULONG(y) < ULONG(s.cy) && s.bits != nullptr) {
        row(s, y)[x] = ps->rgb;
        observer->changed({x, y, x + 1, y + 1});
    }
    observer->unlock();
    return GPI_OK;
}

LONG pm::gpi::detail::bitBlt(HPS hpsTarget, HPS hpsSource, LONG count, PPOINTL points, LONG rop, ULONG options)
{
    const PresentationSpace* target = lookup<PresentationSpace>(hpsTarget);
    if (target == nullptr || target->surface == nullptr || points == nullptr || options > BBO_IGNORE)
        return GPI_ERROR;
    // Target and source are the same size here: nothing is stretched, so the
    // compression options change nothing.
    switch (rop) {
    case ROP_PATCOPY:
        if (count != 2)
            return GPI_ERROR;
        fill(*target->surface, spanOf(points[0], points[1]), target->rgb);
        return GPI_OK;
    case ROP_DSTINVERT:
        if (count != 2)
            return GPI_ERROR;
        invert(*target->surface, spanOf(points[0], points[1]));
        return GPI_OK;
    case ROP_SRCCOPY: {
        const PresentationSpace* source = lookup<PresentationSpace>(hpsSource);
        if (count != 3 || source == nullptr || source->surface == nullptr)
            return GPI_ERROR;
        copy(*target->surface, *source->surface, spanOf(points[0], points[1]), points[2].x, points[2].y);
        return GPI_OK;
    }
    default:
        return GPI_ERROR;
    }
}
