/*
 * Turns text between code page 437 and UTF-8 from a single table of the upper 128 characters. On
 * the way out, a byte from 0x80 up indexes that table and the result is encoded as UTF-8. On the
 * way in, each decoded character from 0x80 up is looked up by binary search in a sorted copy of
 * the same table, so the two directions cannot disagree. Bytes below 0x80 pass through unchanged,
 * except that NUL is accepted only on the way out.
 */
#include "win/cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace pm::win {
namespace {

// The upper half of code page 437; the lower half is ASCII.
constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The upper half the other way: its characters in order, each with its byte.
struct Reverse {
    char16_t unicode;
    unsigned char byte;
};
// Built and sorted at compile time from kUpperHalf. The binary search in cp437FromUtf8 relies on
// this order: the first entry is U+00A0 with byte 0xFF, although it comes last in the table above.
constexpr std::array<Reverse, 128> kReverse = [] {
    std::array<Reverse, 128> r{};
    for (int i = 0; i < 128; ++i)
        r[std::size_t(i)] = Reverse{kUpperHalf[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(r.begin(), r.end(), [](const Reverse& a, const Reverse& b) { return a.unicode < b.unicode; });
    return r;
}();

// Three bytes are enough because the table's entries are 16 bits wide. U+00E9 becomes C3 A9 and
// U+2502 becomes E2 94 82.
void appendUtf8(std::string* out, char32_t c)
{
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The character at `text[*i]`, and *i past it; U+FFFD for a malformed one
// (skipping one byte).
char32_t nextUtf8(std::string_view text, std::size_t* i)
{
    const auto lead = static_cast<unsigned char>(text[*i]);
    const int length = lead < 0x80             ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
    // The length is checked here, before the loop below reads the following bytes. A stray
    // continuation byte also ends up here, with length 0.
    if (length == 0 || *i + std::size_t(length) > text.size()) {
        ++*i;
        return 0xFFFD;
    }
    // The shift leaves just the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[*i + std::size_t(k)]);
        // Skipping only the lead byte lets the byte that broke the sequence be read afresh: C3 41
        // gives U+FFFD and then 'A'.
        if ((b & 0xC0) != 0x80) {
            ++*i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    *i += std::size_t(length);
    return c;
}

}  // namespace

std::string utf8FromCp437(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        appendUtf8(&out, byte < 0x80 ? char32_t(byte) : char32_t(kUpperHalf[byte - 0x80]));
    }
    return out;
}

bool cp437FromUtf8(std::string_view text, std::string* out)
{
    out->clear();
    bool whole = true;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextUtf8(text, &i);
        if (c != 0 && c < 0x80) {
            out->push_back(static_cast<char>(c));
            continue;
        }
        const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), c,
                                         [](const Reverse& r, char32_t u) { return char32_t(r.unicode) < u; });
        // U+FFFD is not in the table, so malformed input takes the '?' branch as well.
        if (it != kReverse.end() && char32_t(it->unicode) == c) {
            out->push_back(static_cast<char>(it->byte));
        } else {
            out->push_back('?');
            whole = false;
        }
    }
    return whole;
}

}  // namespace pm::win
