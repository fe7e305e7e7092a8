// Resources of a module, reached by type and id as the platform loads them.
//
// The program's resources are bound to module 0 (its own module) by the
// program itself: its resource object registers its table during static
// initialisation, the way the resource binder attaches them to an executable.
// The layer knows nothing else about them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pm/os2def.h"

namespace pm::res {

struct Resource {
    USHORT type;  // RT_POINTER, RT_MENU, RT_DIALOG, ...
    USHORT id;
    std::span<const std::uint8_t> bytes;
};

// Makes `table` the resources of module 0 and returns the table it replaces.
// The table and the bytes it points to must live as long as the program.
// Binding is meant for static initialisation (and for tests, on one thread):
// it is not synchronised with lookups on other threads.
std::span<const Resource> bindProgramResources(std::span<const Resource> table);

// The resources of `module` in their table order; empty for a module
// that has none.
std::span<const Resource> moduleResources(HMODULE module);

// The bytes of one resource. On failure returns nothing and, when `error`
// is given, says why ("no resource RT_MENU 7 in module 0").
std::optional<std::span<const std::uint8_t>> findResource(HMODULE module, USHORT type, USHORT id,
                                                          std::string* error = nullptr);

// "RT_MENU" and so on, or the number for a type without a name.
std::string resourceTypeName(USHORT type);

}  // namespace pm::res
