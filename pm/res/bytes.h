// Little-endian reads over a resource's bytes for the template parsers.
// Every read is checked by the caller with fits() first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pm/os2def.h"

namespace pm::res::detail {

inline bool fits(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t count)
{
    return offset <= bytes.size() && count <= bytes.size() - offset;
}

inline USHORT word(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<USHORT>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline ULONG dword(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<ULONG>(word(bytes, offset)) | (static_cast<ULONG>(word(bytes, offset + 2)) << 16);
}

}  // namespace pm::res::detail
