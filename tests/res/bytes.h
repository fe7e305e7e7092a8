// Builds little-endian test templates byte by byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

// The appending calls return the object itself, so a template can be written as one chain. While
// building, size() is the offset of the next byte.
struct Bytes {
    std::vector<std::uint8_t> v;

    // Low byte first, higher bits dropped: 437 (0x1B5) becomes B5 01.
    Bytes& w(unsigned value)
    {
        v.push_back(static_cast<std::uint8_t>(value & 0xFF));
        v.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
        return *this;
    }
    // Low word first: 0x14000080 becomes 80 00 00 14.
    Bytes& d(std::uint32_t value)
    {
        w(value & 0xFFFF);
        return w(value >> 16);
    }
    Bytes& b(std::initializer_list<unsigned> bytes)
    {
        for (unsigned x : bytes)
            v.push_back(static_cast<std::uint8_t>(x));
        return *this;
    }
    // The text and its NUL.
    Bytes& s(std::string_view text)
    {
        v.insert(v.end(), text.begin(), text.end());
        v.push_back(0);
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        v.insert(v.end(), other.v.begin(), other.v.end());
        return *this;
    }
    std::size_t size() const { return v.size(); }
};

// Overwrites two bytes in place; at + 1 must lie inside v, since nothing is checked.
inline void putWord(std::vector<std::uint8_t>& v, std::size_t at, unsigned value)
{
    v[at] = static_cast<std::uint8_t>(value & 0xFF);
    v[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

inline unsigned getWord(std::span<const std::uint8_t> v, std::size_t at)
{
    return static_cast<unsigned>(v[at] | (v[at + 1] << 8));
}
