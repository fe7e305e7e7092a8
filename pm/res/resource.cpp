/*
 * Keeps one table of resources, that of module 0, and searches it by type and id. The table is
 * bound by address and not copied, so it must stay alive while it is bound.
 */
#include "res/resource.h"

#include "pm/win.h"

namespace {

// Constant-initialised, so that a binding made during another object's
// static initialisation is never overwritten by ours.
constinit const rc::Resource* programTable = nullptr;
constinit std::size_t programCount = 0;

}  // namespace

// Returns the table bound before, so a caller can put it back later with a second call.
std::span<const rc::Resource> rc::bindModuleResources(std::span<const Resource> table)
{
    const std::span<const Resource> previous(programTable, programCount);
    programTable = table.data();
    programCount = table.size();
    return previous;
}

namespace pm::res {

std::span<const Resource> moduleResources(HMODULE module)
{
    if (module != 0)
        return {};
    return {programTable, programCount};
}

std::optional<std::span<const std::uint8_t>> findResource(HMODULE module, USHORT type, USHORT id, std::string* error)
{
    // A linear search in table order: of two entries with the same type and id, the first wins.
    for (const Resource& r : moduleResources(module)) {
        if (r.type == type && r.id == id)
            return r.bytes;
    }
    if (error != nullptr)
        *error = "no resource " + resourceTypeName(type) + " " + std::to_string(id) + " in module " +
                 std::to_string(module);
    return std::nullopt;
}

std::string resourceTypeName(USHORT type)
{
    switch (type) {
    case RT_POINTER:
        return "RT_POINTER";
    case RT_BITMAP:
        return "RT_BITMAP";
    case RT_MENU:
        return "RT_MENU";
    case RT_DIALOG:
        return "RT_DIALOG";
    default:
        return std::to_string(type);
    }
}

}  // namespace pm::res
