// Menu templates: the menu bar and its pull-downs as a tree of items. The
// stored form is described, and written, in pm/rc.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pm/os2def.h"

namespace pm::res {

struct MenuItem {
    USHORT style = 0;       // MIS_TEXT, MIS_SEPARATOR, MIS_SUBMENU, ...
    USHORT attributes = 0;  // MIA_DISABLED, MIA_CHECKED, ...
    USHORT id = 0;          // 0xFFFF (-1) for items that send no command
    std::string text;       // code page 437, '~' before the mnemonic; empty without MIS_TEXT
    std::vector<MenuItem> submenu;  // the pull-down of a MIS_SUBMENU item
};

struct MenuTemplate {
    USHORT codepage = 0;
    std::vector<MenuItem> items;
};

// Parses a menu template that fills `bytes` exactly. A malformed template
// (truncated, a length or count that does not match its items, a text
// without its NUL, nesting deeper than 8 levels) gives nothing and, when
// `error` is given, a description with the byte offset.
std::optional<MenuTemplate> parseMenu(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// findResource() and parseMenu() of RT_MENU `id`.
std::optional<MenuTemplate> loadMenu(HMODULE module, USHORT id, std::string* error = nullptr);

}  // namespace pm::res
