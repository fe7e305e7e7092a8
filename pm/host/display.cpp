// The screen as the layer sees it: its size, work area, a frame's title bar
// and a menu bar, in device pixels, and its depth.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <cmath>
#include <mutex>

#include "port/port.h"

namespace pm::host {
namespace {

Screen cached;  // the last values measured on the main thread
std::mutex cacheMutex;

LONG device(qreal logical, qreal ratio) { return static_cast<LONG>(std::lround(logical * ratio)); }

// Height of the frame's title bar and top border, in logical pixels:
// measured on a frame that is up, or estimated from the style.
int titleHeight()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return 0;  // no window decorations at all
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) != nullptr && w->isVisible() && !w->isMaximized() &&
            w->frameGeometry() != w->geometry())
            return w->geometry().top() - w->frameGeometry().top();
    }
    QStyle* style = QApplication::style();
    return style->pixelMetric(QStyle::PM_TitleBarHeight) + style->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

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
    // Rounded as the area below it, so that the two differ by exactly what
    // a maximised frame's client has.
    s.cyTitle = s.cyWork - device(avail.height() - titleHeight(), ratio);
    s.cyMenu = device(menuHeight(), ratio);
    s.depth = screen->depth();
    return s;
}

}  // namespace

Screen screen()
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
