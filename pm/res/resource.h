// Resources of a module, reached by type and id as the platform loads them.
//
// Module 0 is the program's own: the program binds its table to it with
// rc::bindModuleResources (pm/rc.h), during static initialisation. The
// layer knows nothing else about them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pm/os2def.h"
#include "pm/rc.h"

namespace pm::res {

using Resource = rc::Resource;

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
