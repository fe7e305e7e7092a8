// System values of the real screen, in device pixels, and its depth.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <cmath>
#include <mutex>

#include "host/host.h"
#include "pm/win.h"

namespace pm::host {
namespace {

// Without a display (or off the main thread, before the main thread asked)
// the values of a common screen of 1024 by 768.
struct Values {
    LONG cxScreen = 1024;
    LONG cyScreen = 768;
    LONG cxFull = 1024;
    LONG cyFull = 744;
    LONG cyMenu = 24;
    int depth = 24;
};

Values cached;  // the last values measured on the main thread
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

// Height of a menu bar with one item, as the frame's will be.
int menuHeight()
{
    QMenuBar bar;
    bar.addMenu(QStringLiteral("&Options"));
    return bar.sizeHint().height();
}

Values measure()
{
    Values v;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return v;
    const qreal ratio = screen->devicePixelRatio();
    const QRect full = screen->geometry();
    const QRect avail = screen->availableGeometry();
    v.cxScreen = device(full.width(), ratio);
    v.cyScreen = device(full.height(), ratio);
    // The client area of a maximised frame without a menu: the available
    // area less the title bar (maximised frames lose their borders).
    v.cxFull = device(avail.width(), ratio);
    v.cyFull = device(avail.height() - titleHeight(), ratio);
    v.cyMenu = device(menuHeight(), ratio);
    v.depth = screen->depth();
    return v;
}

Values current()
{
    if (ensureApplication() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        const Values v = measure();
        std::lock_guard lock(cacheMutex);
        cached = v;
        return v;
    }
    std::lock_guard lock(cacheMutex);
    return cached;
}

}  // namespace

int screenDepth() { return current().depth; }

}  // namespace pm::host

LONG WinQuerySysValue(HWND desktop, SHORT index)
{
    if (desktop != HWND_DESKTOP)
        return 0;
    const auto v = pm::host::current();
    switch (index) {
    case SV_CXSCREEN:
        return v.cxScreen;
    case SV_CYSCREEN:
        return v.cyScreen;
    case SV_CXFULLSCREEN:
        return v.cxFull;
    case SV_CYFULLSCREEN:
        return v.cyFull;
    case SV_CYMENU:
        return v.cyMenu;
    default:
        return 0;
    }
}
