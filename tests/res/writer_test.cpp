// The resource compiler against the loader's parsers: whatever the writer
// can declare is read back as declared. The parsers are pinned to the
// stored forms by hand-built bytes in their own tests, so a round trip here
// pins the writer to the same forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <type_traits>

#include "pm/rc.h"
#include "pm/win.h"
#include "res/dialog.h"
#include "res/icon.h"
#include "res/menu.h"

namespace {

// ---------------------------------------------------------------------------
// Menus

// A bar with three pull-downs: one with every kind of item, one empty, and
// one that nests a further pull-down. Texts include a code page 437 byte
// (0x82, e) and an empty one; ids span the whole word.
constexpr rc::MenuItem kNested[] = {
    {MIS_TEXT, MIA_CHECKED, 0x7FFF, "Deep"},
};
constexpr rc::MenuItem kEdit[] = {
    {MIS_TEXT | MIS_SUBMENU, 0, rc::kNoId, "~More", kNested},
    {MIS_TEXT, 0, 0x8000, ""},
};
constexpr rc::MenuItem kFile[] = {
    {MIS_TEXT, 0, 10, "~Open..."},
    {MIS_TEXT, MIA_DISABLED | MIA_CHECKED, 11, "Caf\x82"},
    {MIS_SEPARATOR, MIA_DISABLED, rc::kNoId, nullptr},
    {MIS_TEXT, 0, 0, "E~xit"},
};
constexpr rc::MenuItem kBar[] = {
    {MIS_TEXT | MIS_SUBMENU, 0, rc::kNoId, "~File", kFile},
    {MIS_TEXT | MIS_SUBMENU, MIA_DISABLED, 1, "~Nothing", {}},
    {MIS_TEXT | MIS_SUBMENU, 0, rc::kNoId, "~Edit", kEdit},
};
constexpr auto kBarBytes = rc::encodeMenu<rc::menuSize(kBar)>(kBar);

void expectItems(std::span<const rc::MenuItem> declared, const std::vector<pm::res::MenuItem>& read)
{
    ASSERT_EQ(read.size(), declared.size());
    for (std::size_t i = 0; i < declared.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i + 1);
        const rc::MenuItem& d = declared[i];
        const pm::res::MenuItem& r = read[i];
        EXPECT_EQ(r.style, d.style);
        EXPECT_EQ(r.attributes, d.attributes);
        EXPECT_EQ(r.id, d.id);
        EXPECT_EQ(r.text, d.style & MIS_TEXT ? d.text : "");
        expectItems(d.submenu, r.submenu);
    }
}

TEST(ResourceCompiler, MenuReadsBackAsDeclared)
{
    static_assert(rc::menuSize({}) == rc::kMenuHeaderSize);
    std::string error;
    const auto menu = pm::res::parseMenu(kBarBytes, &error);
    ASSERT_TRUE(menu) << error;
    EXPECT_EQ(menu->codepage, 437);
    expectItems(kBar, menu->items);
}

// ---------------------------------------------------------------------------
// Dialogs

constexpr rc::Control kControls[] = {
    {WC_STATIC_INDEX, WS_VISIBLE | SS_TEXT, "Gr\x94\xE1\x65:", -3, -4, 48, 8, rc::kNoId},
    {WC_ENTRYFIELD_INDEX, WS_VISIBLE | WS_TABSTOP | ES_MARGIN, "", 72, 76, 48, 8, 31},
    {WC_STATIC_INDEX, WS_VISIBLE | SS_ICON, nullptr, 8, 56, 0, 0, rc::kNoId, 0xBEEF},
    {WC_BUTTON_INDEX, WS_VISIBLE | BS_PUSHBUTTON | BS_DEFAULT, "OK", 32767, -32768, 40, 16, DID_OK},
};
constexpr rc::Dialog kBox = {WS_SAVEBITS | FS_DLGBORDER, 0x80000105, -40, 30000, 200, 88, kControls};
constexpr auto kBoxBytes = rc::encodeDialog<rc::dialogSize(kBox)>(kBox);

// A frame alone.
constexpr rc::Dialog kEmpty = {FS_DLGBORDER, FCF_DLGBORDER, 0, 0, 10, 10, {}};
constexpr auto kEmptyBytes = rc::encodeDialog<rc::dialogSize(kEmpty)>(kEmpty);

void expectDialog(const rc::Dialog& declared, std::span<const std::uint8_t> bytes)
{
    std::string error;
    const auto d = pm::res::parseDialog(bytes, &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->type, 0);
    EXPECT_EQ(d->codepage, 437);
    EXPECT_EQ(d->status, 1);
    EXPECT_FALSE(d->focusItem);

    const pm::res::DialogItem& frame = d->frame;
    EXPECT_EQ(frame.classIndex, WC_FRAME_INDEX);
    EXPECT_EQ(frame.style, declared.style);
    EXPECT_EQ(frame.x, declared.x);
    EXPECT_EQ(frame.y, declared.y);
    EXPECT_EQ(frame.cx, declared.cx);
    EXPECT_EQ(frame.cy, declared.cy);
    EXPECT_EQ(frame.id, 0);
    EXPECT_EQ(frame.text, "");
    EXPECT_FALSE(frame.iconId);
    EXPECT_EQ(d->frameFlags, declared.frameFlags);
    EXPECT_EQ(frame.controlData.size(), 4u);

    ASSERT_EQ(d->controls.size(), declared.controls.size());
    for (std::size_t i = 0; i < declared.controls.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "control " << i + 1);
        const rc::Control& c = declared.controls[i];
        const pm::res::DialogItem& r = d->controls[i];
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.classIndex, c.classIndex);
        EXPECT_EQ(r.style, c.style);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.cx, c.cx);
        EXPECT_EQ(r.cy, c.cy);
        EXPECT_EQ(r.id, c.id);
        if (c.text == nullptr) {
            EXPECT_EQ(r.iconId, c.iconId);
            EXPECT_EQ(r.text, "");
        } else {
            EXPECT_FALSE(r.iconId);
            EXPECT_EQ(r.text, c.text);
        }
        EXPECT_TRUE(r.controlData.empty());
    }
}

TEST(ResourceCompiler, DialogsReadBackAsDeclared)
{
    static_assert(rc::dialogSize(kEmpty) == rc::kDialogHeaderSize + rc::kDialogItemSize + 1 + 4);
    {
        SCOPED_TRACE("dialog with controls");
        expectDialog(kBox, kBoxBytes);
    }
    {
        SCOPED_TRACE("frame alone");
        expectDialog(kEmpty, kEmptyBytes);
    }
}

// ---------------------------------------------------------------------------
// Icons

// A picture of all three kinds of pixel, different in every row and column,
// so that a row or bit order turned round shows.
template <int Side>
struct Picture {
    char pixels[Side][Side + 1];
    const char* rows[Side];
};

constexpr char pixelAt(int x, int y)
{
    return "#. "[(x + 2 * y + x * y / 3) % 3];
}

template <int Side>
constexpr Picture<Side> picture = [] {
    Picture<Side> p{};
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            p.pixels[y][x] = pixelAt(x, y);
    return p;
}();

// The row pointers of picture<Side>, which needs static storage first.
template <int Side>
constexpr auto rowsOf = [] {
    struct {
        const char* rows[Side];
    } r{};
    for (int y = 0; y < Side; ++y)
        r.rows[y] = picture<Side>.pixels[y];
    return r;
}();

template <int Side>
void expectIcon()
{
    SCOPED_TRACE(testing::Message() << "side " << Side);
    constexpr auto bytes = rc::encodeIcon(rowsOf<Side>.rows);
    static_assert(bytes.size() == rc::iconSize<Side>);
    std::string error;
    const auto icon = pm::res::parseIcon(bytes, &error);
    ASSERT_TRUE(icon) << error;
    EXPECT_EQ(icon->width, Side);
    EXPECT_EQ(icon->height, Side);
    EXPECT_EQ(icon->xHotspot, 0);
    EXPECT_EQ(icon->yHotspot, 0);
    EXPECT_EQ(icon->colors[0], 0x000000u);
    EXPECT_EQ(icon->colors[1], 0xFFFFFFu);
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side; ++x) {
            const char c = pixelAt(x, y);
            const std::size_t i = static_cast<std::size_t>(y * Side + x);
            ASSERT_EQ(icon->andMask[i], c == ' ') << x << "," << y;
            ASSERT_EQ(icon->xorMask[i], c == '.') << x << "," << y;
        }
    }
}

TEST(ResourceCompiler, IconsReadBackAsDeclared)
{
    // Rows are padded to double words: one pixel, a part of a byte, a row
    // just past a double word, and whole double words.
    static_assert(rc::iconSize<1> == 32 + 4 * 2);
    static_assert(rc::iconSize<33> == 32 + 8 * 66);
    static_assert(rc::iconSize<64> == 1056);
    expectIcon<1>();
    expectIcon<5>();
    expectIcon<33>();
    expectIcon<64>();
}

// ---------------------------------------------------------------------------
// Declarations the writer refuses at compile time. Each case is a consteval
// function; the concept holds when its call is a constant expression.

template <class F>
concept Encodes = requires { typename std::integral_constant<int, (F{}(), 0)>; };

constexpr const char* kGoodRows[] = {"# ", ".#"};
constexpr const char* kBadPixel[] = {"# ", ".x"};
constexpr const char* kShortRow[] = {"# ", "."};
constexpr const char* kLongRow[] = {"# ", ".#."};
static_assert(Encodes<decltype([]() consteval { return rc::encodeIcon(kGoodRows); })>);
static_assert(!Encodes<decltype([]() consteval { return rc::encodeIcon(kBadPixel); })>);
static_assert(!Encodes<decltype([]() consteval { return rc::encodeIcon(kShortRow); })>);
static_assert(!Encodes<decltype([]() consteval { return rc::encodeIcon(kLongRow); })>);

static_assert(Encodes<decltype([]() consteval { return rc::encodeMenu<rc::menuSize(kBar)>(kBar); })>);
static_assert(!Encodes<decltype([]() consteval { return rc::encodeMenu<rc::menuSize(kBar) - 1>(kBar); })>);
static_assert(!Encodes<decltype([]() consteval { return rc::encodeMenu<rc::menuSize(kBar) + 1>(kBar); })>);
static_assert(!Encodes<decltype([]() consteval { return rc::encodeDialog<rc::dialogSize(kBox) - 1>(kBox); })>);
static_assert(!Encodes<decltype([]() consteval { return rc::encodeDialog<rc::dialogSize(kBox) + 1>(kBox); })>);

// A control text that would read as an icon reference (0xFF is a code page
// 437 character, the no-break space).
constexpr rc::Control kSpaceFirst[] = {{WC_STATIC_INDEX, SS_TEXT, "\xFFId", 0, 0, 8, 8, rc::kNoId}};
constexpr rc::Dialog kSpaceFirstBox = {FS_DLGBORDER, FCF_DLGBORDER, 0, 0, 10, 10, kSpaceFirst};
static_assert(!Encodes<decltype([]() consteval {
    return rc::encodeDialog<rc::dialogSize(kSpaceFirstBox)>(kSpaceFirstBox);
})>);

// Pull-downs as deep as the loader accepts, and one level more.
template <int Depth>
struct Chain {
    static constexpr rc::MenuItem items[] = {{MIS_TEXT | MIS_SUBMENU, 0, rc::kNoId, "~Down", Chain<Depth - 1>::items}};
};
template <>
struct Chain<1> {
    static constexpr rc::MenuItem items[] = {{MIS_TEXT, 0, 1, "~Bottom"}};
};
static_assert(Encodes<decltype([]() consteval {
    return rc::encodeMenu<rc::menuSize(Chain<rc::kMaxMenuDepth>::items)>(Chain<rc::kMaxMenuDepth>::items);
})>);
static_assert(!Encodes<decltype([]() consteval {
    return rc::encodeMenu<rc::menuSize(Chain<rc::kMaxMenuDepth + 1>::items)>(Chain<rc::kMaxMenuDepth + 1>::items);
})>);

TEST(ResourceCompiler, TheDeepestMenuTheWriterAcceptsLoads)
{
    constexpr auto& items = Chain<rc::kMaxMenuDepth>::items;
    constexpr auto bytes = rc::encodeMenu<rc::menuSize(items)>(items);
    std::string error;
    const auto menu = pm::res::parseMenu(bytes, &error);
    ASSERT_TRUE(menu) << error;
    expectItems(items, menu->items);
}

}  // namespace
