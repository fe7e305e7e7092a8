// Host-internal: what the application is started on, found out before Qt
// starts it, since Qt ends the process when it can open no platform.
#pragma once

#include <string>

namespace pm::host {

// The platform Qt is to open, in Qt's own order: the entries of
// QT_QPA_PLATFORM when it is set, else Wayland when the session is one
// (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland), then X11. Those
// before the first whose plugin is installed and whose display answers
// (X11 and Wayland; the others need none) are left out of QT_QPA_PLATFORM,
// so that Qt tries none that cannot open. False when none can be opened,
// with what is missing, in one line, in `whyNot`.
bool choosePlatform(std::string* whyNot);

// The name of the X display the platform opens, or "" for another platform.
const std::string& xDisplayName();

// Without a session bus, libdbus would start one (dbus-launch) when Qt's
// theme and menu bar look for it. A bus that is there (its address set, or
// a socket in the runtime folder) is used as any application uses it;
// without one, libdbus is told that there is none.
void useOnlyASessionBusThatIsThere();

}  // namespace pm::host
