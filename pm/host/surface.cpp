#include "host/surface.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "port/port.h"

namespace pm::host {
namespace {

constexpr qint64 kFrameMs = 16;  // about 60 presentations a second

// Rows composed and painted at a time.
constexpr LONG kStripRows = 32;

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

WindowSurface::WindowSurface(QWidget* widget, HWND client)
    : widget_(widget), client_(client), pixels_(port::makePixels(client, PixelKind::Window, this))
{
    presenter().attach(this);
}

WindowSurface::~WindowSurface() { presenter().detach(this); }

void WindowSurface::changedHere(const RECTL& rect)
{
    // The main thread's own drawing (the readout, the status line, the rubber
    // band): shown at once, not at the next frame.
    if (widget_)
        widget_->update(logical(rect));
}

void WindowSurface::changedElsewhere()
{
    if (!presentRequested.exchange(true)) {
        const std::uint64_t one = 1;
        while (::write(presentFd(), &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

QRect WindowSurface::logical(const RECTL& r) const
{
    const QRectF device(r.xLeft, cy() - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom);
    return QRectF(device.topLeft() / ratio_, device.size() / ratio_).toAlignedRect();
}

void WindowSurface::resize(LONG cx, LONG cy, qreal ratio)
{
    ratio_ = ratio;
    port::sized(client_, cx, cy);
    strip_ = QImage();
    if (widget_)
        widget_->update();
}

void WindowSurface::paint(QPainter& painter, const QRect& exposed)
{
    // In device pixels, so that one pel is one pixel of the backing store and
    // the copy is a plain one on scaled displays too.
    painter.save();
    painter.setTransform(QTransform::fromScale(1 / ratio_, 1 / ratio_));
    const QRect area = QRectF(QPointF(exposed.topLeft()) * ratio_, QSizeF(exposed.size()) * ratio_).toAlignedRect();
    pixels_->lock();
    const LONG cx = pixels_->cx(), cy = pixels_->cy();
    const QRect inside = area & QRect(0, 0, cx, cy);
    if (!inside.isEmpty()) {
        if (strip_.width() < inside.width())
            strip_ = QImage(cx, kStripRows, QImage::Format_RGB32);
        for (int top = inside.top(); top <= inside.bottom(); top += kStripRows) {
            const int rows = std::min<int>(kStripRows, inside.bottom() + 1 - top);
            // Image rows count from the top, surface rows from the bottom.
            for (int i = 0; i < rows; ++i)
                pixels_->compose(cy - 1 - (top + i), inside.left(), inside.right() + 1,
                                 reinterpret_cast<std::uint32_t*>(strip_.scanLine(i)));
            painter.drawImage(QPoint(inside.left(), top), strip_, QRect(0, 0, inside.width(), rows));
        }
    }
    pixels_->unlock();
    // Beyond the pixels (a widget not yet sized to them): white.
    const QRegion rest = QRegion(area) - QRegion(inside);
    for (const QRect& r : rest)
        painter.fillRect(r, Qt::white);
    painter.restore();
}

bool WindowSurface::present()
{
    RECTL r;
    if (!pixels_->takeChanged(&r))
        return false;
    if (widget_)
        widget_->update(logical(r));
    return true;
}

}  // namespace pm::host
