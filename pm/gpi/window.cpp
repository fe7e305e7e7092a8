#include "gpi/window.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "dos/critsec.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

namespace pm::gpi {
namespace {

constexpr std::uint32_t kSolid = 0x01000000;  // a solid_ entry: this flag and the row's colour
constexpr std::uint32_t kRgb = 0x00FFFFFF;
constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::uint32_t kOpaque = 0xFF000000;
// Rectangles the overlay keeps; beyond that the oldest is drawn into the
// pixels. The rubber band needs two at most.
constexpr std::size_t kMaxOverlay = 64;
// Mirrored columns are kept in 16 bits.
constexpr LONG kMaxMirrorX = 0xFFFF;

// A row's state: the columns x0 to x1 - 1 show the bitmap's row (none when
// x0 >= x1), and the stamp of the row's last drawing.
struct RowWord {
    LONG x0, x1;
    std::uint32_t stamp;
    bool mirrors() const { return x0 < x1; }
};

std::uint64_t pack(LONG x0, LONG x1, std::uint32_t stamp)
{
    return std::uint64_t(std::uint32_t(x0) & 0xFFFF) | (std::uint64_t(std::uint32_t(x1) & 0xFFFF) << 16) |
           (std::uint64_t(stamp) << 32);
}

RowWord unpack(std::uint64_t w) { return {LONG(w & 0xFFFF), LONG((w >> 16) & 0xFFFF), std::uint32_t(w >> 32)}; }

std::uint32_t later(std::uint32_t a, std::uint32_t b) { return pm::dos::stampNewer(a, b) ? a : b; }

// Copies pixels of a bitmap that a render thread may be drawing on at the
// same moment: each pixel read is then its old or its new colour, both
// colours of the image, and the band copy that follows the drawing shows the
// row again. The one read of pixels that another thread writes without a
// lock, by design; ThreadSanitizer is told so.
void copyFromBitmap(std::uint32_t* to, const std::uint32_t* from, LONG n)
{
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
#endif
    std::memcpy(to, from, std::size_t(n) * sizeof *to);
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
}

// The window's own pixels are mapped rather than allocated: pages that are
// never drawn on (rows that show the bitmap, rows filled whole) take no
// memory.
std::uint32_t* mapPixels(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<std::uint32_t*>(p);
}

void unmapPixels(std::uint32_t* bits, std::size_t bytes)
{
    if (bits != nullptr)
        ::munmap(bits, bytes);
}

std::mutex registryMutex;
std::vector<WindowPixels*>& registry()
{
    static std::vector<WindowPixels*> windows;
    return windows;
}

}  // namespace

WindowPixels::Rows::Rows(LONG width, LONG height)
    : cx(width), cy(height), row(std::make_unique<std::atomic<std::uint64_t>[]>(std::size_t(std::max<LONG>(height, 1))))
{
}

WindowPixels::WindowPixels(host::PixelSink* sink) : sink_(sink), owner_(std::this_thread::get_id())
{
    surface_.observer = this;
    allRows_.push_back(std::make_unique<Rows>(0, 0));
    rows_.store(allRows_.back().get(), std::memory_order_release);
    std::lock_guard hold(registryMutex);
    registry().push_back(this);
}

WindowPixels::~WindowPixels()
{
    {
        std::lock_guard hold(registryMutex);
        std::erase(registry(), this);
    }
    unmapPixels(surface_.bits, mapped_);
}

void WindowPixels::lock() { mutex_.lock(); }
void WindowPixels::unlock() { mutex_.unlock(); }

void WindowPixels::notify(const RECTL& rect)
{
    if (sink_ == nullptr)
        return;
    if (std::this_thread::get_id() == owner_) {
        sink_->changedHere(rect);
        return;
    }
    noteChanged(rect.yBottom, rect.yTop);
    sink_->changedElsewhere();
}

void WindowPixels::noteChanged(LONG y0, LONG y1)
{
    std::uint64_t w = changedRows_.load(std::memory_order_relaxed);
    for (;;) {
        LONG lo = LONG(w & 0xFFFFFFFF), hi = LONG(w >> 32);
        if (hi <= lo) {
            lo = y0;
            hi = y1;
        } else {
            lo = std::min(lo, y0);
            hi = std::max(hi, y1);
        }
        const std::uint64_t merged = std::uint64_t(std::uint32_t(lo)) | (std::uint64_t(std::uint32_t(hi)) << 32);
        if (changedRows_.compare_exchange_weak(w, merged, std::memory_order_acq_rel))
            return;
    }
}

bool WindowPixels::takeChanged(RECTL* rect)
{
    const std::uint64_t w = changedRows_.exchange(0, std::memory_order_acq_rel);
    const LONG lo = LONG(w & 0xFFFFFFFF), hi = LONG(w >> 32);
    if (hi <= lo)
        return false;
    *rect = RECTL{0, lo, rows_.load(std::memory_order_acquire)->cx, hi};
    return true;
}

void WindowPixels::changed(const RECTL& rect) { notify(rect); }

// The row's pixels become its own: a whole-row colour is written out and the
// columns that showed the bitmap are copied from it.
void WindowPixels::materialize(LONG y, std::uint32_t stamp)
{
    const LONG cx = surface_.cx;
    std::uint32_t* row = surface_.bits + std::size_t(y) * std::size_t(cx);
    if (solid_[std::size_t(y)] != 0) {
        std::fill(row, row + cx, solid_[std::size_t(y)] & kRgb);
        solid_[std::size_t(y)] = 0;
    }
    std::atomic<std::uint64_t>& word = rows_.load(std::memory_order_relaxed)->row[std::size_t(y)];
    std::uint64_t w = word.load(std::memory_order_acquire);
    for (;;) {
        const RowWord r = unpack(w);
        if (r.mirrors()) {
            const Surface* bitmap = source_.load(std::memory_order_acquire);
            const LONG x1 = std::min(r.x1, cx);
            if (bitmap != nullptr && r.x0 < x1)
                copyFromBitmap(row + r.x0, bitmap->bits + std::size_t(y) * std::size_t(bitmap->cx) + r.x0, x1 - r.x0);
        }
        if (word.compare_exchange_weak(w, pack(0, 0, later(r.stamp, stamp)), std::memory_order_acq_rel))
            return;
    }
}

void WindowPixels::prepare(const RECTL& rect)
{
    const std::uint32_t stamp = pm::dos::drawingStamp();
    for (LONG y = rect.yBottom; y < rect.yTop; ++y)
        materialize(y, stamp);
}

bool WindowPixels::fill(const RECTL& rect, std::uint32_t rgb)
{
    // Whole rows only: a colour per row, no pixels written.
    if (rect.xLeft != 0 || rect.xRight != surface_.cx)
        return false;
    const std::uint32_t stamp = pm::dos::drawingStamp();
    Rows& rows = *rows_.load(std::memory_order_relaxed);
    for (LONG y = rect.yBottom; y < rect.yTop; ++y) {
        solid_[std::size_t(y)] = kSolid | (rgb & kRgb);
        std::atomic<std::uint64_t>& word = rows.row[std::size_t(y)];
        std::uint64_t w = word.load(std::memory_order_acquire);
        while (!word.compare_exchange_weak(w, pack(0, 0, later(unpack(w).stamp, stamp)), std::memory_order_acq_rel)) {
        }
    }
    notify(rect);
    return true;
}

bool WindowPixels::invert(const RECTL& rect)
{
    const auto same = [&](const RECTL& r) {
        return r.xLeft == rect.xLeft && r.yBottom == rect.yBottom && r.xRight == rect.xRight && r.yTop == rect.yTop;
    };
    if (auto it = std::find_if(overlay_.begin(), overlay_.end(), same); it != overlay_.end())
        overlay_.erase(it);
    else
        overlay_.push_back(rect);
    if (overlay_.size() > kMaxOverlay) {
        // Never undone: it becomes part of the pixels.
        const RECTL o = overlay_.front();
        overlay_.erase(overlay_.begin());
        const RECTL oldest{std::max<LONG>(o.xLeft, 0), std::max<LONG>(o.yBottom, 0), std::min(o.xRight, surface_.cx),
                           std::min(o.yTop, surface_.cy)};
        if (oldest.xLeft < oldest.xRight && oldest.yBottom < oldest.yTop) {
            prepare(oldest);
            for (LONG y = oldest.yBottom; y < oldest.yTop; ++y) {
                std::uint32_t* row = surface_.bits + std::size_t(y) * std::size_t(surface_.cx);
                for (LONG x = oldest.xLeft; x < oldest.xRight; ++x)
                    row[x] ^= kRgb;
            }
        }
    }
    // What of it lies on the window.
    const RECTL shown{std::max<LONG>(rect.xLeft, 0), std::max<LONG>(rect.yBottom, 0), std::min(rect.xRight, surface_.cx),
                      std::min(rect.yTop, surface_.cy)};
    if (shown.xLeft < shown.xRight && shown.yBottom < shown.yTop)
        notify(shown);
    return true;
}

bool WindowPixels::mirror(const Surface& source, const RECTL& rect, std::uint32_t stamp)
{
    if (source.observer != nullptr || source.bits == nullptr)
        return false;
    const Rows& rows = *rows_.load(std::memory_order_acquire);
    const LONG x0 = std::max<LONG>(rect.xLeft, 0), x1 = std::min({rect.xRight, rows.cx, kMaxMirrorX});
    const LONG y0 = std::max<LONG>(rect.yBottom, 0), y1 = std::min(rect.yTop, rows.cy);
    if (x0 >= x1 || y0 >= y1)
        return true;
    const Surface* shown = source_.load(std::memory_order_acquire);
    if (shown == nullptr && source_.compare_exchange_strong(shown, &source, std::memory_order_acq_rel))
        shown = &source;
    if (shown != &source)
        return false;  // another bitmap's rows: copied instead
    // Columns that neither meet nor touch those a row shows already would
    // leave a gap between them: copied instead (this program copies bands
    // and repaints from column 0).
    for (LONG y = y0; y < y1; ++y) {
        const RowWord r = unpack(rows.row[std::size_t(y)].load(std::memory_order_acquire));
        if (r.mirrors() && (r.x1 < x0 || x1 < r.x0))
            return false;
    }
    bool shows = false;
    for (LONG y = y0; y < y1; ++y) {
        std::atomic<std::uint64_t>& word = rows.row[std::size_t(y)];
        std::uint64_t w = word.load(std::memory_order_acquire);
        for (;;) {
            const RowWord r = unpack(w);
            // Drawn on since the region of this copy began: what was drawn stays.
            if (pm::dos::stampNewer(r.stamp, stamp))
                break;
            const LONG n0 = r.mirrors() ? std::min(r.x0, x0) : x0;
            const LONG n1 = r.mirrors() ? std::max(r.x1, x1) : x1;
            if (word.compare_exchange_weak(w, pack(n0, n1, later(r.stamp, stamp)), std::memory_order_acq_rel)) {
                shows = true;
                break;
            }
        }
    }
    if (shows)
        notify(RECTL{x0, y0, x1, y1});
    return true;
}

void WindowPixels::compose(LONG y, LONG x0, LONG x1, std::uint32_t* out)
{
    const LONG n = x1 - x0;
    if (n <= 0)
        return;
    const std::uint32_t solid = solid_[std::size_t(y)];
    if (solid != 0)
        std::fill(out, out + n, solid & kRgb);
    else
        std::memcpy(out, surface_.bits + std::size_t(y) * std::size_t(surface_.cx) + x0, std::size_t(n) * sizeof *out);
    const RowWord r = unpack(rows_.load(std::memory_order_relaxed)->row[std::size_t(y)].load(std::memory_order_acquire));
    const Surface* bitmap = source_.load(std::memory_order_acquire);
    if (r.mirrors() && bitmap != nullptr) {
        const LONG a = std::max(x0, r.x0), b = std::min(x1, r.x1);
        if (a < b)
            copyFromBitmap(out + (a - x0), bitmap->bits + std::size_t(y) * std::size_t(bitmap->cx) + a, b - a);
    }
    for (const RECTL& o : overlay_) {
        if (y < o.yBottom || y >= o.yTop)
            continue;
        for (LONG x = std::max(x0, o.xLeft), end = std::min(x1, o.xRight); x < end; ++x)
            out[x - x0] ^= kRgb;
    }
    for (LONG i = 0; i < n; ++i)
        out[i] |= kOpaque;
}

bool WindowPixels::read(LONG y, LONG x0, LONG x1, std::uint32_t* out)
{
    compose(y, x0, x1, out);
    for (LONG i = 0; i < x1 - x0; ++i)
        out[i] &= kRgb;
    return true;
}

void WindowPixels::resize(LONG cx, LONG cy)
{
    cx = std::max<LONG>(cx, 0);
    cy = std::max<LONG>(cy, 0);
    std::lock_guard hold(mutex_);
    if (cx == surface_.cx && cy == surface_.cy)
        return;
    const std::uint32_t stamp = pm::dos::drawingStamp();
    std::size_t bytes = std::size_t(cx) * std::size_t(cy) * sizeof(std::uint32_t);
    std::uint32_t* bits = mapPixels(bytes);
    if (bits == nullptr && bytes != 0) {
        // No memory for them: the window has no pixels rather than wrong ones.
        cx = 0;
        cy = 0;
        bytes = 0;
    }
    const LONG oldCx = surface_.cx, keepY = std::min(cy, surface_.cy), keepX = std::min(cx, oldCx);
    const Rows& old = *rows_.load(std::memory_order_relaxed);
    auto rows = std::make_unique<Rows>(cx, cy);
    std::vector<std::uint32_t> solid(std::size_t(cy), kSolid | kWhite);
    for (LONG y = 0; y < cy; ++y) {
        if (y >= keepY) {
            rows->row[std::size_t(y)].store(pack(0, 0, stamp), std::memory_order_relaxed);
            continue;
        }
        const RowWord r = unpack(old.row[std::size_t(y)].load(std::memory_order_acquire));
        const LONG m1 = std::min(r.x1, cx);
        rows->row[std::size_t(y)].store(r.x0 < m1 ? pack(r.x0, m1, r.stamp) : pack(0, 0, r.stamp),
                                        std::memory_order_relaxed);
        const std::uint32_t was = solid_[std::size_t(y)];
        if (was != 0 && (cx <= oldCx || (was & kRgb) == kWhite)) {
            solid[std::size_t(y)] = was;
            continue;
        }
        // Pixels of its own, or a colour that stops where the old width did.
        std::uint32_t* to = bits + std::size_t(y) * std::size_t(cx);
        if (was != 0)
            std::fill(to, to + keepX, was & kRgb);
        else
            std::memcpy(to, surface_.bits + std::size_t(y) * std::size_t(oldCx), std::size_t(keepX) * sizeof *to);
        std::fill(to + keepX, to + cx, kWhite);
        solid[std::size_t(y)] = 0;
    }
    unmapPixels(surface_.bits, mapped_);
    surface_.bits = bits;
    surface_.cx = cx;
    surface_.cy = cy;
    mapped_ = bytes;
    solid_ = std::move(solid);
    rows_.store(rows.get(), std::memory_order_release);
    allRows_.push_back(std::move(rows));
}

void WindowPixels::detach(const Surface* bitmap)
{
    if (source_.load(std::memory_order_acquire) != bitmap)
        return;
    const Rows& rows = *rows_.load(std::memory_order_relaxed);
    for (LONG y = 0; y < surface_.cy; ++y) {
        const RowWord r = unpack(rows.row[std::size_t(y)].load(std::memory_order_acquire));
        if (r.mirrors())
            materialize(y, r.stamp);
    }
    source_.store(nullptr, std::memory_order_release);
}

void WindowPixels::forget(const Surface* bitmap)
{
    std::lock_guard hold(registryMutex);
    for (WindowPixels* w : registry()) {
        std::lock_guard window(w->mutex_);
        w->detach(bitmap);
    }
}

// Pixels that are only pixels: every drawing lands in them and is reported
// at once, on the thread that drew, with them locked.
class PlainPixels final : public ClientPixels, public SurfaceObserver {
public:
    explicit PlainPixels(host::PixelSink* sink) : sink_(sink) { surface_.observer = this; }

    Surface* surface() override { return &surface_; }
    LONG cx() const override { return surface_.cx; }
    LONG cy() const override { return surface_.cy; }

    void resize(LONG cx, LONG cy) override
    {
        cx = std::max<LONG>(cx, 0);
        cy = std::max<LONG>(cy, 0);
        std::lock_guard hold(mutex_);
        std::vector<std::uint32_t> bits(std::size_t(cx) * std::size_t(cy), kWhite);
        for (LONG y = 0; y < std::min(cy, surface_.cy); ++y)
            std::copy_n(bits_.data() + std::size_t(y) * std::size_t(surface_.cx), std::min(cx, surface_.cx),
                        bits.data() + std::size_t(y) * std::size_t(cx));
        bits_ = std::move(bits);
        surface_.bits = bits_.empty() ? nullptr : bits_.data();
        surface_.cx = cx;
        surface_.cy = cy;
    }

    void compose(LONG y, LONG x0, LONG x1, std::uint32_t* out) override
    {
        const std::uint32_t* row = surface_.bits + std::size_t(y) * std::size_t(surface_.cx);
        for (LONG x = x0; x < x1; ++x)
            out[x - x0] = row[x] | kOpaque;
    }
    bool takeChanged(RECTL*) override { return false; }

    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }
    void changed(const RECTL& rect) override
    {
        if (sink_ != nullptr)
            sink_->changedHere(rect);
    }

private:
    host::PixelSink* const sink_;
    std::mutex mutex_;
    std::vector<std::uint32_t> bits_;
    Surface surface_;
};

std::unique_ptr<ClientPixels> makeClientPixels(host::PixelKind kind, host::PixelSink* sink)
{
    if (kind == host::PixelKind::Plain)
        return std::make_unique<PlainPixels>(sink);
    return std::make_unique<WindowPixels>(sink);
}

}  // namespace pm::gpi
