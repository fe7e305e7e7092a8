#include "host/windows.h"

#include <QVariant>
#include <QWidget>
#include <map>

#include "host/app.h"
#include "host/host.h"

namespace pm::host {
namespace {

// Never destroyed: at exit, what is left in it belongs to an application
// that is going or gone.
std::map<HWND, std::unique_ptr<WindowHost>>& table()
{
    static auto& windows = *new std::map<HWND, std::unique_ptr<WindowHost>>;
    return windows;
}

}  // namespace

void remember(HWND hwnd, std::unique_ptr<WindowHost> host) { table()[hwnd] = std::move(host); }

WindowHost* hostOf(HWND hwnd)
{
    // With the display gone, nothing of it is to be touched.
    if (displayGone())
        return nullptr;
    const auto it = table().find(hwnd);
    return it != table().end() ? it->second.get() : nullptr;
}

QWidget* widgetOf(HWND hwnd)
{
    const WindowHost* host = hostOf(hwnd);
    return host != nullptr ? host->widget() : nullptr;
}

void tag(QWidget* widget, HWND hwnd) { widget->setProperty(kHwndProperty, QVariant::fromValue<qulonglong>(hwnd)); }

HWND hwndOf(const QObject* object)
{
    const QVariant v = object->property(kHwndProperty);
    return v.isValid() ? static_cast<HWND>(v.toULongLong()) : 0;
}

void QtHost::hide(HWND frame)
{
    QWidget* w = widgetOf(frame);
    if (w == nullptr || !w->isVisible())
        return;
    w->hide();
    // Sent now: the event loop may not run again before the frame is gone.
    flushDisplay();
}

void QtHost::destroy(HWND hwnd)
{
    const auto it = table().find(hwnd);
    if (it == table().end())
        return;
    // Taken out first: what its widgets do as they go finds it gone.
    std::unique_ptr<WindowHost> gone = std::move(it->second);
    table().erase(it);
    // Widgets of a display that is gone are left as they are: the process
    // is ending.
    if (displayGone())
        static_cast<void>(gone.release());
}

}  // namespace pm::host
