#include "host/surface.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "port/port.h"

namespace pm::host {
namespace {

constexpr qint64 kFrameMs = 16;  // about 60 presentations a second

constexpr std::uint32_t kWhite = 0x00FFFFFF;

// Surfaces ask the main thread for a presentation through one descriptor,
// so that drawing threads never call Qt. It lives as long as the process.
int presentFd()
{
    static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}
std::atomic<bool> presentRequested{false};

// The main thread's side: which surfaces exist, and the frame clock.
struct Presenter {
    std::vector<WindowSurface*> surfaces;
    QSocketNotifier* notifier = nullptr;
    QTimer* timer = nullptr;
    QElapsedTimer sinceLast;

    void presentAll()
    {
        // Changes from now on ask again.
        presentRequested.store(false);
        sinceLast.start();
        for (WindowSurface* s : surfaces)
            s->present();
    }

    // A surface changed: present now, or when a frame has passed since the
    // last presentation.
    void requested()
    {
        std::uint64_t count;
        while (::read(presentFd(), &count, sizeof count) < 0 && errno == EINTR) {
        }
        // Until the presentation, further changes need not ask.
        if (timer->isActive())
            return;
        const qint64 elapsed = sinceLast.isValid() ? sinceLast.elapsed() : kFrameMs;
        if (elapsed >= kFrameMs)
            presentAll();
        else
            timer->start(static_cast<int>(kFrameMs - elapsed));
    }

    void attach(WindowSurface* s)
    {
        if (notifier == nullptr) {
            notifier = new QSocketNotifier(presentFd(), QSocketNotifier::Read);
            QObject::connect(notifier, &QSocketNotifier::activated, [this] { requested(); });
            timer = new QTimer;
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, [this] { presentAll(); });
        }
        surfaces.push_back(s);
    }

    void detach(WindowSurface* s)
    {
        std::erase(surfaces, s);
        if (surfaces.empty() && notifier != nullptr) {
            delete notifier;
            delete timer;
            notifier = nullptr;
            timer = nullptr;
            // A request whose presentation will not come must not hold off
            // the next window's.
            presentRequested.store(false);
        }
    }
};

Presenter& presenter()
{
    static Presenter p;
    return p;
}

}  // namespace

WindowSurface::WindowSurface(QWidget* widget) : widget_(widget)
{
    surface_.observer = this;
    presenter().attach(this);
}

WindowSurface::~WindowSurface() { presenter().detach(this); }

void WindowSurface::lock() { mutex_.lock(); }
void WindowSurface::unlock() { mutex_.unlock(); }

void WindowSurface::changed(const RECTL& r)
{
    // Called with the lock held.
    if (r.xLeft >= r.xRight || r.yBottom >= r.yTop)
        return;
    if (hasDirty_) {
        dirty_ = RECTL{std::min(dirty_.xLeft, r.xLeft), std::min(dirty_.yBottom, r.yBottom),
                       std::max(dirty_.xRight, r.xRight), std::max(dirty_.yTop, r.yTop)};
    } else {
        dirty_ = r;
        hasDirty_ = true;
    }
    if (!presentRequested.exchange(true)) {
        const std::uint64_t one = 1;
        while (::write(presentFd(), &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

void WindowSurface::resize(LONG cx, LONG cy, qreal ratio)
{
    cx = std::max<LONG>(cx, 0);
    cy = std::max<LONG>(cy, 0);
    {
        std::lock_guard lock(mutex_);
        if (cx != surface_.cx || cy != surface_.cy) {
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy), kWhite);
            const LONG keepX = std::min(cx, surface_.cx);
            const LONG keepY = std::min(cy, surface_.cy);
            for (LONG y = 0; y < keepY; ++y)
                std::memcpy(&pixels[static_cast<std::size_t>(y) * cx], &pixels_[static_cast<std::size_t>(y) * surface_.cx],
                            static_cast<std::size_t>(keepX) * sizeof(std::uint32_t));
            pixels_.swap(pixels);
            surface_.bits = pixels_.empty() ? nullptr : pixels_.data();
            surface_.cx = cx;
            surface_.cy = cy;
        }
        shown_ = QImage(cx, cy, QImage::Format_RGB32);
        shown_.setDevicePixelRatio(ratio);
        hasDirty_ = false;
        copyToShown(RECTL{0, 0, cx, cy});
    }
    if (widget_)
        widget_->update();
}

void WindowSurface::copyToShown(const RECTL& r)
{
    const LONG x0 = std::clamp<LONG>(r.xLeft, 0, surface_.cx);
    const LONG x1 = std::clamp<LONG>(r.xRight, 0, surface_.cx);
    const LONG y0 = std::clamp<LONG>(r.yBottom, 0, surface_.cy);
    const LONG y1 = std::clamp<LONG>(r.yTop, 0, surface_.cy);
    if (x0 >= x1 || y0 >= y1 || shown_.width() != surface_.cx || shown_.height() != surface_.cy)
        return;
    // Surface rows count from the bottom, image rows from the top.
    for (LONG y = y0; y < y1; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(shown_.scanLine(surface_.cy - 1 - y));
        std::memcpy(line + x0, &pixels_[static_cast<std::size_t>(y) * surface_.cx + x0],
                    static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t));
    }
}

bool WindowSurface::present()
{
    RECTL r;
    {
        std::lock_guard lock(mutex_);
        if (!hasDirty_)
            return false;
        r = dirty_;
        hasDirty_ = false;
        copyToShown(r);
    }
    ++presentations_;
    if (widget_) {
        // Device pixels, y flipped, to the widget's logical pixels (rounded
        // outwards).
        const qreal ratio = shown_.devicePixelRatio();
        const QRectF device(r.xLeft, shown_.height() - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom);
        const QRectF logical(device.topLeft() / ratio, device.size() / ratio);
        widget_->update(logical.toAlignedRect());
    }
    return true;
}

}  // namespace pm::host
