// The host's record of what it made for each window of the layer: widgets,
// surfaces, modal scopes, found by the window's handle.
#pragma once

#include <memory>

#include "port/port.h"

class QObject;
class QWidget;

namespace pm::host {

// One window's host side. Destroying it destroys its widgets.
class Made {
public:
    virtual ~Made() = default;
    // The widget that stands for the window on the screen, or null.
    virtual QWidget* widget() const = 0;
};

// Keeps `made` for `hwnd` until destroy(hwnd).
void keep(HWND hwnd, std::unique_ptr<Made> made);
Made* made(HWND hwnd);

template <typename T>
T* madeAs(HWND hwnd)
{
    return dynamic_cast<T*>(made(hwnd));
}

// The widget of `hwnd`, or null.
QWidget* widgetOf(HWND hwnd);

// Every widget of a window carries the window's handle in this property,
// so that the host's event handlers know which window an event is for.
inline constexpr char kHwndProperty[] = "pm.hwnd";
void tag(QWidget* widget, HWND hwnd);
HWND hwndOf(const QObject* object);

}  // namespace pm::host
