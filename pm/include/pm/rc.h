// The platform's resource compiler, in C++ form.
//
// A program declares its menus, dialog templates and icons as constexpr
// tables, encodes them here at compile time into the platform's binary
// resource formats, and binds the encoded table to its own module, as the
// resource compiler binds a compiled script into an executable. The layer
// loads them from there by type and id: the frame's menu and icon
// (FCF_MENU, FCF_ICON), WinDlgBox's templates. The layer's loader reads the
// very formats written here.
//
//   constexpr rc::MenuItem kBar[] = {...};
//   constexpr auto kBarBytes = rc::encodeMenu<rc::menuSize(kBar)>(kBar);
//   constexpr auto kBoxBytes = rc::encodeDialog<rc::dialogSize(kBox)>(kBox);
//   constexpr auto kIconBytes = rc::encodeIcon(kIconRows);
//   constexpr rc::Resource kTable[] = {{RT_MENU, 1, kBarBytes}, ...};
//   const bool bound = (rc::bindModuleResources(kTable), true);
//
// The encoders run at compile time only. Each size function gives the length
// of the encoded form, which its encoder takes as a template argument, so
// that every resource is a constexpr std::array of exactly its own size and
// the program can pin that size with static_assert. A declaration that
// cannot be encoded, or that the loader would refuse, does not compile: an
// icon row of the wrong length or with another character than the three
// below, a control text that begins with 0xFF (the mark of an icon
// reference), a template beyond 64 KB, pull-downs nested too deep, a size
// argument that is not the size function's.
//
// Texts are stored as their bytes, in code page 437. Sources are UTF-8, so
// anything beyond ASCII has to be written as a \x escape of its code page
// 437 byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pm/os2def.h"
#include "pm/win.h"

namespace rc {

// ---------------------------------------------------------------------------
// The program's own module.

struct Resource {
    USHORT type;  // RT_POINTER, RT_MENU, RT_DIALOG, ...
    USHORT id;
    std::span<const std::uint8_t> bytes;
};

// Makes `table` the resources of the program's own module (module handle 0,
// the handle WinDlgBox and WinCreateStdWindow are given for it) and returns
// the table it replaces. The table and the bytes it points to must live as
// long as the program. Binding is meant for static initialisation, before
// main runs (and for tests, on one thread): it is not synchronised with
// lookups on other threads.
std::span<const Resource> bindModuleResources(std::span<const Resource> table);

// ---------------------------------------------------------------------------
// The stored forms. Words are 16-bit and double words 32-bit, little-endian.

// The code page of every template written here.
inline constexpr USHORT kCodepage = 437;

// The id of menu items that send no command and of static controls (-1).
inline constexpr USHORT kNoId = 0xFFFF;

// Menu template
//   template, 10 bytes of header: length in bytes of the whole template
//             (nested pull-downs included), version (0), code page, a word
//             that is 4 in every template, number of items; then the items.
//   item:     style (MIS_*), attributes (MIA_*), id; then, when the style has
//             MIS_TEXT, the NUL-terminated text; then, when it has
//             MIS_SUBMENU, the pull-down's complete template.
inline constexpr std::size_t kMenuHeaderSize = 10;
inline constexpr std::size_t kMenuItemSize = 6;
// The deepest nesting the loader accepts, the menu bar being level 1.
inline constexpr int kMaxMenuDepth = 8;

// Dialog template (offsets from the start of the template; 0 means none)
//   DLGTEMPLATE, 14 bytes
//     0  template length in bytes        8  template status
//     2  type (0)                        10 focus item index, 0xFFFF: none
//     4  code page                       12 presentation parameters offset
//     6  offset of the first item (14)
//   DLGTITEM, 30 bytes each, the frame first, then its controls in creation
//   order (also their tab and arrow-key order)
//     0  item status                     12 style (double word)
//     2  number of children              16 x, 18 y, 20 cx, 22 cy (signed)
//     4  class name length, 0: by index  24 id
//     6  class index (WC_*_INDEX)        26 presentation parameters offset
//     8  text length (without NUL)       28 control data offset
//     10 text offset
//   Behind the records: the texts, each followed by a NUL (an empty text is
//   a single NUL), and control data. A text that begins with 0xFF is a
//   reference to an icon resource: 0xFF and the 16-bit id, three bytes, no
//   NUL. The frame's control data is its 32-bit frame creation flags (FCF_*,
//   4 bytes); other classes' control data begins with its own 16-bit length.
//   The frame's child count is the number of controls; controls have none.
inline constexpr std::size_t kDialogHeaderSize = 14;
inline constexpr std::size_t kDialogItemSize = 30;

// Pointer (icon), 32 bytes of header and then the bits
//    0  type "IC" (bytes 'I', 'C')       14 info size (12): this double word
//    2  resource size (double word)         and the four words behind it
//    6  hotspot x                        18 bitmap width
//    8  hotspot y                        20 bitmap height, twice the icon's
//   10  offset of the bits (double        22 planes (1)
//       word, 32)                        24 bits per pixel (1)
//                                        26 colour table: two entries of
//                                           blue, green, red bytes
//   32  the bitmap, rows bottom first, each row padded to a multiple of 4
//       bytes, the leftmost pixel in the high bit of its byte. Its lower
//       half is the XOR mask, its upper half the AND mask.
//   Per pixel: AND 0 draws the colour the XOR bit selects from the colour
//   table; AND 1 leaves the screen as it is (XOR 0) or inverts it (XOR 1).
inline constexpr std::size_t kPointerHeaderSize = 32;
inline constexpr ULONG kPointerInfoSize = 12;
// The largest side the loader accepts.
inline constexpr int kMaxPointerSide = 1024;

// ---------------------------------------------------------------------------
// The writer.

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
        if (pos >= N) {
            encodingError("encoded form longer than its computed size");
            return;
        }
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
    // The text and its NUL.
    constexpr void text(const char* text)
    {
        for (std::size_t i = 0; text[i] != '\0'; ++i)
            byte(static_cast<unsigned char>(text[i]));
        byte(0);
    }
    constexpr std::array<std::uint8_t, N> finish() const
    {
        if (pos != N)
            encodingError("encoded form shorter than its computed size");
        return out;
    }
};

// Menu: the items of one template, the menu bar's or a pull-down's. The
// writer gives every template code page 437.
struct MenuItem {
    USHORT style;       // MIS_TEXT, MIS_SEPARATOR, MIS_SUBMENU
    USHORT attributes;  // MIA_DISABLED, MIA_CHECKED
    USHORT id;          // kNoId for items that send no command
    const char* text;   // with MIS_TEXT, '~' before the mnemonic
    std::span<const MenuItem> submenu{};  // with MIS_SUBMENU
};

constexpr std::size_t menuSize(std::span<const MenuItem> items)
{
    std::size_t n = kMenuHeaderSize;
    for (const MenuItem& item : items) {
        n += kMenuItemSize;
        if (item.style & MIS_TEXT)
            n += textLength(item.text) + 1;
        if (item.style & MIS_SUBMENU)
            n += menuSize(item.submenu);
    }
    return n;
}

template <std::size_t N>
constexpr void writeMenu(Writer<N>& w, std::span<const MenuItem> items, int depth = 1)
{
    const std::size_t length = menuSize(items);
    if (length > 0xFFFF)
        encodingError("menu template longer than 64 KB");
    if (depth > kMaxMenuDepth)
        encodingError("pull-downs nested deeper than the loader accepts");
    w.word(static_cast<std::uint32_t>(length));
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
            writeMenu(w, item.submenu, depth + 1);
    }
}

template <std::size_t N>
consteval std::array<std::uint8_t, N> encodeMenu(std::span<const MenuItem> items)
{
    Writer<N> w;
    writeMenu(w, items);
    return w.finish();
}

// Dialog: a frame without a title and its controls, each named by class
// index. The writer gives the template type 0, code page 437, status 1, no
// focus item and no presentation parameters, the frame id 0 and its frame
// creation flags as control data, and the controls no control data.
struct Control {
    USHORT classIndex;  // WC_BUTTON_INDEX, WC_STATIC_INDEX, ...
    ULONG style;
    const char* text;  // nullptr: the text is a reference to icon `iconId`
    SHORT x;           // relative to the frame's lower-left corner,
    SHORT y;           // in dialog units
    SHORT cx;
    SHORT cy;
    USHORT id;
    USHORT iconId = 0;
};

struct Dialog {
    ULONG style;
    ULONG frameFlags;  // FCF_*
    SHORT x;           // relative to the owner, in dialog units
    SHORT y;
    SHORT cx;
    SHORT cy;
    std::span<const Control> controls;
};

constexpr std::size_t controlTextSize(const Control& c)
{
    return c.text == nullptr ? 3 : textLength(c.text) + 1;
}

constexpr std::size_t dialogSize(const Dialog& d)
{
    // The records, the frame's empty title and its flags, the controls' texts.
    std::size_t n = kDialogHeaderSize + kDialogItemSize * (1 + d.controls.size()) + 1 + 4;
    for (const Control& c : d.controls)
        n += controlTextSize(c);
    return n;
}

template <std::size_t N>
constexpr void writeDialogItem(Writer<N>& w, USHORT children, USHORT classIndex, std::size_t textLength,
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
consteval std::array<std::uint8_t, N> encodeDialog(const Dialog& d)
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
    writeDialogItem(w, static_cast<USHORT>(d.controls.size()), WC_FRAME_INDEX, 0, titleOffset, d.style, d.x, d.y,
                    d.cx, d.cy, 0, dataOffset);
    std::size_t textOffset = dataOffset + 4;
    for (const Control& c : d.controls) {
        if (c.text != nullptr && static_cast<unsigned char>(c.text[0]) == 0xFF)
            encodingError("a control text that begins with 0xFF would read as an icon reference");
        const std::size_t length = c.text == nullptr ? 3 : textLength(c.text);
        writeDialogItem(w, 0, c.classIndex, length, textOffset, c.style, c.x, c.y, c.cx, c.cy, c.id, 0);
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

// Icon: a square monochrome pointer with its hotspot at (0, 0) and the
// colour table black, white. The picture is declared as `Side` text rows of
// `Side` pixels, top row first:
//   '#' black        AND 0, XOR 0
//   '.' white        AND 0, XOR 1
//   ' ' transparent  AND 1, XOR 0
// (AND 1 with XOR 1, the inverted screen, cannot be declared.)

template <int Side>
inline constexpr std::size_t iconSize =
    kPointerHeaderSize + static_cast<std::size_t>((Side + 31) / 32 * 4) * 2 * Side;

template <int Side>
consteval std::array<std::uint8_t, iconSize<Side>> encodeIcon(const char* const (&rows)[Side])
{
    constexpr std::size_t N = iconSize<Side>;
    constexpr std::size_t stride = (Side + 31) / 32 * 4;
    if (Side > kMaxPointerSide)
        encodingError("icon larger than the loader accepts");
    Writer<N> w;
    w.byte('I');
    w.byte('C');
    w.dword(N);
    w.word(0);
    w.word(0);
    w.dword(kPointerHeaderSize);
    w.dword(kPointerInfoSize);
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
