// Compile-time encoders from the readable declarations of the menu, the
// dialogs and the icon to the platform's binary resource formats.
//
// Usage: the size functions give the length of the encoded form, which the
// encoders take as a template argument, so that each resource is a
// constexpr std::array of exactly its own size.
//
// Texts are stored as their bytes, in code page 437. The sources are UTF-8,
// so anything beyond ASCII has to be written as a \x escape of its code
// page 437 byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pm/os2def.h"
#include "pm/win.h"

namespace rc {

// The id of items that send no command and of static controls.
inline constexpr USHORT kNoId = 0xFFFF;

// Reached only when a declaration cannot be encoded; not constexpr, so it
// turns the encoding of that declaration into a compile error.
inline void encodingError(const char*) {}

constexpr std::size_t textLength(const char* text)
{
    std::size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

template <std::size_t N>
struct Writer {
    std::array<std::uint8_t, N> out{};
    std::size_t pos = 0;

    constexpr void byte(std::uint32_t value)
    {
        if (pos >= N)
            encodingError("encoded form longer than its computed size");
        out[pos++] = static_cast<std::uint8_t>(value & 0xFF);
    }
    constexpr void word(std::uint32_t value)
    {
        byte(value);
        byte(value >> 8);
    }
    constexpr void dword(std::uint32_t value)
    {
        word(value);
        word(value >> 16);
    }
    constexpr void text(const char* text)
    {
        for (std::size_t i = 0; text[i] != '\0'; ++i)
            byte(static_cast<unsigned char>(text[i]));
        byte(0);
    }
    // Writes a word at an earlier position (offsets filled in later).
    constexpr void wordAt(std::size_t at, std::uint32_t value)
    {
        out[at] = static_cast<std::uint8_t>(value & 0xFF);
        out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    }
    constexpr std::array<std::uint8_t, N> finish() const
    {
        if (pos != N)
            encodingError("encoded form shorter than its computed size");
        return out;
    }
};

inline constexpr USHORT kCodepage = 437;

// ---------------------------------------------------------------------------
// Menu template (words 16-bit little-endian)
//   template: length in bytes of the whole template (nested ones included),
//             version 0, code page, the value 4, number of items; then the
//             items
//   item:     style, attributes, id; the NUL-terminated text when the style
//             has MIS_TEXT; the pull-down's complete template when it has
//             MIS_SUBMENU

struct MenuItem {
    USHORT style;
    USHORT attributes;
    USHORT id;
    const char* text;                    // with MIS_TEXT
    std::span<const MenuItem> submenu{}; // with MIS_SUBMENU
};

constexpr std::size_t menuSize(std::span<const MenuItem> items)
{
    std::size_t n = 10;
    for (const MenuItem& item : items) {
        n += 6;
        if (item.style & MIS_TEXT)
            n += textLength(item.text) + 1;
        if (item.style & MIS_SUBMENU)
            n += menuSize(item.submenu);
    }
    return n;
}

template <std::size_t N>
constexpr void writeMenu(Writer<N>& w, std::span<const MenuItem> items)
{
    w.word(static_cast<std::uint32_t>(menuSize(items)));
    w.word(0);
    w.word(kCodepage);
    w.word(4);
    w.word(static_cast<std::uint32_t>(items.size()));
    for (const MenuItem& item : items) {
        w.word(item.style);
        w.word(item.attributes);
        w.word(item.id);
        if (item.style & MIS_TEXT)
            w.text(item.text);
        if (item.style & MIS_SUBMENU)
            writeMenu(w, item.submenu);
    }
}

template <std::size_t N>
constexpr std::array<std::uint8_t, N> encodeMenu(std::span<const MenuItem> items)
{
    Writer<N> w;
    writeMenu(w, items);
    return w.finish();
}

// ---------------------------------------------------------------------------
// Dialog template (words 16-bit, double words 32-bit, little-endian; offsets
// from the start of the template; offset 0 means none)
//
//   DLGTEMPLATE, 14 bytes
//     0  template length               8  template status (1)
//     2  type (0)                      10 focus item, 0xFFFF: none
//     4  code page (437)               12 presentation parameters offset (0)
//     6  offset of the first item (14)
//
//   DLGTITEM, 30 bytes, in creation order: the frame, then its controls
//     0  item status (0)               12 style (double word)
//     2  number of children            16 x, 18 y, 20 cx, 22 cy
//     4  class name length (0: index)  24 id
//     6  class index                   26 presentation parameters offset (0)
//     8  text length (without NUL)     28 control data offset (0: none)
//     10 text offset
//
//   Behind the records, in item order: each text and its NUL, the frame's
//   title (a single NUL) being followed at once by the frame's control data,
//   its 32-bit frame creation flags. An icon reference in place of a text is
//   0xFF and the 16-bit resource id, three bytes and no NUL.

struct Control {
    USHORT classIndex;
    ULONG style;
    const char* text;  // nullptr: the text is a reference to icon `iconId`
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    USHORT id;
    USHORT iconId = 0;
};

struct Dialog {
    ULONG style;
    ULONG frameFlags;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    std::span<const Control> controls;
};

inline constexpr std::size_t kDialogHeaderSize = 14;
inline constexpr std::size_t kDialogItemSize = 30;

constexpr std::size_t controlTextSize(const Control& c)
{
    return c.text == nullptr ? 3 : textLength(c.text) + 1;
}

constexpr std::size_t dialogSize(const Dialog& d)
{
    std::size_t n = kDialogHeaderSize + kDialogItemSize * (1 + d.controls.size()) + 1 + 4;
    for (const Control& c : d.controls)
        n += controlTextSize(c);
    return n;
}

template <std::size_t N>
constexpr void writeItem(Writer<N>& w, USHORT children, USHORT classIndex, std::size_t textLength,
                         std::size_t textOffset, ULONG style, SHORT x, SHORT y, SHORT cx, SHORT cy, USHORT id,
                         std::size_t dataOffset)
{
    if (textOffset > 0xFFFF || dataOffset > 0xFFFF)
        encodingError("dialog template longer than 64 KB");
    w.word(0);
    w.word(children);
    w.word(0);
    w.word(classIndex);
    w.word(static_cast<std::uint32_t>(textLength));
    w.word(static_cast<std::uint32_t>(textOffset));
    w.dword(style);
    w.word(static_cast<USHORT>(x));
    w.word(static_cast<USHORT>(y));
    w.word(static_cast<USHORT>(cx));
    w.word(static_cast<USHORT>(cy));
    w.word(id);
    w.word(0);
    w.word(static_cast<std::uint32_t>(dataOffset));
}

template <std::size_t N>
constexpr std::array<std::uint8_t, N> encodeDialog(const Dialog& d)
{
    if (N > 0xFFFF)
        encodingError("dialog template longer than 64 KB");
    Writer<N> w;
    w.word(static_cast<std::uint32_t>(N));
    w.word(0);
    w.word(kCodepage);
    w.word(kDialogHeaderSize);
    w.word(1);
    w.word(0xFFFF);
    w.word(0);

    // The texts start behind the last record: first the frame's empty title
    // and its control data, then the controls' texts in order.
    const std::size_t titleOffset = kDialogHeaderSize + kDialogItemSize * (1 + d.controls.size());
    const std::size_t dataOffset = titleOffset + 1;
    writeItem(w, static_cast<USHORT>(d.controls.size()), WC_FRAME_INDEX, 0, titleOffset, d.style, d.x, d.y, d.cx,
              d.cy, 0, dataOffset);
    std::size_t textOffset = dataOffset + 4;
    for (const Control& c : d.controls) {
        const std::size_t length = c.text == nullptr ? 3 : textLength(c.text);
        writeItem(w, 0, c.classIndex, length, textOffset, c.style, c.x, c.y, c.cx, c.cy, c.id, 0);
        textOffset += controlTextSize(c);
    }

    w.byte(0);
    w.dword(d.frameFlags);
    for (const Control& c : d.controls) {
        if (c.text == nullptr) {
            w.byte(0xFF);
            w.word(c.iconId);
        } else {
            w.text(c.text);
        }
    }
    return w.finish();
}

// ---------------------------------------------------------------------------
// Pointer resource of type "IC" (little-endian), a monochrome icon:
//    0  type 'I', 'C'                  14 info size (12)
//    2  resource size (double word)    18 bitmap width
//    6  hotspot x (0)                  20 bitmap height (twice the icon's)
//    8  hotspot y (0)                  22 planes (1)
//   10  offset of the bits (32)        24 bits per pixel (1)
//                                      26 colour table: black, white (blue,
//                                         green, red bytes each)
//   32  the bitmap, rows bottom first, rows padded to 4 bytes, leftmost pixel
//       in the high bit: the XOR mask in the lower half, the AND mask in the
//       upper half.
//
// Mask convention, per pixel:  AND XOR
//                              0   0    black (colour 0)
//                              0   1    white (colour 1)
//                              1   0    transparent (screen unchanged)
//                              1   1    screen inverted (not used here)
//
// The picture is declared as text rows, top row first: '#' black, '.' white,
// ' ' transparent.

template <int Side>
inline constexpr std::size_t iconSize = 32 + static_cast<std::size_t>((Side + 31) / 32 * 4) * 2 * Side;

template <int Side>
constexpr std::array<std::uint8_t, iconSize<Side>> encodeIcon(const char* const (&rows)[Side])
{
    constexpr std::size_t N = iconSize<Side>;
    constexpr std::size_t stride = (Side + 31) / 32 * 4;
    Writer<N> w;
    w.byte('I');
    w.byte('C');
    w.dword(N);
    w.word(0);
    w.word(0);
    w.dword(32);
    w.dword(12);
    w.word(Side);
    w.word(2 * Side);
    w.word(1);
    w.word(1);
    for (int i = 0; i < 3; ++i)
        w.byte(0x00);
    for (int i = 0; i < 3; ++i)
        w.byte(0xFF);

    // Bitmap row r (bottom first) of each half shows picture row Side-1-r.
    for (int half = 0; half < 2; ++half) {
        const bool andMask = half == 1;
        for (int r = 0; r < Side; ++r) {
            const char* row = rows[Side - 1 - r];
            if (textLength(row) != static_cast<std::size_t>(Side))
                encodingError("icon row of the wrong length");
            for (std::size_t b = 0; b < stride; ++b) {
                std::uint32_t bits = 0;
                for (int k = 0; k < 8; ++k) {
                    const int x = static_cast<int>(b) * 8 + k;
                    bool on = false;
                    if (x < Side) {
                        const char c = row[x];
                        if (c != '#' && c != '.' && c != ' ')
                            encodingError("icon pixel other than '#', '.' or ' '");
                        on = andMask ? c == ' ' : c == '.';
                    }
                    bits = bits << 1 | (on ? 1u : 0u);
                }
                w.byte(bits);
            }
        }
    }
    return w.finish();
}

}  // namespace rc
