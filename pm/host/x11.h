// Host-internal: what Qt does not tell of an X display. Main thread.
#pragma once

#include <optional>

#include "port/port.h"

class QMouseEvent;
class QPoint;
class QWidget;

namespace pm::host::x11 {

// True when Qt runs on X11.
bool active();

// What the window manager puts around a frame, as it is and maximised.
struct FrameDecorations {
    Decorations normal;
    Decorations maximised;
};

// The decorations of top-level widget `frame`, which has its native window
// but is not shown, as the window manager answers before the window is
// mapped (_NET_REQUEST_FRAME_EXTENTS), in device pixels. None at all
// without a window manager. Nothing when the window manager cannot say, or
// does not answer within two seconds.
std::optional<FrameDecorations> askDecorations(QWidget* frame);

// Marks top-level widget `window`, just shown, as modal to the window it is
// transient for (_NET_WM_STATE_MODAL), so that the window manager keeps it
// in front of its owner. Nothing elsewhere than on X11. (Marked before it
// is shown, its native window would be made early, after which the
// frame's clicks on a screen scaled by 2 were read a device pixel off.)
void markModal(QWidget* window);

// From now on pointer events are also read as the X server sends them,
// in device pixels: Qt gives them in whole logical pixels, which on a
// scaled screen skip device pixels. Once per application.
void watchPointer();

// Where mouse event `event`, which `receiver` was given, happened in device
// pixels from the top-left corner of `widget`, a widget of the same window,
// as the X server reported it; nothing when that report was not seen.
std::optional<QPoint> devicePosition(const QMouseEvent* event, const QWidget* receiver, const QWidget* widget);

}  // namespace pm::host::x11
