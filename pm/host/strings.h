// Host-internal: the port's texts (UTF-8) as Qt shows them.
#pragma once

#include <QString>
#include <string_view>

namespace pm::host {

QString fromPort(std::string_view text);

// A menu or button text: the character after '~' is the mnemonic ('&' for
// Qt), and a literal '&' must not become one.
QString mnemonicText(std::string_view text);

}  // namespace pm::host
