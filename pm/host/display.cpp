// The screen as the layer sees it: its size, work area, a frame's
// decorations and a menu bar, in device pixels, and its depth.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <cmath>
#include <mutex>
#include <optional>

#include "host/host.h"
#include "host/x11.h"
#include "port/port.h"

namespace pm::host {
namespace {

Screen cached;  // the last values measured on the main thread
std::mutex cacheMutex;

LONG device(qreal logical, qreal ratio) { return static_cast<LONG>(std::lround(logical * ratio)); }

// What a standard frame has around its window, normally and maximised, in
// device pixels: as the window manager says, asked once per application.
x11::FrameDecorations decorations(qreal ratio)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return {};  // no window decorations at all
    static const QCoreApplication* askedFor = nullptr;
    static std::optional<x11::FrameDecorations> answer;
    if (askedFor != QCoreApplication::instance()) {
        askedFor = QCoreApplication::instance();
        // A frame as the layer makes one, never shown.
        QMainWindow probe;
        probe.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                             Qt::WindowMaximizeButtonHint);
        answer = x11::askDecorations(&probe);
    }
    if (answer)
        return *answer;
    // Estimated from the style: a title bar, no borders.
    QStyle* style = QApplication::style();
    const LONG title = device(style->pixelMetric(QStyle::PM_TitleBarHeight) +
                                  style->pixelMetric(QStyle::PM_DefaultFrameWidth),
                              ratio);
    return {Decorations{0, title, 0, 0}, Decorations{0, title, 0, 0}};
}

// The pixels a window of `pixels` device pixels has when the host shows it:
// its size is a whole number of logical pixels.
LONG asShown(LONG pixels, qreal ratio) { return device(std::lround(pixels / ratio), ratio); }

// Height of a menu bar with one item, as a frame's is; the text of the item
// does not change it.
int menuHeight()
{
    QMenuBar bar;
    bar.addMenu(QStringLiteral("&M"));
    return bar.sizeHint().height();
}

Screen measure()
{
    Screen s;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return s;
    const qreal ratio = screen->devicePixelRatio();
    const QRect full = screen->geometry();
    const QRect avail = screen->availableGeometry();
    s.cx = device(full.width(), ratio);
    s.cy = device(full.height(), ratio);
    s.xWork = device(avail.x(), ratio);
    s.yWork = device(avail.y(), ratio);
    s.cxWork = device(avail.width(), ratio);
    s.cyWork = device(avail.height(), ratio);
    const x11::FrameDecorations d = decorations(ratio);
    const Decorations& m = d.maximised;
    s.maximised = Rect{s.xWork + m.left, s.yWork + m.top, asShown(s.cxWork - m.left - m.right, ratio),
                       asShown(s.cyWork - m.top - m.bottom, ratio)};
    s.decorations = d.normal;
    s.cyMenu = device(menuHeight(), ratio);
    s.depth = screen->depth();
    return s;
}

}  // namespace

Screen QtHost::screen()
{
    if (open()) {
        const Screen s = measure();
        std::lock_guard lock(cacheMutex);
        cached = s;
        return s;
    }
    std::lock_guard lock(cacheMutex);
    return cached;
}

}  // namespace pm::host
