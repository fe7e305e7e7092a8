/*
 * Checks parseMenu on a menu bar with nested pull-downs, on damaged copies of it and on the depth
 * limit. A pull-down is a complete template placed right behind the item that opens it, so
 * menuTemplate() builds both the bar and the menus inside it. Since the templates nest, a wrong
 * length or count can clash with the enclosing template as well as with the items inside.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "bytes.h"
#include "pm/win.h"
#include "res/menu.h"

namespace {

using namespace pm::res;
using ::testing::HasSubstr;

// A template around `items`, which hold `count` items.
Bytes menuTemplate(unsigned count, const Bytes& items)
{
    Bytes t;
    // The length counts the ten header bytes too. It is at 0, the version at 2, the code page at 4
    // and the item count at 8.
    t.w(static_cast<unsigned>(10 + items.size())).w(0).w(437).w(4).w(count);
    return t.append(items);
}

// Menu bar: "~File" with a pull-down (Open, separator, Recent with its own
// pull-down, checked Exit), then "~Help" without one.
Bytes fixture()
{
    // Built from the inside out, because a template's length must be known before it can be placed
    // in its parent. This one takes 10 + 6 + 6 = 22 bytes.
    const Bytes recent = menuTemplate(1, Bytes().w(MIS_TEXT).w(0).w(300).s("a.txt"));
    Bytes file;
    // An item is three words, style, attributes and id, followed by its text when the style has
    // MIS_TEXT.
    file.w(MIS_TEXT).w(0).w(100).s("~Open");
    // Without MIS_TEXT no text follows, not even a NUL, so the separator is just 6 bytes.
    file.w(MIS_SEPARATOR).w(MIA_DISABLED).w(0xFFFF);
    // The nested template comes straight after the text's NUL; no offset points to it.
    file.w(MIS_TEXT | MIS_SUBMENU).w(0).w(0xFFFF).s("~Recent").append(recent);
    file.w(MIS_TEXT).w(MIA_CHECKED).w(101).s("E~xit");
    Bytes bar;
    bar.w(MIS_TEXT | MIS_SUBMENU).w(0).w(0xFFFF).s("~File").append(menuTemplate(4, file));
    bar.w(MIS_TEXT).w(0).w(200).s("~Help");
    // The pull-down is 76 bytes and the whole template 10 + 88 + 12 = 110.
    return menuTemplate(2, bar);
}

TEST(MenuParser, ReadsTheItemTree)
{
    const Bytes t = fixture();
    std::string error;
    const auto menu = parseMenu(t.v, &error);
    ASSERT_TRUE(menu) << error;
    EXPECT_EQ(menu->codepage, 437);
    ASSERT_EQ(menu->items.size(), 2u);

    const MenuItem& file = menu->items[0];
    EXPECT_EQ(file.text, "~File");
    EXPECT_EQ(file.style, MIS_TEXT | MIS_SUBMENU);
    EXPECT_EQ(file.id, 0xFFFF);
    ASSERT_EQ(file.submenu.size(), 4u);
    EXPECT_EQ(file.submenu[0].text, "~Open");
    EXPECT_EQ(file.submenu[0].id, 100);
    EXPECT_EQ(file.submenu[1].style, MIS_SEPARATOR);
    EXPECT_EQ(file.submenu[1].attributes, MIA_DISABLED);
    EXPECT_EQ(file.submenu[1].text, "");
    // The third level, reached through the bar and the File pull-down.
    ASSERT_EQ(file.submenu[2].submenu.size(), 1u);
    EXPECT_EQ(file.submenu[2].submenu[0].text, "a.txt");
    EXPECT_EQ(file.submenu[2].submenu[0].id, 300);
    EXPECT_EQ(file.submenu[3].text, "E~xit");
    EXPECT_EQ(file.submenu[3].attributes, MIA_CHECKED);

    EXPECT_EQ(menu->items[1].text, "~Help");
    EXPECT_EQ(menu->items[1].id, 200);
    EXPECT_TRUE(menu->items[1].submenu.empty());
}

TEST(MenuParser, RejectsMalformedTemplates)
{
    const Bytes good = fixture();
    // Offset 22: the bar's header, the three words of the first item, and "~File" with its NUL.
    const std::size_t fileMenu = 10 + 6 + 6;  // the pull-down's header, behind "~File"
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    auto patched = [&](std::size_t at, unsigned value) {
        auto v = good.v;
        putWord(v, at, value);
        return v;
    };
    auto lastNulReplaced = [&] {
        // The last byte of the template is the NUL of "~Help".
        auto v = good.v;
        v.back() = 'x';
        return v;
    };
    // Lengths and counts are moved by one in both directions, since each direction trips another
    // check. A pull-down one byte shorter loses the NUL of "E~xit"; one byte longer, its items end
    // before its length does. A third item in the bar finds no bytes left, while a count of 1
    // leaves "~Help" over.
    const Case cases[] = {
        {"empty", {}, "template header truncated"},
        {"short header", {10, 0, 0, 0, 0xB5, 1, 4, 0, 0}, "template header truncated"},
        {"length beyond the resource", patched(0, static_cast<unsigned>(good.size() + 1)), "out of range"},
        {"length short of the resource", patched(0, static_cast<unsigned>(good.size() - 1)), "text without its NUL"},
        {"length below the header", patched(0, 9), "out of range"},
        {"version", patched(2, 1), "unknown template version 1"},
        {"one item too many", patched(8, 3), "item 3 of 3 truncated"},
        {"one item too few", patched(8, 1), "does not match its items"},
        {"count that cannot fit", patched(8, 0xFFFF), "65535 items do not fit"},
        {"text without NUL", lastNulReplaced(), "item text without its NUL"},
        {"pull-down longer than its parent", patched(fileMenu, 0x7FFF), "out of range"},
        {"pull-down shorter than its items", patched(fileMenu, getWord(good.v, fileMenu) - 1), "without its NUL"},
        {"pull-down longer than its items", patched(fileMenu, getWord(good.v, fileMenu) + 1), "does not match"},
        {"pull-down with more items", patched(fileMenu + 8, 5), "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parseMenu(c.bytes, &error));
        EXPECT_THAT(error, HasSubstr(c.message));
        EXPECT_THAT(error, HasSubstr("offset"));
    }
}

TEST(MenuParser, NestingIsLimitedToEightLevels)
{
    // Starts with an empty menu as level 1 and wraps it levels - 1 times, so nested(8) makes seven
    // passes. The items have MIS_SUBMENU without MIS_TEXT, so the inner template follows the three
    // words directly.
    auto nested = [](int levels) {
        Bytes t = menuTemplate(0, Bytes());
        for (int i = 1; i < levels; ++i)
            t = menuTemplate(1, Bytes().w(MIS_SUBMENU).w(0).w(0xFFFF).append(t));
        return t;
    };
    // Tests both sides of the limit: eight levels are accepted and nine refused.
    EXPECT_TRUE(parseMenu(nested(8).v));
    std::string error;
    EXPECT_FALSE(parseMenu(nested(9).v, &error));
    EXPECT_THAT(error, HasSubstr("nested deeper than 8"));
}

}  // namespace
