// The program's four dialogs, built from its own templates and driven as a
// user would: keys, typing and clicks posted before the modal loop starts.
#include <cmath>
#include <cstring>

#include "dialogs/bounds.h"
#include "dialogs/dialogs.h"
#include "pm/headless.h"
#include "render/params.h"
#include "resources/ids.h"
#include "tests/support/dialog_fixture.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::kStillOpen;
using dlgtest::messageBoxes;
namespace script = support::script;

// Whether the host shows control `id` of dialog `dlg` enabled.
bool enabled(HWND dlg, USHORT id)
{
    for (const pm::headless::Control& c : pm::headless::dialog(dlg).controls)
        if (c.id == id)
            return c.enabled;
    // An id the dialog does not contain gives the same answer as a disabled control, so an
    // expected false does not prove that the control exists.
    return false;
}

// ---------------------------------------------------------------------------
// Coordinates

class Coordinates : public DialogTest {
protected:
    // Hides the base run() and hands the dialog the address of the member, so a test sets view
    // before the call and reads the result from it afterwards. Script steps have to be queued
    // first, because the call returns only when the dialog is done.
    USHORT run() { return DialogTest::run(CoordinatesDlgProc, IDD_COORDINATES, &view); }
    ViewRect view = kInitialView;
};

TEST_F(Coordinates, ShowsTheStartViewWithTheFirstFieldFocused)
{
    std::vector<std::string> shown;
    HWND focus = 0;
    HWND first = 0;
    // The lambda is only queued here and runs inside run(), while the dialog is up. What it sees
    // is copied into locals that outlive the call, and the expectations follow once the dialog has
    // closed.
    script::call([&](HWND dlg) {
        for (USHORT id : {IDC_REALMIN, IDC_REALMAX, IDC_IMAGMIN, IDC_IMAGMAX})
            shown.push_back(itemText(dlg, id));
        focus = focusOf(dlg);
        first = WinWindowFromID(dlg, IDC_REALMIN);
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), FALSE);
    // Texts are padded on the left to ten characters, so 1.75 gets a blank where -2.25 has its
    // minus sign.
    EXPECT_EQ(shown, (std::vector<std::string>{"-2.2500000", " 1.7500000", "-1.5000000", " 1.5000000"}));
    // Without this check, two null handles would compare equal below and the focus test would pass
    // for nothing.
    EXPECT_NE(first, 0u);
    EXPECT_EQ(focus, first);
}

TEST_F(Coordinates, LongValuesShowWhole)
{
    // One value for each stress on the format: 123.456 needs eleven characters and so gets no
    // padding, 4e-8 rounds to zero at seven decimals, and 1e31 needs more than thirty digits
    // before the point.
    view = ViewRect{123.456, -10.0, 4e-8, 1e31};
    std::vector<std::string> shown;
    script::call([&](HWND dlg) {
        for (USHORT id : {IDC_REALMIN, IDC_REALMAX, IDC_IMAGMIN, IDC_IMAGMAX})
            shown.push_back(itemText(dlg, id));
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), FALSE);
    // Has to stop the test on failure, since the lines below index the vector without a check.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "123.4560000");
    EXPECT_EQ(shown[1], "-10.0000000");
    EXPECT_EQ(shown[2], " 0.0000000");
    // Compared as a number because 1e31 has no exact double, so its printed digits need not be a
    // one and zeros. A text cut short would still read back as a smaller value and fail.
    EXPECT_EQ(std::strtod(shown[3].c_str(), nullptr), 1e31);
}

// Stricter than ==, which takes -0.0 and 0.0 for equal; one of the cases below has a bound of
// -0.0.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Numbers the bounds in the Tab order of their fields, so that i serves as both field number and
// bound number. It must be 0 to 3; nothing checks it.
double BoundOf(const ViewRect& v, int i)
{
    const double bounds[4] = {v.realMin, v.realMax, v.imagMin, v.imagMax};
    return bounds[i];
}

// A view 2e-8 wide and high, far finer than the seven decimals shown.
constexpr ViewRect kDeep = {-0.743643887037158, -0.743643867037158, 0.131825904205311, 0.131825924205311};

TEST_F(Coordinates, OkWithoutAnEditKeepsEveryBoundBitForBit)
{
    // Apart from the start view, each case has bounds that seven decimals cannot hold. Both real
    // bounds of kDeep show as -0.7436439, so a dialog that read its texts back on OK would shrink
    // the view to zero width. The fourth case also has its real minimum above its maximum, which
    // must come back unswapped.
    const ViewRect cases[] = {
        kDeep,
        {-0.123456789, 0.5, 4e-8, 33.000000049},
        {-0.0, 5e-324, -4e-8, 1e31},
        {1e300, -1e300, -1e-300, 123456789.123456789},
        kInitialView,
    };
    for (const ViewRect& c : cases) {
        for (bool enter : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.realMin << ' ' << c.realMax << ' ' << c.imagMin << ' ' << c.imagMax
                                            << (enter ? " Enter" : " OK"));
            // Set anew on each pass, since run() works on this same object and the Enter pass must
            // not start from what the OK pass left.
            view = c;
            if (enter)
                script::key(VK_NEWLINE);
            else
                script::click(DID_OK);
            EXPECT_EQ(run(), TRUE);
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(SameBits(BoundOf(view, i), BoundOf(c, i))) << "bound " << i;
        }
    }
}

TEST_F(Coordinates, AnEditedFieldChangesOnlyItsOwnBound)
{
    struct Case {
        int field;         // 0 to 3, reached with Tab from the first
        std::string text;  // typed over the field's text
        double expected;
    };
    char shown[40];
    // Produces the text the last field opens with, so the final two cases differ by one trailing
    // blank: with it the field counts as edited and gives 0.1318259, without it the full
    // 0.131825924205311 stays.
    FormatBound(kDeep.imagMax, shown, sizeof shown);
    const Case cases[] = {
        {0, "0.25", 0.25},
        {1, "-1e-3", -0.001},
        {2, "abc", 0.0},
        // The shown text typed anew reads back as the seven decimals.
        {3, std::string(shown) + " ", 0.1318259},
        // The very text it was given: the field is as it was.
        {3, shown, kDeep.imagMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " \"" << c.text << '"');
        view = kDeep;
        // Focus starts in field 0, so pressing Tab c.field times reaches the field to edit.
        for (int i = 0; i < c.field; ++i)
            script::key(VK_TAB);
        retype(c.text);
        script::key(VK_NEWLINE);
        EXPECT_EQ(run(), TRUE);
        for (int i = 0; i < 4; ++i) {
            // The other three bounds are held to their exact bits, so reading back all fields when
            // one was edited would fail here.
            const double expected = i == c.field ? c.expected : BoundOf(kDeep, i);
            EXPECT_TRUE(SameBits(BoundOf(view, i), expected)) << "bound " << i << ": " << BoundOf(view, i);
        }
    }
}

TEST_F(Coordinates, EnterActsAsOkAndStoresTypedTexts)
{
    retype("1e-3");
    script::key(VK_TAB);
    retype("abc");
    script::key(VK_TAB);
    retype("");
    script::key(VK_TAB);
    retype("  -7.25xyz");
    script::key(VK_NEWLINE);
    EXPECT_EQ(run(), TRUE);
    EXPECT_EQ(view.realMin, 0.001);
    // Text that holds no number, like "abc" or an empty field, is stored as zero and not refused.
    // The real range then runs from 0.001 down to 0, and OK still returns TRUE.
    EXPECT_EQ(view.realMax, 0.0);
    EXPECT_EQ(view.imagMin, 0.0);
    // Leading blanks are skipped and reading stops at the first character that cannot belong to
    // the number, so "  -7.25xyz" gives -7.25.
    EXPECT_EQ(view.imagMax, -7.25);
}

TEST_F(Coordinates, TypingReplacesTheTextOfAFieldReachedByTheKeyboard)
{
    // Uses plain type() and not retype(), so the test rests on the field's old text being selected
    // when the keyboard brings the focus there. Otherwise "0.5" would be mixed into "-2.2500000".
    script::type("0.5");
    script::key(VK_TAB);
    script::type("2");
    script::key(VK_NEWLINE);
    EXPECT_EQ(run(), TRUE);
    EXPECT_EQ(view.realMin, 0.5);
    EXPECT_EQ(view.realMax, 2.0);
    EXPECT_EQ(view.imagMin, -1.5);
    EXPECT_EQ(view.imagMax, 1.5);
}

TEST_F(Coordinates, CancelAndEscapeAfterEditsLeaveTheBounds)
{
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        view = kInitialView;
        retype("5");
        if (escape)
            script::key(VK_ESC);
        else
            script::click(DID_CANCEL);
        EXPECT_EQ(run(), FALSE);
        EXPECT_EQ(view.realMin, kInitialView.realMin);
        EXPECT_EQ(view.realMax, kInitialView.realMax);
    }
}

// ---------------------------------------------------------------------------
// Colours

struct ColorCase {
    ColorChoice choice;
    bool enabled16;
    bool enabled256;
    // The button expected to be both the only one checked and the one with the focus.
    USHORT checkedId;
};

// Serves the TEST_P below and the plain TEST_F tests alike. Only the former may call GetParam(),
// which aborts in a test without a parameter.
class Colors : public DialogTest, public ::testing::WithParamInterface<ColorCase> {
protected:
    USHORT run() { return DialogTest::run(ColorsDlgProc, IDD_COLORS, &choice); }
    // In order: whether 16 colours are allowed, whether 256 are, and the count in use.
    ColorChoice choice{1, 1, 256};
};

TEST_P(Colors, DisablesWhatTheDisplayLacksAndChecksAndFocusesTheModeInUse)
{
    const ColorCase c = GetParam();
    choice = c.choice;
    bool on2 = false, on16 = false, on256 = false;
    std::vector<USHORT> checkedIds;
    HWND focus = 0, expectedFocus = 0;
    script::call([&](HWND dlg) {
        on2 = enabled(dlg, IDC_COLORS2);
        on16 = enabled(dlg, IDC_COLORS16);
        on256 = enabled(dlg, IDC_COLORS256);
        // Gathers every checked button instead of asking for the expected one, so a second checked
        // button would also fail the comparison.
        for (USHORT id : {IDC_COLORS2, IDC_COLORS16, IDC_COLORS256})
            if (checked(dlg, id))
                checkedIds.push_back(id);
        focus = focusOf(dlg);
        expectedFocus = WinWindowFromID(dlg, c.checkedId);
    });
    script::key(VK_NEWLINE);
    EXPECT_EQ(run(), TRUE);
    EXPECT_TRUE(on2);
    EXPECT_EQ(on16, c.enabled16);
    EXPECT_EQ(on256, c.enabled256);
    EXPECT_EQ(checkedIds, std::vector<USHORT>{c.checkedId});
    EXPECT_EQ(focus, expectedFocus);
    // OK without a new choice stores the mode in use again.
    EXPECT_EQ(choice.colorCount, c.choice.colorCount);
    EXPECT_EQ(choice.allow16Colors, c.choice.allow16Colors);
    EXPECT_EQ(choice.allow256Colors, c.choice.allow256Colors);
}

INSTANTIATE_TEST_SUITE_P(DisplayColours, Colors,
                         ::testing::Values(ColorCase{{0, 0, 2}, false, false, IDC_COLORS2},
                                           ColorCase{{1, 0, 16}, true, false, IDC_COLORS16},
                                           ColorCase{{1, 1, 256}, true, true, IDC_COLORS256}),
                         [](const ::testing::TestParamInfo<ColorCase>& param) {
                             const ColorChoice& c = param.param.choice;
                             // {1, 0, 16} becomes "Allow10Using16". GoogleTest wants these names
                             // unique and made of letters, digits and underscores only.
                             return "Allow" + std::to_string(c.allow16Colors) + std::to_string(c.allow256Colors) +
                                    "Using" + std::to_string(c.colorCount);
                         });

TEST_F(Colors, TheLastChoiceCounts)
{
    // Starts from 2 so that both clicks change the choice: storing the start mode would give 2,
    // and storing the first click 16.
    choice = {1, 1, 2};
    script::click(IDC_COLORS16);
    script::click(IDC_COLORS256);
    script::click(DID_OK);
    EXPECT_EQ(run(), TRUE);
    EXPECT_EQ(choice.colorCount, 256);
}

TEST_F(Colors, ArrowKeysChooseWithinTheGroupSkippingDisabledModes)
{
    choice = {0, 1, 2};
    std::vector<USHORT> checks;
    // Appends whatever is checked at each call, so three calls leaving exactly three ids also
    // shows that every arrow key unchecks the button it leaves.
    auto record = [&](HWND dlg) {
        for (USHORT id : {IDC_COLORS2, IDC_COLORS16, IDC_COLORS256})
            if (checked(dlg, id))
                checks.push_back(id);
    };
    script::key(VK_DOWN);  // 16 is disabled: to 256
    script::call(record);
    script::key(VK_DOWN);  // wraps to 2
    script::call(record);
    script::key(VK_UP);  // back to 256
    script::call(record);
    script::key(VK_NEWLINE);
    EXPECT_EQ(run(), TRUE);
    EXPECT_EQ(checks, (std::vector<USHORT>{IDC_COLORS256, IDC_COLORS2, IDC_COLORS256}));
    EXPECT_EQ(choice.colorCount, 256);
}

TEST_F(Colors, ADisabledModeCannotBeClicked)
{
    choice = {0, 0, 2};
    script::click(IDC_COLORS16);
    script::click(IDC_COLORS256);
    script::click(DID_OK);
    EXPECT_EQ(run(), TRUE);
    EXPECT_EQ(choice.colorCount, 2);
}

TEST_F(Colors, CancelAndEscapeKeepTheModeInUse)
{
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        // Both modes are allowed, so the click on 16 does take effect in the dialog, and a count
        // still at 2 shows that leaving without OK discards it.
        choice = {1, 1, 2};
        script::click(IDC_COLORS16);
        if (escape)
            script::key(VK_ESC);
        else
            script::click(DID_CANCEL);
        EXPECT_EQ(run(), FALSE);
        EXPECT_EQ(choice.colorCount, 2);
    }
}

// ---------------------------------------------------------------------------
// Iterations

class Iterations : public DialogTest {
protected:
    USHORT run() { return DialogTest::run(IterationsDlgProc, IDD_ITERATIONS, &limit); }
    USHORT limit = kInitialIterations;
};

TEST_F(Iterations, ShowsTheLimitInTheFocusedField)
{
    std::string shown;
    bool focused = false;
    script::call([&](HWND dlg) {
        shown = itemText(dlg, IDC_ITERATIONS);
        focused = focusOf(dlg) == WinWindowFromID(dlg, IDC_ITERATIONS);
    });
    script::key(VK_NEWLINE);
    EXPECT_EQ(run(), TRUE);
    EXPECT_EQ(shown, "500");
    EXPECT_TRUE(focused);
    EXPECT_EQ(limit, 500);
}

TEST_F(Iterations, TakesEveryLimitFromOneUp)
{
    // A number above 65535 fits the nine characters; it stands for the
    // largest limit.
    const std::pair<const char*, USHORT> cases[] = {
        {"1", 1}, {"65535", 65535}, {" 42 ", 42}, {"007", 7}, {"65536", 65535}, {"999999999", 65535}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // The last two cases both expect 65535. Without the reset, the final one would pass on the
        // value left by the one before, even if nothing was stored.
        limit = 500;
        retype(text);
        script::click(DID_OK);
        EXPECT_EQ(run(), TRUE);
        EXPECT_EQ(limit, expected);
    }
    EXPECT_TRUE(messageBoxes().empty());
}

TEST_F(Iterations, RefusesZeroAndWhatIsNoNumberAndStaysOpen)
{
    for (const char* text : {"0", "", "abc", "-5", "+5", "1e3", "1 2", "000"}) {
        SCOPED_TRACE(text);
        // The count below must be exactly one for each text, so boxes from earlier passes have to
        // go.
        messageBoxes().clear();
        limit = 500;
        bool open = false;
        std::string after;
        retype(text);
        script::key(VK_NEWLINE);
        // Runs after Enter has been handled and before Cancel, which is when a refusal must show:
        // the dialog still exists and the refused text is still in the field.
        script::call([&](HWND dlg) {
            open = WinIsWindow(0, dlg) != FALSE;
            after = itemText(dlg, IDC_ITERATIONS);
        });
        // A refusal does not end the dialog, so run() needs this step to return. Its FALSE also
        // tells that Enter did not close the dialog with TRUE.
        script::click(DID_CANCEL);
        EXPECT_EQ(run(), FALSE);
        EXPECT_TRUE(open);
        EXPECT_EQ(after, text);
        EXPECT_EQ(limit, 500);
        ASSERT_EQ(messageBoxes().size(), 1u);
        const auto& box = messageBoxes()[0];
        EXPECT_EQ(box.text, "Zero Iterations?  Get real!");
        EXPECT_EQ(box.caption, "Zorvinte");
        EXPECT_EQ(box.style, 0x4020);
        EXPECT_TRUE(box.ownerWasOpen);
    }
}

TEST_F(Iterations, AfterARefusalACorrectedLimitIsTaken)
{
    retype("0");
    script::click(DID_OK);
    // The click took the focus to OK: back into the field.
    script::click(IDC_ITERATIONS);
    retype("12");
    script::click(DID_OK);
    EXPECT_EQ(run(), TRUE);
    EXPECT_EQ(limit, 12);
    // The single box belongs to "0"; accepting "12" adds none.
    EXPECT_EQ(messageBoxes().size(), 1u);
}

TEST_F(Iterations, TheFieldTakesNoTenthCharacter)
{
    std::string shown;
    retype("1234567890");
    script::call([&](HWND dlg) { shown = itemText(dlg, IDC_ITERATIONS); });
    script::key(VK_ESC);
    EXPECT_EQ(run(), FALSE);
    // The tenth digit is dropped, and the first nine stay as typed.
    EXPECT_EQ(shown, "123456789");
    EXPECT_EQ(limit, 500);
}

// ---------------------------------------------------------------------------
// About

class About : public DialogTest {
protected:
    // This dialog has no data to edit, so it gets a null pointer and its return value is all there
    // is to test.
    USHORT run() { return DialogTest::run(AboutDlgProc, IDD_ABOUT, nullptr); }
};

TEST_F(About, EscapeEnterAndOkAllCloseIt)
{
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        if (way == 0)
            script::key(VK_ESC);
        else if (way == 1)
            script::key(VK_NEWLINE);
        else
            script::click(DID_OK);
        // Escape gives TRUE here as well, unlike in the other three dialogs, where it means cancel
        // and gives FALSE.
        EXPECT_EQ(run(), TRUE);
    }
}

}  // namespace
