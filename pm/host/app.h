// The application object: made by open(), named by the frame that names the
// program.
#pragma once

class QString;

namespace pm::host {

void nameApplication(const QString& name);

}  // namespace pm::host
