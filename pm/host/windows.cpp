#include "host/windows.h"

#include <QVariant>
#include <QWidget>
#include <map>

namespace pm::host {
namespace {

std::map<HWND, std::unique_ptr<Made>>& table()
{
    static std::map<HWND, std::unique_ptr<Made>> windows;
    return windows;
}

}  // namespace

void keep(HWND hwnd, std::unique_ptr<Made> made) { table()[hwnd] = std::move(made); }

Made* made(HWND hwnd)
{
    const auto it = table().find(hwnd);
    return it != table().end() ? it->second.get() : nullptr;
}

QWidget* widgetOf(HWND hwnd)
{
    const Made* m = made(hwnd);
    return m != nullptr ? m->widget() : nullptr;
}

void tag(QWidget* widget, HWND hwnd) { widget->setProperty(kHwndProperty, QVariant::fromValue<qulonglong>(hwnd)); }

HWND hwndOf(const QObject* object)
{
    const QVariant v = object->property(kHwndProperty);
    return v.isValid() ? static_cast<HWND>(v.toULongLong()) : 0;
}

void destroy(HWND hwnd)
{
    const auto it = table().find(hwnd);
    if (it == table().end())
        return;
    // Taken out first: what its widgets do as they go finds it gone.
    std::unique_ptr<Made> gone = std::move(it->second);
    table().erase(it);
}

}  // namespace pm::host
