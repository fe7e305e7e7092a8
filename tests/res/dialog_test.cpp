/*
 * Checks parseDialog against one hand-built template and many damaged copies of it. The constants
 * give the offset of each piece of the template, fixture() writes the bytes in that order, and the
 * tests patch single fields at those offsets. A constant and the bytes must therefore change
 * together. Damaged copies must fail with a message that names the defect and an offset.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "bytes.h"
#include "pm/win.h"
#include "res/dialog.h"

namespace {

using namespace pm::res;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Item {
    unsigned status, children, classIndex, textLength, textOffset;
    std::uint32_t style;
    int x, y, cx, cy;
    unsigned id, presParams, controlData;
};

// Writes one 30-byte record. From its start, children is at 2, the zero word at 4, the class at 6,
// text length and offset at 8 and 10, the style at 12, the position and size from 16, the id at
// 24, presentation parameters at 26 and control data at 28. The patches below rely on these
// numbers.
void putItem(Bytes& t, const Item& i)
{
    t.w(i.status).w(i.children).w(0).w(i.classIndex).w(i.textLength).w(i.textOffset).d(i.style);
    // Coordinates are signed 16-bit values: -5 is stored as 0xFFFB and must be read back with its
    // sign.
    t.w(static_cast<unsigned>(i.x) & 0xFFFF).w(static_cast<unsigned>(i.y) & 0xFFFF);
    t.w(static_cast<unsigned>(i.cx) & 0xFFFF).w(static_cast<unsigned>(i.cy) & 0xFFFF);
    t.w(i.id).w(i.presParams).w(i.controlData);
}

// Offsets of the fixture's fields.
constexpr std::size_t kFrame = 14;
constexpr std::size_t kItem = 30;
// One frame record and three controls: 14 + 4 * 30 = 134, where the variable data starts.
constexpr std::size_t kData = kFrame + 4 * kItem;  // 134
constexpr std::size_t kTitle = kData;              // "Hi"
constexpr std::size_t kFrameData = kTitle + 3;     // 4 bytes
constexpr std::size_t kLabelText = kFrameData + 4; // "Name:"
constexpr std::size_t kIconRef = kLabelText + 6;   // FF 07 00
constexpr std::size_t kButtonText = kIconRef + 3;  // "Go"
constexpr std::size_t kButtonData = kButtonText + 3;
// 134 + 3 + 4 + 6 + 3 + 3 + 6 = 159 bytes.
constexpr std::size_t kSize = kButtonData + 6;

// A frame titled "Hi" (position negative, relative to its owner) with a
// label, an icon and a button that has control data of its own; the focus
// goes to item 2.
Bytes fixture()
{
    Bytes t;
    // Seven header words: length at 0, type at 2, code page at 4, first item at 6, status at 8,
    // focus item at 10, presentation parameters at 12.
    t.w(kSize).w(0).w(437).w(kFrame).w(1).w(2).w(0);
    // The 3 is the number of controls that follow. Text lengths leave out the NUL, so "Hi" counts
    // 2.
    putItem(t, {0, 3, WC_FRAME_INDEX, 2, kTitle, 0x14000080, -5, 40, 132, 94, 0, 0, kFrameData});
    putItem(t, {0, 0, WC_STATIC_INDEX, 5, kLabelText, 0x80010001, 12, 76, 48, 8, 0xFFFF, 0, 0});
    // The text of this item is a reference of three bytes, FF and then the id 7 as a word, in
    // place of characters.
    putItem(t, {0, 0, WC_STATIC_INDEX, 3, kIconRef, 0x80000003, 8, 56, 0, 0, 0xFFFF, 0, 0});
    putItem(t, {7, 0, WC_BUTTON_INDEX, 2, kButtonText, 0x80030400, 12, 8, 48, 14, 1, 0, kButtonData});
    // The button's control data starts with a length word that counts itself: 2 + 4 = 6.
    t.s("Hi").d(0x00000105).s("Name:").b({0xFF, 7, 0}).s("Go").b({6, 0, 0xAA, 0xBB, 0xCC, 0xDD});
    return t;
}

TEST(DialogParser, ReadsTheFrameAndItsControls)
{
    const Bytes t = fixture();
    // If the bytes and the offset constants disagreed, the patches in the other tests would hit
    // the wrong fields.
    ASSERT_EQ(t.size(), kSize);
    std::string error;
    const auto d = parseDialog(t.v, &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->type, 0);
    EXPECT_EQ(d->codepage, 437);
    EXPECT_EQ(d->status, 1);
    EXPECT_EQ(d->focusItem, 2);

    EXPECT_EQ(d->frame.classIndex, WC_FRAME_INDEX);
    EXPECT_EQ(d->frame.style, 0x14000080u);
    EXPECT_EQ(d->frame.x, -5);
    EXPECT_EQ(d->frame.cy, 94);
    EXPECT_EQ(d->frame.text, "Hi");
    // The frame's control data is read as one 32-bit value, without a length word in front.
    EXPECT_EQ(d->frameFlags, 0x105u);

    ASSERT_EQ(d->controls.size(), 3u);
    const DialogItem& label = d->controls[0];
    EXPECT_EQ(label.text, "Name:");
    EXPECT_EQ(label.id, 0xFFFF);
    EXPECT_EQ(label.style, 0x80010001u);
    EXPECT_FALSE(label.iconId);
    EXPECT_TRUE(label.controlData.empty());

    const DialogItem& icon = d->controls[1];
    EXPECT_EQ(icon.iconId, 7);
    EXPECT_EQ(icon.text, "");
    EXPECT_EQ(icon.cx, 0);

    const DialogItem& button = d->controls[2];
    EXPECT_EQ(button.status, 7);
    EXPECT_EQ(button.classIndex, WC_BUTTON_INDEX);
    EXPECT_EQ(button.text, "Go");
    EXPECT_EQ(button.id, 1);
    // The length word stays part of the data handed out.
    EXPECT_THAT(button.controlData, ElementsAre(6, 0, 0xAA, 0xBB, 0xCC, 0xDD));
}

TEST(DialogParser, NoFocusItemAndNoFrameData)
{
    Bytes t = fixture();
    // 0xFFFF in the focus word stands for no focus item; the parser leaves the field empty.
    putWord(t.v, 10, 0xFFFF);
    // A control data offset of 0 means none, so the flags come out as 0 although the four bytes
    // are still in the template.
    putWord(t.v, kFrame + 28, 0);
    const auto d = parseDialog(t.v);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->focusItem);
    EXPECT_EQ(d->frameFlags, 0u);
    EXPECT_TRUE(d->frame.controlData.empty());
}

TEST(DialogParser, RejectsMalformedTemplates)
{
    const Bytes good = fixture();
    // The records start at 44, 74 and 104.
    const std::size_t label = kFrame + kItem, icon = label + kItem, button = icon + kItem;
    auto patched = [&](std::size_t at, unsigned value) {
        auto v = good.v;
        putWord(v, at, value);
        return v;
    };
    auto withByte = [&](std::size_t at, std::uint8_t value) {
        auto v = good.v;
        v[at] = value;
        return v;
    };
    // The length word is rewritten to match the cut. Otherwise the length check would reject the
    // template before the check that the case is aimed at.
    auto truncated = [&](std::size_t n) {
        auto v = good.v;
        v.resize(n);
        putWord(v, 0, static_cast<unsigned>(n));
        return v;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // Each case breaks one rule of the good template. Four controls would need 14 + 5 * 30 = 164
    // of the 159 bytes. Focus item 4 is one too many because the frame is item 0 and the controls
    // are 1 to 3. A text length of 7 for "Name:" stays inside the data but passes the NUL at index
    // 5. A control data length of 7 ends at 153 + 7 = 160, one byte past the end.
    const Case cases[] = {
        {"shorter than the header", {14, 0, 0, 0, 0xB5, 1, 14, 0, 1, 0, 0xFF, 0xFF, 0}, "header truncated"},
        {"length beyond the resource", patched(0, kSize + 1), "template length"},
        {"length short of the resource", patched(0, kSize - 1), "template length"},
        {"type", patched(2, 1), "unknown template type 1"},
        {"template presentation parameters", patched(12, 20), "presentation parameters"},
        {"first item inside the header", patched(6, 13), "first item at 13"},
        {"first item past the end", patched(6, kSize - 10), "out of range"},
        {"more controls than fit", patched(kFrame + 2, 4), "4 controls do not fit"},
        {"child count that cannot fit", patched(kFrame + 2, 0xFFFF), "65535 controls do not fit"},
        {"focus item out of range", patched(10, 4), "focus item 4 of 4"},
        {"class named by text", patched(label + 4, 4), "named by text"},
        {"first item not a frame", patched(kFrame + 6, WC_STATIC_INDEX), "not a frame"},
        {"nested controls", patched(label + 2, 1), "nesting is not supported"},
        {"item presentation parameters", patched(button + 26, kButtonData), "presentation parameters"},
        {"text inside the records", patched(label + 10, kFrame + 2), "outside the data"},
        {"text offset past the end", patched(label + 10, 0xFFFF), "outside the data"},
        {"text length past the end", patched(label + 8, 0xFFF0), "outside the data"},
        {"text length past its NUL", patched(label + 8, 7), "runs past its NUL"},
        {"text without its NUL", withByte(kLabelText + 5, '!'), "text without its NUL"},
        {"icon reference too short", patched(icon + 8, 2), "icon reference of 2 bytes"},
        {"frame data past the end", patched(kFrame + 28, kSize - 2), "out of range"},
        {"control data offset past the end", patched(button + 28, kSize), "out of range"},
        {"control data length too small", withByte(kButtonData, 1), "control data length 1"},
        {"control data length past the end", withByte(kButtonData, 7), "out of range"},
        {"cut inside the records", truncated(kData - 1), "do not fit"},
        {"cut inside a text", truncated(kLabelText + 2), "outside the data"},
        {"cut inside control data", truncated(kSize - 1), "out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parseDialog(c.bytes, &error));
        EXPECT_THAT(error, HasSubstr(c.message));
        EXPECT_THAT(error, HasSubstr("dialog template, offset "));
    }
}

}  // namespace
