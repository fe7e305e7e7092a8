// Layer-internal: the platform's texts are in code page 437; the host's are
// UTF-8. Every text that crosses the port is turned here, both ways.
#pragma once

#include <string>
#include <string_view>

namespace pm::win {

std::string utf8FromCp437(std::string_view text);

// False when `text` is not UTF-8 or holds a character the code page lacks
// (NUL among them); `out` then has '?' for each such character.
bool cp437FromUtf8(std::string_view text, std::string* out);

}  // namespace pm::win
