// Host-internal: the port's texts (UTF-8) as Qt shows them.
#pragma once

#include <QString>
#include <optional>
#include <string_view>

namespace pm::host {

QString fromPort(std::string_view text);

// The byte that stands for `u` in code page 437; none for NUL and for what
// the code page cannot hold.
std::optional<char> cp437Byte(char16_t u);

// A menu or button text: the character after '~' is the mnemonic ('&' for
// Qt), and a literal '&' must not become one.
QString mnemonicText(std::string_view text);

}  // namespace pm::host
