// The application object: made by open(), named by the frame that names the
// program.
#pragma once

class QString;

namespace pm::host {

void nameApplication(const QString& name);

// A Wayland desktop: the compositor places top-level windows and tells no
// client where they are, and a normal window cannot grab the pointer.
bool onWayland();

// The display has gone (port::displayLost): nothing of it is to be touched
// any more. Any thread.
bool displayGone();

// Sends what the host has asked of the display so far, without waiting for
// the event loop (on X11; elsewhere the next turn of the loop sends it).
void flushDisplay();

}  // namespace pm::host
