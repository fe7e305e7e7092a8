// The dialog manager itself, on the headless host, with templates of its
// own: geometry from dialog units, the focus rules, the tab and arrow-key
// cycles, radio groups, the keyboard interface and the entry fields' rules,
// the dialog items, the modal loop and its end by WM_QUIT.
#include <algorithm>
#include <array>

#include "pm/headless.h"
#include "tests/win/forms.h"

namespace {

using namespace forms;

// The control of dialog `dlg` with id `id` as the host shows it.
pm::headless::Control shownControl(HWND dlg, USHORT id)
{
    // The host is asked afresh at each call, so the answer is the state at the moment the scripted
    // step runs.
    for (const pm::headless::Control& c : pm::headless::dialog(dlg).controls)
        if (c.id == id)
            return c;
    // An unknown id gives a default-built Control and no failure, so a test must not take that for
    // an answer about a real control.
    return pm::headless::Control{};
}
bool isDefault(HWND dlg, USHORT id) { return shownControl(dlg, id).isDefault; }
std::string hostText(HWND dlg, USHORT id) { return shownControl(dlg, id).text; }

// The pattern of these tests: the script is queued first, then run opens the dialog and the steps
// are played inside its modal loop. A result of 200 means it ended by Cancel, 100 by OK.
TEST_F(Manager, PlacesTheFrameAndControlsInDialogUnits)
{
    const DialogUnits du = pm::port::host().dialogUnits();
    // With a unit of zero the geometry below would compare zeros with zeros and prove nothing.
    ASSERT_GT(du.cxChar, 0);
    ASSERT_GT(du.cyChar, 0);
    pm::headless::Dialog shown;
    // The state is copied while the dialog is up, since the host no longer knows it once run has
    // returned.
    script::call([&](HWND dlg) { shown = pm::headless::dialog(dlg); });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);

    EXPECT_EQ(shown.owner, client);
    // Lower-left corner 20 by 30 units from the owner's.
    EXPECT_EQ((std::array{shown.x, shown.y, shown.cx, shown.cy}),
              (std::array<LONG, 4>{du.x(20), du.y(30), du.x(160), du.y(100)}));
    // An id that is not found gives four zeros, which no expected rectangle matches.
    const auto place = [&](USHORT id) {
        for (const pm::headless::Control& c : shown.controls)
            if (c.id == id)
                return std::array{c.x, c.y, c.cx, c.cy};
        return std::array<LONG, 4>{};
    };
    // y grows upwards from the frame's lower-left corner.
    EXPECT_EQ(place(0xFFFF),
              (std::array<LONG, 4>{du.x(8), du.y(100) - du.y(88), du.x(48) - du.x(8), du.y(88) - du.y(80)}));
    // OK reaches from 8 to 22 units above the frame's bottom. The host measures from the top, so
    // its y is 100 - 22 = 78 units and its height 14. Each edge is converted by itself and then
    // subtracted, so that rounding falls on the edges and not on the size.
    EXPECT_EQ(place(DID_OK),
              (std::array<LONG, 4>{du.x(8), du.y(100) - du.y(22), du.x(48) - du.x(8), du.y(22) - du.y(8)}));
    EXPECT_EQ(place(kEntryA),
              (std::array<LONG, 4>{du.x(56), du.y(100) - du.y(88), du.x(116) - du.x(56), du.y(88) - du.y(80)}));
}
TEST_F(Manager, HoldsItsOwnersInputWhilePaintingAndPostedMessagesGoOn)
{
    bool shown = false;
    script::call([&](HWND dlg) {
        const pm::headless::Dialog d = pm::headless::dialog(dlg);
        shown = d.shown && d.enabled;
        // What the user does to the owner goes nowhere.
        pm::port::input(client, WM_BUTTON1DOWN, MPFROM2SHORT(5, 5), nullptr);
        // Press, release, key and menu command are all input to the disabled owner; none may reach
        // its procedure.
        pm::port::input(client, WM_BUTTON1UP, MPFROM2SHORT(5, 5), nullptr);
        // The low word of the first parameter holds the key flags, the byte above it a repeat
        // count of 1; the character is in the second parameter.
        pm::port::input(client, WM_CHAR, MPFROMLONG(KC_CHAR | (1u << 16)), MPFROM2SHORT('b', 0));
        pm::port::menuCommand(frame, 10);
        // The counterpart: a posted message and a repaint are not user input and must still arrive
        // while the dialog is up.
        WinPostMsg(client, WM_USER + 5, MPFROMLONG(77), nullptr);
        WinInvalidateRect(client, nullptr, FALSE);
    });
    // An empty step between the posting and the Escape, so that the dialog does not end right
    // after the messages are queued.
    script::call([](HWND) {});
    script::key(VK_ESC);
    // The owner's procedure records what reaches it meanwhile.
    static std::vector<USHORT> ownerSeen;
    // The vector is static because the lambda below must convert to a plain window procedure and
    // so cannot capture. It outlives the test body, hence the clearing.
    ownerSeen.clear();
    // Installed just before run, so what is recorded belongs to the dialog's time. Passing each
    // message on keeps the owner's usual behaviour.
    WinSubclassWindow(client, [](HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        ownerSeen.push_back(msg);
        return dlgtest::OwnerWndProc(hwnd, msg, mp1, mp2);
    });
    EXPECT_EQ(run(), 200);
    EXPECT_TRUE(shown);
    // A search and not a comparison of the whole list, as other messages may reach the owner as
    // well.
    EXPECT_NE(std::find(ownerSeen.begin(), ownerSeen.end(), WM_USER + 5), ownerSeen.end());
    EXPECT_NE(std::find(ownerSeen.begin(), ownerSeen.end(), WM_PAINT), ownerSeen.end());
    for (USHORT msg : {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_CHAR, WM_COMMAND})
        EXPECT_EQ(std::find(ownerSeen.begin(), ownerSeen.end(), msg), ownerSeen.end()) << "message " << msg;
}

TEST_F(Manager, InitDlgCarriesTheParameterAndTheProcedureSeesNoCreate)
{
    // Only the address matters: it must come back unchanged as the parameter of WM_INITDLG.
    int data = 0;
    script::key(VK_ESC);
    EXPECT_EQ(run(IDD_FORM, &data), 200);
    EXPECT_EQ(initParam, &data);
    const std::vector<support::Message> all = seen.steps();
    // front and back below need at least one element.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().msg, WM_INITDLG);
    EXPECT_EQ(all.back().msg, WM_DESTROY);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const support::Message& m) { return m.msg == WM_CREATE; }), 0);
}

TEST_F(Manager, FocusGoesToTheFirstTabStopUnlessTheProcedureSetIt)
{
    struct Case {
        const char* name;
        std::function<MRESULT(HWND)> init;
        USHORT expected;
    };
    // The return value of WM_INITDLG decides: TRUE keeps the focus the procedure has set, FALSE
    // sends it to the first enabled tab stop even if the procedure moved it. TRUE with no focus
    // set falls back to the first stop as well.
    const Case cases[] = {
        {"default", nullptr, kEntryA},
        {"set and TRUE",
         [](HWND h) {
             WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, kEntryB));
             return MRFROMSHORT(TRUE);
         },
         kEntryB},
        {"set but FALSE",
         [](HWND h) {
             // This focus is lost again, because the FALSE below hands the choice back to the
             // manager.
             WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, kEntryB));
             return MRFROMSHORT(FALSE);
         },
         kEntryA},
        {"first disabled",
         [](HWND h) {
             // With the first field disabled the search goes on to the next stop, the second
             // field.
             WinEnableWindow(WinWindowFromID(h, kEntryA), FALSE);
             return MRFROMSHORT(FALSE);
         },
         kEntryB},
        {"TRUE without a focus", [](HWND) { return MRFROMSHORT(TRUE); }, kEntryA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onInit = c.init;
        HWND focus = 0, expected = 0, hostFocus = 0;
        script::call([&](HWND dlg) {
            focus = focusOf(dlg);
            // The id is turned into a handle inside the step, as the window exists only while the
            // dialog runs.
            expected = WinWindowFromID(dlg, c.expected);
            hostFocus = pm::headless::focus();
        });
        script::key(VK_ESC);
        EXPECT_EQ(run(), 200);
        EXPECT_EQ(focus, expected);
        // The window manager and the host each keep a focus; both must name the same control.
        EXPECT_EQ(hostFocus, expected);
    }
}

TEST_F(Manager, TabCyclesOverTabStopsInTemplateOrder)
{
    std::vector<USHORT> order;
    // Notes the id of the focused control, as ids, unlike handles, can be written down in the
    // expectation.
    auto note = [&](HWND dlg) { order.push_back(WinQueryWindowUShort(focusOf(dlg), QWS_ID)); };
    // There are six stops, so the sixth Tab is back at the first field. The radio group counts as
    // one stop, entered here at its first button.
    for (int i = 0; i < 6; ++i) {
        script::key(VK_TAB);
        script::call(note);
    }
    // Backwards from the first field wraps to Apply, then goes to Cancel.
    script::key(VK_BACKTAB);
    script::call(note);
    script::key(VK_BACKTAB);
    script::call(note);
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    EXPECT_EQ(order, (std::vector<USHORT>{kEntryB, kOne, DID_OK, DID_CANCEL, kApply, kEntryA, kApply, DID_CANCEL}));
}

TEST_F(Manager, TabEntersARadioGroupAtItsCheckedButton)
{
    onInit = [](HWND h) {
        // Checks the third button before the focus is placed. Two Tabs lead from the first field
        // over the second into the group, which must then be entered at Three and not at One.
        WinSendDlgItemMsg(h, kThree, BM_SETCHECK, MPFROMSHORT(1), nullptr);
        return MRFROMSHORT(FALSE);
    };
    HWND focus = 0, three = 0;
    script::key(VK_TAB);
    script::key(VK_TAB);
    script::call([&](HWND dlg) {
        focus = focusOf(dlg);
        three = WinWindowFromID(dlg, kThree);
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    EXPECT_EQ(focus, three);
}

TEST_F(Manager, ArrowKeysMoveTheCheckWithinTheGroupAndNotify)
{
    onInit = [](HWND h) {
        // Two is disabled so that the arrow keys have a button to step over.
        WinEnableWindow(WinWindowFromID(h, kTwo), FALSE);
        // The focus starts on One, and the TRUE below keeps it there.
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, kOne));
        return MRFROMSHORT(TRUE);
    };
    std::vector<std::vector<bool>> checks;
    auto note = [&](HWND dlg) { checks.push_back({checked(dlg, kOne), checked(dlg, kTwo), checked(dlg, kThree)}); };
    // From One, Down passes over the disabled Two and lands on Three.
    script::key(VK_DOWN);  // Two is disabled
    script::call(note);
    // Right from Three goes on to One, not to the OK button that follows the group.
    script::key(VK_RIGHT);  // wraps within the group
    script::call(note);
    // Left from One wraps the other way, back to Three.
    script::key(VK_LEFT);
    script::call(note);
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    EXPECT_EQ(checks,
              (std::vector<std::vector<bool>>{{false, false, true}, {true, false, false}, {false, false, true}}));
    // Each move sends one WM_CONTROL, from the button that gains the check; the one that loses it
    // sends none.
    EXPECT_TRUE(Acted(Steps{{WM_CONTROL, control(kThree)},
                            {WM_CONTROL, control(kOne)},
                            {WM_CONTROL, control(kThree)},
                            {WM_COMMAND, command(DID_CANCEL)}}));
}

TEST_F(Manager, AClickChecksOneRadioButtonOfTheGroupAndNotifies)
{
    std::vector<bool> afterTwo, afterTwoAgain;
    script::click(kTwo);
    script::call([&](HWND dlg) { afterTwo = {checked(dlg, kOne), checked(dlg, kTwo), checked(dlg, kThree)}; });
    // A second click leaves it checked.
    script::click(kTwo);
    script::call([&](HWND dlg) { afterTwoAgain = {checked(dlg, kOne), checked(dlg, kTwo), checked(dlg, kThree)}; });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    EXPECT_EQ(afterTwo, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(afterTwoAgain, afterTwo);
    // Two notifications for two clicks: the second changes no check but is still reported.
    EXPECT_TRUE(
        Acted(Steps{{WM_CONTROL, control(kTwo)}, {WM_CONTROL, control(kTwo)}, {WM_COMMAND, command(DID_CANCEL)}}));
}

TEST_F(Manager, EnterPressesTheDefaultOrFocusedButtonAndEscapeCancels)
{
    struct Case {
        const char* name;
        std::vector<USHORT> keys;
        USHORT result;
        Steps actions;
    };
    // The focus starts in the first field, so four Tabs pass the second field, the radio group and
    // OK to reach Cancel, and one step back reaches Apply.
    const Case cases[] = {
        {"Enter in a field", {VK_NEWLINE}, 100, {{WM_COMMAND, command(DID_OK)}}},
        {"keypad Enter", {VK_ENTER}, 100, {{WM_COMMAND, command(DID_OK)}}},
        {"Escape", {VK_ESC}, 200, {{WM_COMMAND, command(DID_CANCEL)}}},
        // Tab to Cancel, then Enter presses the focused button.
        {"Enter on Cancel", {VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_NEWLINE}, 200, {{WM_COMMAND, command(DID_CANCEL)}}},
        // Apply is not handled by the procedure: nothing happens, the dialog
        // stays until Escape.
        {"Enter on Apply",
         {VK_BACKTAB, VK_NEWLINE, VK_ESC},
         200,
         {{WM_COMMAND, command(kApply)}, {WM_COMMAND, command(DID_CANCEL)}}},
        {"Space on Apply",
         {VK_BACKTAB, VK_SPACE, VK_ESC},
         200,
         {{WM_COMMAND, command(kApply)}, {WM_COMMAND, command(DID_CANCEL)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the record of the previous one must go before the
        // actions are compared.
        seen.clear();
        for (USHORT k : c.keys)
            script::key(k);
        EXPECT_EQ(run(), c.result);
        EXPECT_TRUE(Acted(c.actions));
    }
}

TEST_F(Manager, EscapeAndEnterWorkWithoutAnyControlToFocus)
{
    script::key(VK_NEWLINE);  // no button: nothing
    script::key(VK_ESC);
    // The qualified call takes the dialog procedure and a template id. With no button to press,
    // Escape must still send the command DID_CANCEL, which the procedure answers by ending with
    // 200.
    EXPECT_EQ(DialogTest::run(FormDlgProc, IDD_BARE, nullptr), 200);
    EXPECT_TRUE(Acted(Steps{{WM_COMMAND, command(DID_CANCEL)}}));
}

TEST_F(Manager, AHostCloseRequestActsAsEscape)
{
    // The host's close request reaches the procedure as the same WM_COMMAND that Escape sends, not
    // as a separate message.
    script::call([](HWND dlg) { pm::headless::requestClose(dlg); });
    EXPECT_EQ(run(), 200);
    EXPECT_TRUE(Acted(Steps{{WM_COMMAND, command(DID_CANCEL)}}));
}

TEST_F(Manager, PushButtonClicksSendTheirIds)
{
    std::vector<bool> defaults;
    // Taken before any click, since the default look moves with the focus.
    script::call([&](HWND dlg) {
        for (USHORT id : {USHORT(DID_OK), USHORT(DID_CANCEL), kApply})
            defaults.push_back(isDefault(dlg, id));
    });
    // Apply has to come first: the dialog stays open after it, while OK ends it with 100.
    script::click(kApply);
    script::click(DID_OK);
    EXPECT_EQ(run(), 100);
    EXPECT_EQ(defaults, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(Acted(Steps{{WM_COMMAND, command(kApply)}, {WM_COMMAND, command(DID_OK)}}));
}

TEST_F(Manager, TheDefaultLookFollowsTheFocusedPushButton)
{
    // Which of OK, Cancel and Apply looks like the default, wherever the
    // focus goes; Enter presses that one.
    std::vector<std::vector<bool>> looks;
    // Adds one row for each position of the focus, in the order OK, Cancel, Apply.
    auto note = [&](HWND dlg) {
        std::vector<bool> look;
        for (USHORT id : {USHORT(DID_OK), USHORT(DID_CANCEL), kApply})
            look.push_back(isDefault(dlg, id));
        looks.push_back(look);
    };
    script::call(note);            // on the first field
    for (int i = 0; i < 5; ++i) {  // the second field, the radio group, OK, Cancel, Apply
        script::key(VK_TAB);
        script::call(note);
    }
    script::key(VK_TAB);  // back to the first field
    script::call(note);
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    using L = std::vector<bool>;
    // Seven rows: the start, five Tabs and the return. On the fields, the radio group and OK
    // itself the look stays with OK; rows five and six move it to Cancel and Apply, and the last
    // shows it going back to OK.
    EXPECT_EQ(looks, (std::vector<L>{L{true, false, false}, L{true, false, false}, L{true, false, false},
                                     L{true, false, false}, L{false, true, false}, L{false, false, true},
                                     L{true, false, false}}));
}

TEST_F(Manager, TheFocusComesBackWhenAModalWindowInsideEnds)
{
    // A dialog run from a dialog: when it ends, its owner is the active
    // window again and the control that had the focus has it again.
    bool focused = false;
    // Moves off the first field, so that a focus given back can be told from one placed anew at
    // the first tab stop.
    script::key(VK_TAB);
    // The inner dialog runs inside this step of the outer one, and WinDlgBox returns only when it
    // has ended.
    script::call([&](HWND dlg) {
        // What is scripted next ends the inner dialog.
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, dlg, FormDlgProc, 0, IDD_BARE, nullptr), kStillOpen);
        focused = pm::headless::focus() == WinWindowFromID(dlg, kEntryB);
        EXPECT_EQ(WinQueryWindowUShort(focusOf(dlg), QWS_ID), kEntryB);
        // Queued only now, after the inner dialog is gone; scripted earlier, this Escape would
        // have gone to the inner one.
        script::key(VK_ESC);
    });
    EXPECT_EQ(run(), 200);
    EXPECT_TRUE(focused);
}
TEST_F(Manager, QueryDlgItemTextTruncatesToTheBuffer)
{
    struct Case {
        SHORT size;
        std::string text;
        USHORT count;
    };
    std::vector<Case> results;
    script::call([&](HWND dlg) {
        WinSetDlgItemText(dlg, kEntryA, "abcdefgh");
        // The size counts the terminating NUL. The text has 8 characters, so 9 just holds it, 8
        // leaves 7 of them, 5 leaves 4, and 1 has room for the NUL alone.
        for (SHORT size : {SHORT(64), SHORT(9), SHORT(8), SHORT(5), SHORT(1)}) {
            char buffer[64];
            // The filler makes a write beyond the given size visible.
            std::fill(std::begin(buffer), std::end(buffer), 'X');
            const USHORT n = WinQueryDlgItemText(dlg, kEntryA, size, buffer);
            results.push_back({size, std::string(buffer), n});
            // With the full size of 64 there is no byte after the end to look at.
            if (size < 64) {
                EXPECT_EQ(buffer[size], 'X') << "wrote past " << size;
            }
        }
        // A size of zero or less leaves no room even for the NUL, so the buffer must stay as it
        // was.
        for (SHORT size : {SHORT(0), SHORT(-1)}) {
            char buffer[4] = {'X', 'X', 'X', 0};
            EXPECT_EQ(WinQueryDlgItemText(dlg, kEntryA, size, buffer), 0);
            EXPECT_STREQ(buffer, "XXX");
        }
        char buffer[4] = {'X', 'X', 'X', 0};
        // A missing control also returns 0 but, unlike a size of zero, stores an empty string.
        EXPECT_EQ(WinQueryDlgItemText(dlg, 999, sizeof buffer, buffer), 0);
        EXPECT_STREQ(buffer, "");
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    // The lines below index the results, so a step that did not run must stop the test here.
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].text, "abcdefgh");
    EXPECT_EQ(results[0].count, 8);
    EXPECT_EQ(results[1].text, "abcdefgh");
    EXPECT_EQ(results[2].text, "abcdefg");
    EXPECT_EQ(results[2].count, 7);
    EXPECT_EQ(results[3].text, "abcd");
    EXPECT_EQ(results[4].text, "");
    EXPECT_EQ(results[4].count, 0);
}

TEST_F(Manager, TheTextLimitRefusesTypingButKeepsAProgramsLongerText)
{
    std::string byDefault, limited, programs, afterTyping, afterDeleting;
    // More than an entry field takes by default: of 40 characters typed, 32 stay.
    script::type(std::string(40, 'x'));
    script::call([&](HWND dlg) {
        byDefault = itemText(dlg, kEntryA);
        WinSetDlgItemText(dlg, kEntryA, "");
        WinSendDlgItemMsg(dlg, kEntryA, EM_SETTEXTLIMIT, MPFROMSHORT(5), nullptr);
    });
    // With the limit at 5, the last two of seven characters are refused.
    script::type("1234567");
    script::call([&](HWND dlg) {
        limited = itemText(dlg, kEntryA);
        // The limit applies to typing, so a text of 9 characters set by the program is kept whole.
        WinSetDlgItemText(dlg, kEntryA, "123456789");
        programs = itemText(dlg, kEntryA);
    });
    // Puts the cursor behind the last character, so that the Backspace further down removes the 9.
    script::key(VK_END);
    script::type("0");
    script::call([&](HWND dlg) { afterTyping = itemText(dlg, kEntryA); });
    // Deleting is allowed above the limit: 9 characters become 8, still more than 5.
    script::key(VK_BACKSPACE);
    script::call([&](HWND dlg) { afterDeleting = itemText(dlg, kEntryA); });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    EXPECT_EQ(byDefault, std::string(32, 'x'));
    EXPECT_EQ(limited, "12345");
    EXPECT_EQ(programs, "123456789");
    EXPECT_EQ(afterTyping, "123456789");
    EXPECT_EQ(afterDeleting, "12345678");
}

TEST_F(Manager, TextCrossesInCodePage437)
{
    std::string back, typed, shown;
    script::call([&](HWND dlg) {
        // The program hands over and reads back single code page bytes, while the host holds the
        // same text in UTF-8; back and shown check the two sides.
        WinSetDlgItemText(dlg, kEntryA, "\x81\xE1 \xF8");  // u-umlaut, sharp s, degree
        back = itemText(dlg, kEntryA);
        shown = hostText(dlg, kEntryA);
        WinSetDlgItemText(dlg, kEntryA, "");
    });
    // script::type takes code page bytes; the host's own type, further down, takes UTF-8.
    script::type("\x84");  // a-umlaut, typed
    script::call([&](HWND dlg) {
        typed = itemText(dlg, kEntryA);
        // A character the code page lacks is refused.
        pm::headless::type("\u20AC");
        // The text from before and after the refused character, joined by a bar: equal halves show
        // that nothing was added.
        typed += "|" + itemText(dlg, kEntryA);
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    EXPECT_EQ(back, "\x81\xE1 \xF8");
    EXPECT_EQ(shown, "\u00FC\u00DF \u00B0");
    EXPECT_EQ(typed, "\x84|\x84");
}
TEST_F(Manager, ShortItemsInDecimal)
{
    struct Result {
        std::string text;
        SHORT value;
        BOOL ok;
    };
    std::vector<Result> results;
    script::call([&](HWND dlg) {
        auto roundTrip = [&](USHORT value, BOOL isSigned) {
            // Writes the number as text and reads it back with the same signedness.
            WinSetDlgItemShort(dlg, kEntryA, value, isSigned);
            // A start value that no case expects, so a call that stores nothing is noticed.
            SHORT v = 1234;
            const BOOL ok = WinQueryDlgItemShort(dlg, kEntryA, &v, isSigned);
            results.push_back({itemText(dlg, kEntryA), v, ok});
        };
        // The highest unsigned value does not fit a SHORT and comes back as the same 16 bits,
        // which read as -1; the check below casts it to USHORT again.
        roundTrip(65535, FALSE);
        // The other end: the bits 0x8000, taken as signed, must give "-32768" and not "32768".
        roundTrip(static_cast<USHORT>(-32768), TRUE);
        roundTrip(7, TRUE);
        SHORT untouched = 99;
        // A missing control is reported by FALSE, with the caller's variable left alone.
        EXPECT_EQ(WinQueryDlgItemShort(dlg, 999, &untouched, FALSE), FALSE);
        EXPECT_EQ(untouched, 99);
        EXPECT_EQ(WinQueryDlgItemShort(dlg, kEntryA, nullptr, FALSE), FALSE);
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].text, "65535");
    EXPECT_EQ(static_cast<USHORT>(results[0].value), 65535);
    EXPECT_EQ(results[0].ok, TRUE);
    EXPECT_EQ(results[1].text, "-32768");
    EXPECT_EQ(results[1].value, -32768);
    EXPECT_EQ(results[2].text, "7");
    EXPECT_EQ(results[2].value, 7);
}

TEST_F(Manager, AQuitDuringTheDialogEndsItAndThenTheProgramsLoop)
{
    // Posted without a window, so the message belongs to the queue and not to the dialog.
    script::call([](HWND) { WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr); });
    // The dialog ends with 0 when it is cut off by WM_QUIT, which differs from both the OK and the
    // Cancel result.
    EXPECT_EQ(run(), 0);
    // The procedure is sent no command, so the end does not pass for a Cancel.
    EXPECT_TRUE(Acted(Steps{}));
    // The program's own loop ends too, at once.
    expectLoopEndsAtOnce();
}

TEST_F(Manager, ClosingTheMainWindowDuringTheDialogEndsTheProgram)
{
    // The frame's close button asks the client, whose default processing
    // of WM_CLOSE posts WM_QUIT.
    script::call([this](HWND) { pm::headless::requestClose(frame); });
    // The request goes to the frame and not to the dialog, so the result is the 0 of a quit and
    // not the 200 of a Cancel.
    EXPECT_EQ(run(), 0);
    // The dialog's loop must not use up the WM_QUIT, or the program would go on running after its
    // window was closed.
    expectLoopEndsAtOnce();
}

TEST_F(Manager, AMissingOrMalformedTemplateGivesAnError)
{
    // One id without a template and two whose data cannot be read. All must fail before the
    // procedure sees a first message, which the empty record shows.
    for (USHORT id : {USHORT(999), IDD_GARBAGE, IDD_TRUNCATED}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(DialogTest::run(FormDlgProc, id, nullptr), DID_ERROR);
        EXPECT_TRUE(seen.steps().empty());
    }
    // The template is good in these two calls; what fails is the missing procedure, then a module
    // other than the 0 used elsewhere.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, nullptr, 0, IDD_FORM, nullptr), DID_ERROR);
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, FormDlgProc, 7, IDD_FORM, nullptr), DID_ERROR);
}

TEST_F(Manager, DismissedInInitDlgEndsWithoutShowing)
{
    onInit = [](HWND h) {
        // Dismissed before the modal loop has begun, so no Escape is scripted; the value given
        // here must still become the result.
        WinDismissDlg(h, 42);
        return MRFROMSHORT(FALSE);
    };
    EXPECT_EQ(run(), 42);
    // The client is not a dialog, so there is nothing to dismiss.
    EXPECT_EQ(WinDismissDlg(client, 1), FALSE);
}

TEST_F(Manager, LeavesNothingBehind)
{
    HWND dialog = 0;
    // Keeps the handle beyond the dialog's life, to ask the host about it afterwards.
    script::call([&](HWND dlg) { dialog = dlg; });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    // The host must have dropped its record of the dialog, and below no window may be left active.
    EXPECT_EQ(pm::headless::dialog(dialog).hwnd, NULLHANDLE);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), NULLHANDLE);
}

}  // namespace
