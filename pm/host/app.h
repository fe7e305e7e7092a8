// The application object: made by open(), named by the frame that names the
// program.
#pragma once

class QString;

namespace pm::host {

void nameApplication(const QString& name);

// The display has gone (port::displayLost): nothing of it is to be touched
// any more. Any thread.
bool displayGone();

}  // namespace pm::host
