// The program's resources against their tables: ids, texts, order, styles,
// positions and sizes, and the byte layout of the stored forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "res/dialog.h"
#include "res/menu.h"
#include "res/resource.h"
#include "resources/ids.h"

namespace {

using namespace pm::res;

// A failed lookup is reported here and yields an empty span, because ASSERT_TRUE cannot be used in
// a function that returns a value. A caller that indexes the result therefore has to check its
// size first.
std::span<const std::uint8_t> bytesOf(USHORT type, USHORT id)
{
    std::string error;
    const auto bytes = findResource(0, type, id, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(std::span<const std::uint8_t>{});
}

// Reads a little-endian word: bytes 0xB5 0x01 give 0xB5 | 0x100 = 437. The shift binds tighter
// than the OR. There is no bounds check, so at + 1 must lie inside the span.
unsigned wordAt(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | b[at + 1] << 8; }

TEST(Resources, TableOfTypesIdsAndSizes)
{
    struct Row {
        USHORT type;
        USHORT id;
        std::size_t size;
    };
    // Rows are compared by index, so the order of the module's table is pinned too: ascending
    // type, then ascending id.
    const Row expected[] = {
        {1, 1, 1056}, {3, 1, 117}, {4, 30, 403}, {4, 40, 239}, {4, 50, 192}, {4, 60, 269},
    };
    const auto table = moduleResources(0);
    // Stops the test on a count mismatch, since the loop indexes expected by the table's length.
    ASSERT_EQ(table.size(), std::size(expected));
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].type, expected[i].type);
        EXPECT_EQ(table[i].id, expected[i].id);
        EXPECT_EQ(table[i].bytes.size(), expected[i].size);
        // The lookup by type and id must lead to a resource of the same size as the table entry.
        EXPECT_EQ(bytesOf(expected[i].type, expected[i].id).size(), expected[i].size);
    }
}

TEST(Resources, IdsShared)
{
    // Plain numbers on the right keep this independent of the header: the menu and dialog tables
    // below use the same values, such as 31 to 34 for the entry fields of dialog 30.
    const std::pair<USHORT, int> ids[] = {
        {ID_FRAME_RESOURCES, 1}, {IDM_COORDINATES, 10}, {IDM_COLORS, 11},   {IDM_ITERATIONS, 12},
        {IDM_ABOUT, 13},         {IDD_COORDINATES, 30}, {IDC_REALMIN, 31},  {IDC_REALMAX, 32},
        {IDC_IMAGMIN, 33},       {IDC_IMAGMAX, 34},     {IDD_COLORS, 40},   {IDC_COLORS2, 41},
        {IDC_COLORS16, 42},      {IDC_COLORS256, 43},   {IDD_ITERATIONS, 50}, {IDC_ITERATIONS, 51},
        {IDD_ABOUT, 60},
    };
    for (const auto& [id, value] : ids)
        EXPECT_EQ(id, value);
}

// One menu item with its nesting level in place of a submenu, so that a whole menu tree compares
// as a single list.
struct FlatItem {
    int depth;
    USHORT style;
    USHORT attributes;
    // Signed and wider than the stored word, so that 0xFFFF can be written as -1 in the tables.
    int id;
    std::string text;
    bool operator==(const FlatItem&) const = default;
};

// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of
// FlatItem. Numbers print in decimal: style 0x0011 shows as 17.
void PrintTo(const FlatItem& i, std::ostream* os)
{
    *os << "{" << i.depth << ", " << i.style << ", " << i.attributes << ", " << i.id << ", \"" << i.text << "\"}";
}

// Appends in depth-first order, each item directly before its own submenu. A pull-down's items
// thus follow their parent with a depth one higher; an empty submenu adds nothing.
void flatten(const std::vector<MenuItem>& items, int depth, std::vector<FlatItem>& out)
{
    for (const MenuItem& item : items) {
        // The cast turns the stored 0xFFFF into -1; an id of 0x8000 or above would also come out
        // negative.
        out.push_back({depth, item.style, item.attributes, static_cast<SHORT>(item.id), item.text});
        flatten(item.submenu, depth + 1, out);
    }
}

TEST(Resources, MenuBarWithTheOptionsPullDown)
{
    // depth, style (MIS_TEXT 1, MIS_SEPARATOR 4, MIS_SUBMENU 0x10),
    // attributes (MIA_DISABLED 0x4000), id, text
    const std::vector<FlatItem> expected = {
        {0, 0x0011, 0x0000, -1, "~Options"},
        {1, 0x0001, 0x0000, 10, "~Coordinates..."},
        {1, 0x0001, 0x0000, 11, "Co~lors..."},
        {1, 0x0001, 0x0000, 12, "~Iterations..."},
        {1, 0x0004, 0x4000, -1, ""},
        {1, 0x0001, 0x0000, 13, "~About..."},
    };
    std::string error;
    const auto menu = loadMenu(0, 1, &error);
    ASSERT_TRUE(menu) << error;
    EXPECT_EQ(menu->codepage, 437);
    std::vector<FlatItem> items;
    flatten(menu->items, 0, items);
    EXPECT_EQ(items, expected);
}

TEST(Resources, MenuTemplateHeaders)
{
    // The bar's header, and the pull-down's behind the "~Options" item
    // (10 + 6 + 9 bytes in): length, version, code page, 4, item count.
    const auto b = bytesOf(3, 1);
    ASSERT_EQ(b.size(), 117u);
    // The pull-down is nested inside the bar's template, so both lengths end at the same byte: 25
    // + 92 = 117. The 92 bytes are a 10-byte header, five 6-byte items and 52 bytes of text with
    // NULs; the separator has no text, not even a NUL.
    const unsigned bar[] = {117, 0, 437, 4, 1};
    const unsigned pullDown[] = {92, 0, 437, 4, 5};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(wordAt(b, 2 * i), bar[i]);
        EXPECT_EQ(wordAt(b, 25 + 2 * i), pullDown[i]);
    }
}

struct ExpectedControl {
    USHORT classIndex;
    ULONG style;
    const char* text;  // nullptr: the icon resource 1
    SHORT x, y, cx, cy;
    int id;
};

// The expected frame position, size and controls of one dialog. What all the dialogs share, such
// as the frame style and flags, is checked as constants in the test itself.
struct ExpectedDialog {
    USHORT id;
    SHORT x, y, cx, cy;
    std::vector<ExpectedControl> controls;
};

// Classes: WC_BUTTON 3, WC_STATIC 5, WC_ENTRYFIELD 6.
const ExpectedDialog kDialogs[] = {
    {30, 40, 40, 132, 94,
     {
         {5, 0x80010001, "Real Min:", 12, 76, 48, 8, -1},
         {6, 0x8002000C, "", 72, 76, 48, 8, 31},
         {5, 0x80010001, "Real Max:", 12, 62, 48, 8, -1},
         {6, 0x8002000C, "", 72, 62, 48, 8, 32},
         {5, 0x80010001, "Imag Min:", 12, 48, 48, 8, -1},
         {6, 0x8002000C, "", 72, 48, 48, 8, 33},
         {5, 0x80010001, "Imag Max:", 12, 34, 48, 8, -1},
         {6, 0x8002000C, "", 72, 34, 48, 8, 34},
         {3, 0x80030400, "OK", 12, 8, 48, 14, 1},
         {3, 0x80030000, "Cancel", 72, 8, 48, 14, 2},
     }},
    {40, 40, 40, 132, 80,
     {
         {3, 0x80010004, "2 Colors", 36, 62, 60, 12, 41},
         {3, 0x80000004, "16 Colors", 36, 48, 60, 12, 42},
         {3, 0x80000004, "256 Colors", 36, 34, 60, 12, 43},
         {3, 0x80030400, "OK", 12, 8, 48, 14, 1},
         {3, 0x80030000, "Cancel", 72, 8, 48, 14, 2},
     }},
    {50, 40, 40, 132, 52,
     {
         {5, 0x80010001, "Iterations:", 12, 34, 48, 8, -1},
         {6, 0x8002000C, "", 72, 34, 48, 8, 51},
         {3, 0x80030400, "OK", 12, 8, 48, 14, 1},
         {3, 0x80030000, "Cancel", 72, 8, 48, 14, 2},
     }},
    {60, 32, 32, 200, 88,
     {
         {5, 0x80010101, "ZORVINTE", 10, 64, 180, 8, -1},
         {5, 0x80000003, nullptr, 8, 56, 0, 0, -1},
         {5, 0x80010101, "The Mandelbrot Set", 10, 48, 180, 8, -1},
         {5, 0x80010101, "Copyright (C) 2026 Zorvinte authors", 10, 32, 180, 8, -1},
         {3, 0x80030400, "OK", 80, 8, 40, 16, 1},
     }},
};

TEST(Resources, DialogTemplatesMatchTheirTables)
{
    for (const ExpectedDialog& e : kDialogs) {
        SCOPED_TRACE(testing::Message() << "dialog " << e.id);
        std::string error;
        const auto d = loadDialog(0, e.id, &error);
        ASSERT_TRUE(d) << error;
        EXPECT_EQ(d->type, 0);
        EXPECT_EQ(d->codepage, 437);
        EXPECT_EQ(d->status, 1);
        // The parser's view of the stored focus word 0xFFFF, which the layout test checks in raw
        // form.
        EXPECT_FALSE(d->focusItem);

        EXPECT_EQ(d->frame.classIndex, 1);
        EXPECT_EQ(d->frame.style, 0x14000080u);
        EXPECT_EQ(d->frame.id, 0);
        EXPECT_EQ(d->frame.text, "");
        EXPECT_FALSE(d->frame.iconId);
        EXPECT_EQ(d->frameFlags, 0x00000100u);
        EXPECT_EQ(d->frame.controlData.size(), 4u);
        EXPECT_EQ(d->frame.x, e.x);
        EXPECT_EQ(d->frame.y, e.y);
        EXPECT_EQ(d->frame.cx, e.cx);
        EXPECT_EQ(d->frame.cy, e.cy);

        // Must hold before the loop, which indexes both lists with one counter.
        ASSERT_EQ(d->controls.size(), e.controls.size());
        for (std::size_t i = 0; i < e.controls.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "control " << i + 1);
            const ExpectedControl& x = e.controls[i];
            const DialogItem& c = d->controls[i];
            EXPECT_EQ(c.classIndex, x.classIndex);
            EXPECT_EQ(c.style, x.style);
            // A null text must not reach the string comparison, so the icon control takes the
            // other branch and is matched by its resource id.
            if (x.text != nullptr) {
                EXPECT_EQ(c.text, x.text);
                EXPECT_FALSE(c.iconId);
            } else {
                EXPECT_EQ(c.iconId, 1);
            }
            EXPECT_EQ(c.x, x.x);
            EXPECT_EQ(c.y, x.y);
            EXPECT_EQ(c.cx, x.cx);
            EXPECT_EQ(c.cy, x.cy);
            EXPECT_EQ(static_cast<SHORT>(c.id), x.id);
            EXPECT_TRUE(c.controlData.empty());
        }
    }
}

TEST(Resources, DialogTemplateLayout)
{
    for (const ExpectedDialog& e : kDialogs) {
        SCOPED_TRACE(testing::Message() << "dialog " << e.id);
        const auto b = bytesOf(4, e.id);
        // The seven header words take 14 bytes; this keeps their reads, and b.back() further down,
        // inside the buffer.
        ASSERT_GE(b.size(), 14u);
        // Header: length, type, code page, items at 14, status 1, no focus, no
        // presentation parameters.
        const unsigned header[] = {static_cast<unsigned>(b.size()), 0, 437, 14, 1, 0xFFFF, 0};
        for (std::size_t i = 0; i < 7; ++i)
            EXPECT_EQ(wordAt(b, 2 * i), header[i]) << "header word " << i;

        // The frame's child count; its title is a single NUL with the four
        // bytes of control data right behind it.
        EXPECT_EQ(wordAt(b, 14 + 2), e.controls.size());
        // Offsets in an item count from the start of the template, not from the item. Texts begin
        // right behind the 30-byte items: dialog 30 has a frame and 10 controls, so its title is
        // at 14 + 30 * 11 = 344.
        const std::size_t title = wordAt(b, 14 + 10);
        // The stored text length leaves out the NUL, so an empty title has length 0 and still
        // takes one byte.
        EXPECT_EQ(wordAt(b, 14 + 8), 0u);
        EXPECT_EQ(title, 14 + 30 * (1 + e.controls.size()));
        EXPECT_EQ(b[title], 0);
        EXPECT_EQ(wordAt(b, 14 + 28), title + 1);
        // Joins two words into the 32-bit frame flags, low word first. They are read at title + 1,
        // an odd offset in dialog 30 (345), so the data is not aligned.
        EXPECT_EQ(wordAt(b, title + 1) | wordAt(b, title + 3) << 16, 0x100u);

        // The last text's NUL ends the template.
        EXPECT_EQ(b.back(), 0);
    }

    // The About box's icon control: 0xFF and the id 1, no NUL.
    const auto about = bytesOf(4, 60);
    // The icon is the second control, so the frame and one control precede it: 14 + 60 = 74.
    const std::size_t icon = 14 + 2 * 30;
    EXPECT_EQ(wordAt(about, icon + 8), 3u);
    const std::size_t text = wordAt(about, icon + 10);
    EXPECT_EQ(about[text], 0xFF);
    EXPECT_EQ(wordAt(about, text + 1), 1u);
    // The text offset of the following control shows that nothing lies between them: the icon
    // reference starts at 208 and takes 3 bytes, so the next text starts at 211.
    const std::size_t next = wordAt(about, icon + 30 + 10);
    EXPECT_EQ(next, text + 3);
}

}  // namespace
