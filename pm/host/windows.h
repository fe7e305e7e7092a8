// The host's record of what it made for each window of the layer: widgets,
// surfaces, modal scopes, found by the window's handle.
#pragma once

#include <memory>

#include "port/port.h"

class QObject;
class QWidget;

namespace pm::host {

// What the host made for one window (a frame's, a client's, a dialog's, a
// control's). Destroying it destroys its widgets.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // The widget that stands for the window on the screen, or null.
    virtual QWidget* widget() const = 0;
};

// Keeps `host` for `hwnd` until destroy(hwnd).
void remember(HWND hwnd, std::unique_ptr<WindowHost> host);
// What the host made for `hwnd`, or null; of kind T, or null.
WindowHost* hostOf(HWND hwnd);
template <typename T>
T* hostOf(HWND hwnd)
{
    return dynamic_cast<T*>(hostOf(hwnd));
}

// The widget of `hwnd`, or null.
QWidget* widgetOf(HWND hwnd);

// Every widget of a window carries the window's handle in this property,
// so that the host's event handlers know which window an event is for.
inline constexpr char kHwndProperty[] = "pm.hwnd";
void tag(QWidget* widget, HWND hwnd);
HWND hwndOf(const QObject* object);

}  // namespace pm::host
