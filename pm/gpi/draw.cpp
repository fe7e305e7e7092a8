// Erasing, pels and bit-block transfer: plain loops over the surfaces.
//
// The render thread sets a colour and a pel or fills a block for every
// sample, so GpiSetColor (ps.cpp), GpiSetPel and GpiBitBlt decide their
// common cases first: a presentation space in a lock-free table of slots, a
// memory bitmap without an observer, a colour that is in range, a block
// inside the bitmap. Link-time optimisation inlines that part into the
// render loop; everything else (windows, whose surfaces are locked and
// report changes; clipping; errors) is out of line.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "dos/critsec.h"
#include "gpi/objects.h"
#include "gpi/ps.h"
#include "pm/observe.h"

namespace pm::gpi {
namespace {

// A sample drawn, told to the drawing observer if there is one (then every
// presentation space draws the long way, where this is called).
void observeSample(HPS hps)
{
    if (pm::layer::DrawingObserver* o = detail::drawingObserver.load(std::memory_order_relaxed);
        o != nullptr && pm::dos::currentThreadId() != 0)
        o->sample(hps);
}

// Fills `rows` rows of `width` pels (both above 0) from `p`, rows `stride`
// pels apart, 16 bytes a store where it can. Most of the render's blocks are
// 2, 4 or 8 pels wide; they get loops of straight stores.
[[gnu::always_inline]] inline void fillBlock(std::uint32_t* p, std::size_t stride, std::size_t width,
                                             std::size_t rows, std::uint32_t rgb)
{
    typedef std::uint32_t Quad __attribute__((vector_size(16)));
    const Quad quad = {rgb, rgb, rgb, rgb};
    const std::uint64_t pair = rgb * 0x0000000100000001ull;
    if (width == 2) {
        for (; rows > 0; --rows, p += stride)
            __builtin_memcpy(p, &pair, sizeof pair);
        return;
    }
    if (width == 4) {
        for (; rows > 0; --rows, p += stride)
            __builtin_memcpy(p, &quad, sizeof quad);
        return;
    }
    if (width == 8) {
        for (; rows > 0; --rows, p += stride) {
            __builtin_memcpy(p, &quad, sizeof quad);
            __builtin_memcpy(p + 4, &quad, sizeof quad);
        }
        return;
    }
    for (; rows > 0; --rows, p += stride) {
        std::size_t i = 0;
        for (; i + 4 <= width; i += 4)
            __builtin_memcpy(p + i, &quad, sizeof quad);
        if (i + 2 <= width) {
            __builtin_memcpy(p + i, &pair, sizeof pair);
            i += 2;
        }
        if (i < width)
            p[i] = rgb;
    }
}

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

Span clipTo(Span r, std::int64_t cx, std::int64_t cy)
{
    r.x0 = std::max<std::int64_t>(r.x0, 0);
    r.y0 = std::max<std::int64_t>(r.y0, 0);
    r.x1 = std::min<std::int64_t>(r.x1, cx);
    r.y1 = std::min<std::int64_t>(r.y1, cy);
    return r;
}

Span clipToSurface(Span r, const Surface& s) { return clipTo(r, s.cx, s.cy); }

RECTL toRect(const Span& r) { return {LONG(r.x0), LONG(r.y0), LONG(r.x1), LONG(r.y1)}; }

std::uint32_t* row(const Surface& s, std::int64_t y) { return s.bits + std::size_t(y) * std::size_t(s.cx); }

void prepare(const Surface& s, const Span& r)
{
    if (s.observer != nullptr)
        s.observer->prepare(toRect(r));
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
    if (s.observer != nullptr && s.observer->fill(toRect(r), rgb))
        return;
    prepare(s, r);
    const std::size_t width = std::size_t(r.x1 - r.x0), rows = std::size_t(r.y1 - r.y0);
    if (width == std::size_t(s.cx))
        fillBlock(row(s, r.y0), 0, width * rows, 1, rgb);  // whole rows: one run
    else
        fillBlock(row(s, r.y0) + r.x0, std::size_t(s.cx), width, rows, rgb);
    report(s, r);
}

// `asWindow`: a window's rectangle inversion, which its observer may keep as
// an overlay (given the rectangle as asked, so that the same rectangle
// inverted again after a resize still takes it away); otherwise (the raster
// operation) the pixels are inverted.
void invert(Surface& s, Span r, bool asWindow)
{
    SurfaceLock hold(&s);
    if (asWindow && s.observer != nullptr && !r.empty() && s.observer->invert(toRect(r)))
        return;
    r = clipToSurface(r, s);
    if (r.empty() || s.bits == nullptr)
        return;
    prepare(s, r);
    for (std::int64_t y = r.y0; y < r.y1; ++y)
        for (std::uint32_t *p = row(s, y) + r.x0, *end = row(s, y) + r.x1; p != end; ++p)
            *p ^= 0x00FFFFFF;
    report(s, r);
}

// Copies the target span `r` from the source at (sx, sy); the parts that
// lie outside either surface are left as they are.
void copy(Surface& target, const Surface& source, Span r, std::int64_t sx, std::int64_t sy)
{
    const std::int64_t dx = sx - r.x0, dy = sy - r.y0;
    if (target.observer != nullptr && source.observer == nullptr && &target != &source && dx == 0 && dy == 0) {
        // A band of a bitmap into a window: the window may show the bitmap's
        // rows from now on instead of copying them, and takes no lock for it
        // (the render thread must not wait for the window's owner). A bitmap's
        // size never changes.
        const Span s = clipTo(r, source.cx, source.cy);
        if (s.empty() || source.bits == nullptr)
            return;
        if (target.observer->mirror(source, toRect(s), pm::dos::drawingStamp()))
            return;
    }
    SurfaceLock hold(&target, &source);
    r = clipToSurface(r, target);
    r.x0 = std::max(r.x0, -dx);
    r.y0 = std::max(r.y0, -dy);
    r.x1 = std::min(r.x1, source.cx - dx);
    r.y1 = std::min(r.y1, source.cy - dy);
    if (r.empty() || target.bits == nullptr || source.bits == nullptr)
        return;
    const std::size_t bytes = std::size_t(r.x1 - r.x0) * sizeof(std::uint32_t);
    prepare(target, r);
    if (&target != &source) {
        // Each surface has pixels of its own; a window's are read as it shows
        // them.
        SurfaceObserver* reader = source.observer;
        std::vector<std::uint32_t> line;
        if (reader != nullptr)
            line.resize(std::size_t(r.x1 - r.x0));
        for (std::int64_t y = r.y0; y < r.y1; ++y) {
            const std::uint32_t* from = row(source, y + dy) + r.x0 + dx;
            if (reader != nullptr && reader->read(LONG(y + dy), LONG(r.x0 + dx), LONG(r.x1 + dx), line.data()))
                from = line.data();
            std::memcpy(row(target, y) + r.x0, from, bytes);
        }
    } else {
        prepare(source, Span{r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy});
        // Within one surface, rows are taken in the order that never reads a
        // row already overwritten; memmove handles the overlap within a row.
        if (dy < 0) {
            for (std::int64_t y = r.y1 - 1; y >= r.y0; --y)
                std::memmove(row(target, y) + r.x0, row(source, y + dy) + r.x0 + dx, bytes);
        } else {
            for (std::int64_t y = r.y0; y < r.y1; ++y)
                std::memmove(row(target, y) + r.x0, row(source, y + dy) + r.x0 + dx, bytes);
        }
    }
    report(target, r);
}

Span spanOf(const POINTL& lowerLeft, const POINTL& upperRight)
{
    return {lowerLeft.x, lowerLeft.y, upperRight.x, upperRight.y};
}

// A block inside a bitmap: out of line, so that GpiBitBlt's test stays small
// enough to be inlined.
[[gnu::noinline]] void fillPlainly(const detail::PsCore& ps, LONG x0, LONG y0, LONG x1, LONG y1)
{
    const std::size_t stride = std::size_t(ps.plainCx);
    fillBlock(ps.plainBits + std::size_t(y0) * stride + std::size_t(x0), stride, std::size_t(x1 - x0),
              std::size_t(y1 - y0), ps.rgbNow());
}

[[gnu::noinline]] LONG setPelSlowly(HPS hps, PPOINTL point)
{
    observeSample(hps);
    const PresentationSpace* ps = lookup<PresentationSpace>(hps);
    if (ps == nullptr || ps->surface == nullptr || point == nullptr)
        return GPI_ERROR;
    Surface& s = *ps->surface;
    const LONG x = point->x, y = point->y;
    SurfaceObserver* observer = s.observer;
    if (observer == nullptr) {
        if (ULONG(x) < ULONG(s.cx) && ULONG(y) < ULONG(s.cy) && s.bits != nullptr)
            row(s, y)[x] = ps->rgbNow();
        return GPI_OK;
    }
    observer->lock();
    if (ULONG(x) < ULONG(s.cx) && ULONG(y) < ULONG(s.cy) && s.bits != nullptr) {
        const RECTL pel{x, y, x + 1, y + 1};
        observer->prepare(pel);
        row(s, y)[x] = ps->rgbNow();
        observer->changed(pel);
    }
    observer->unlock();
    return GPI_OK;
}

[[gnu::noinline]] LONG bitBltSlowly(HPS hpsTarget, HPS hpsSource, LONG count, PPOINTL points, LONG rop,
                                    ULONG options)
{
    if (rop == ROP_PATCOPY && count == 2 && points != nullptr && options <= BBO_IGNORE)
        observeSample(hpsTarget);
    const PresentationSpace* target = lookup<PresentationSpace>(hpsTarget);
    if (target == nullptr || target->surface == nullptr || points == nullptr || options > BBO_IGNORE)
        return GPI_ERROR;
    // Target and source are the same size here: nothing is stretched, so the
    // compression options change nothing.
    switch (rop) {
    case ROP_PATCOPY:
        if (count != 2)
            return GPI_ERROR;
        fill(*target->surface, spanOf(points[0], points[1]), target->rgbNow());
        return GPI_OK;
    case ROP_DSTINVERT:
        if (count != 2)
            return GPI_ERROR;
        invert(*target->surface, spanOf(points[0], points[1]), false);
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

}  // namespace

bool invertRect(HPS hps, const RECTL& rect)
{
    Surface* s = surfaceOf(hps);
    if (s == nullptr)
        return false;
    invert(*s, {rect.xLeft, rect.yBottom, rect.xRight, rect.yTop}, true);
    return true;
}

}  // namespace pm::gpi

void pm::layer::observeDrawing(DrawingObserver* observer)
{
    pm::gpi::detail::drawingObserver.store(observer, std::memory_order_relaxed);
    using namespace pm::gpi;
    forEach<PresentationSpace>([](PresentationSpace* ps) { ps->drawOn(ps->surface); });
}

using namespace pm::gpi;

BOOL GpiErase(HPS hps)
{
    if (pm::layer::DrawingObserver* o = detail::drawingObserver.load(std::memory_order_relaxed);
        o != nullptr && pm::dos::currentThreadId() != 0)
        o->erasing(hps);
    Surface* s = surfaceOf(hps);
    if (s == nullptr)
        return FALSE;
    // The whole surface, whatever its size is by the time the lock is held.
    fill(*s, {0, 0, INT32_MAX, INT32_MAX}, kResetRgb);
    return TRUE;
}

LONG GpiSetPel(HPS hps, PPOINTL point)
{
    using namespace pm::gpi::detail;
    if (point != nullptr) [[likely]] {
        const LONG x = point->x, y = point->y;
        const PsCore* ps = findPs(hps);
        // A pel outside the surface is not drawn, out of line.
        if (ps != nullptr && ULONG(x) < ULONG(ps->plainCx) && ULONG(y) < ULONG(ps->plainCy)) [[likely]] {
            ps->plainBits[std::size_t(y) * std::size_t(ps->plainCx) + std::size_t(x)] = ps->rgbNow();
            return GPI_OK;
        }
    }
    return setPelSlowly(hps, point);
}

LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG count, PPOINTL points, LONG rop, ULONG options)
{
    using namespace pm::gpi::detail;
    if (rop == ROP_PATCOPY && count == 2 && points != nullptr && options <= BBO_IGNORE) {
        const LONG x0 = points[0].x, y0 = points[0].y, x1 = points[1].x, y1 = points[1].y;
        const PsCore* ps = findPs(hpsTarget);
        // Inside the surface (0 <= x0 < x1 <= cx, the same for y) and not
        // empty: nothing to clip.
        if (ps != nullptr && ULONG(x0) < ULONG(x1) && ULONG(x1) <= ULONG(ps->plainCx) && ULONG(y0) < ULONG(y1) &&
            ULONG(y1) <= ULONG(ps->plainCy)) [[likely]] {
            fillPlainly(*ps, x0, y0, x1, y1);
            return GPI_OK;
        }
    }
    return bitBltSlowly(hpsTarget, hpsSource, count, points, rop, options);
}
