// The dialog manager itself, with templates of its own: geometry from
// dialog units, the focus rules, the tab and arrow-key cycles, radio
// groups, the keyboard interface, the dialog items, the modal loop and its
// end by WM_QUIT.
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <functional>

#include "port/port.h"
#include "pm/rc.h"
#include "support.h"
#include "tests/support/sequence.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::kStillOpen;
using pm::host::DialogUnits;
namespace script = support::script;

// Without WS_VISIBLE, unlike the controls: showing the frame is left to the dialog manager, and
// the modality test checks that it happens.
constexpr ULONG kFrame = WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;
constexpr ULONG kLabel = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT;
constexpr ULONG kEntry = WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOSCROLL | ES_MARGIN;
// WS_GROUP opens a group that runs to the next control with WS_GROUP. One carries it and Two and
// Three do not, so the three form a group that ends before OK. One is also the group's single tab
// stop.
constexpr ULONG kFirstRadio = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr ULONG kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr ULONG kDefault = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT;
constexpr ULONG kButton = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON;

// kApply differs from the two ids that FormDlgProc handles, so pressing Apply reaches the default
// procedure and leaves the dialog open.
constexpr USHORT kEntryA = 101, kEntryB = 102, kOne = 111, kTwo = 112, kThree = 113, kApply = 3;

// Template order is the cycle order: label, two fields, a radio group, and
// three buttons.
constexpr rc::Control kFormControls[] = {
    {WC_STATIC_INDEX, kLabel, "Name:", 8, 80, 40, 8, rc::kNoId},
    {WC_ENTRYFIELD_INDEX, kEntry, "", 56, 80, 60, 8, kEntryA},
    {WC_ENTRYFIELD_INDEX, kEntry, "", 56, 64, 60, 8, kEntryB},
    {WC_BUTTON_INDEX, kFirstRadio, "One", 8, 48, 50, 12, kOne},
    {WC_BUTTON_INDEX, kRadio, "Two", 8, 36, 50, 12, kTwo},
    {WC_BUTTON_INDEX, kRadio, "Three", 60, 36, 50, 12, kThree},
    {WC_BUTTON_INDEX, kDefault, "OK", 8, 8, 40, 14, DID_OK},
    {WC_BUTTON_INDEX, kButton, "Cancel", 56, 8, 40, 14, DID_CANCEL},
    {WC_BUTTON_INDEX, kButton, "~Apply", 104, 8, 40, 14, kApply},
};
// Lower-left corner at 20 by 30, size 160 by 100, in dialog units. The placement test repeats
// these numbers and those of the controls, so they change together.
constexpr rc::Dialog kForm = {kFrame, FCF_DLGBORDER, 20, 30, 160, 100, kFormControls};

// No tab stop and no button at all.
constexpr rc::Control kBareControls[] = {
    {WC_STATIC_INDEX, kLabel, "Nothing to do here", 8, 8, 100, 8, rc::kNoId},
};
constexpr rc::Dialog kBare = {kFrame, FCF_DLGBORDER, 0, 0, 120, 24, kBareControls};
// Placed far off the screen.
constexpr rc::Dialog kAway = {kFrame, FCF_DLGBORDER, 30000, -30000, 120, 24, kBareControls};

// Encoded at compile time in two passes: dialogSize gives the length, which must be a constant,
// and encodeDialog fills an array of that length.
constexpr auto kFormBytes = rc::encodeDialog<rc::dialogSize(kForm)>(kForm);
constexpr auto kBareBytes = rc::encodeDialog<rc::dialogSize(kBare)>(kBare);
constexpr auto kAwayBytes = rc::encodeDialog<rc::dialogSize(kAway)>(kAway);
constexpr std::uint8_t kGarbage[] = {0x20, 0x00, 0x00, 0x00, 0xB5, 0x01, 0x0E, 0x00, 0x01, 0x00, 0xFF, 0xFF};
// The first 200 bytes of a good template, cut off before its end. The copy runs at compile time,
// so a kFormBytes shorter than 200 bytes would not compile; it has to be longer than that for the
// cut to remove anything.
constexpr std::array<std::uint8_t, 200> kTruncated = [] {
    std::array<std::uint8_t, 200> a{};
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = kFormBytes[i];
    return a;
}();

constexpr USHORT IDD_FORM = 100, IDD_BARE = 101, IDD_AWAY = 102, IDD_GARBAGE = 103, IDD_TRUNCATED = 104;
// Takes the place of the module's resources while a test runs. Id 999 has to stay unused: a test
// asks for it as a missing template.
constexpr rc::Resource kTable[] = {
    {RT_DIALOG, IDD_FORM, kFormBytes},       {RT_DIALOG, IDD_BARE, kBareBytes},
    {RT_DIALOG, IDD_AWAY, kAwayBytes},       {RT_DIALOG, IDD_GARBAGE, kGarbage},
    {RT_DIALOG, IDD_TRUNCATED, kTruncated},
};

using support::Follows;
using Steps = std::vector<support::Step>;

// Global, like initParam and onInit below, because a window procedure is a plain function and can
// carry no state of its own. SetUp resets the three before each test.
support::Recorder<support::Message> seen;
// What the dialog saw besides its commands and notifications.
const std::function<bool(const support::Message&)> notAnAction = [](const support::Message& m) {
    return m.msg != WM_COMMAND && m.msg != WM_CONTROL;
};
void* initParam = nullptr;
// When set, its return value is the answer to WM_INITDLG, in place of the default procedure's. The
// focus tests choose TRUE or FALSE through it.
std::function<MRESULT(HWND)> onInit;

// Records what the dialog sees; OK ends with 100, Cancel with 200, and
// everything else is the default's.
MRESULT FormDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    // These two stay out of the record, so no test can look for them in seen.
    if (msg != WM_PAINT && msg != WM_CHAR)
        support::record(seen, hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_INITDLG:
        initParam = PVOIDFROMMP(mp2);
        if (onInit)
            return onInit(hwnd);
        break;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_OK) {
            WinDismissDlg(hwnd, 100);
            return nullptr;
        }
        if (SHORT1FROMMP(mp1) == DID_CANCEL) {
            WinDismissDlg(hwnd, 200);
            return nullptr;
        }
        // Other ids, such as kApply, go on to the default procedure, which must not end the
        // dialog.
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// The first parameter of a WM_COMMAND as the recorder keeps it: the id in the low word and zero in
// the high word.
ULONG command(USHORT id) { return id; }
// The same for WM_CONTROL, where the high word holds the notification code, here a click.
ULONG control(USHORT id) { return id | (static_cast<ULONG>(BN_CLICKED) << 16); }

// A test scripts its steps first and then calls run(), which blocks in the modal loop while the
// steps are played and returns the dialog's result. Variables that a script::call fills are
// therefore read after run(). A script normally ends with a step that closes the dialog, mostly
// Escape, for which FormDlgProc returns 200.
class Manager : public DialogTest {
protected:
    void SetUp() override
    {
        // The binding that was in force is kept, so that TearDown can put it back.
        previous = rc::bindModuleResources(kTable);
        seen.clear();
        initParam = nullptr;
        onInit = nullptr;
        open(false);
    }
    void TearDown() override
    {
        // The base class closes down first, while the test's table is still bound; the earlier
        // resources return last, for whatever runs next in this process.
        DialogTest::TearDown();
        onInit = nullptr;
        rc::bindModuleResources(previous);
    }
    // Hides the base class's run, so a test that names the procedure itself has to write
    // DialogTest::run.
    USHORT run(USHORT id = IDD_FORM, void* param = nullptr) { return DialogTest::run(FormDlgProc, id, param); }
    // The program's own loop, run after the dialog, ends at WM_QUIT within
    // a bounded number of messages.
    void expectLoopEndsAtOnce()
    {
    QMSG qmsg;
    int dispatched = 0;
    // WinGetMsg returns FALSE for WM_QUIT but still fills qmsg, which is why the message can be
    // checked after the loop.
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
        // Turns a loop that keeps receiving messages without WM_QUIT into a failure. The assertion
        // leaves this helper, not the test that called it.
        ASSERT_LT(++dispatched, 10000);
    }
    EXPECT_EQ(qmsg.msg, WM_QUIT);
    }
    // Whether the commands and notifications the dialog saw are these, in
    // order.
    static ::testing::AssertionResult Acted(const Steps& actions)
    {
        // Messages for which notAnAction is true are passed over, so painting, focus and creation
        // traffic does not disturb the comparison.
        return Follows(seen.steps(), actions, notAnAction);
    }
    std::span<const rc::Resource> previous;
};

// Geometry is read while the dialog is open and compared after it has ended, when its widgets can
// no longer be asked.
TEST_F(Manager, PlacesTheFrameAndControlsInDialogUnits)
{
    const DialogUnits du = pm::host::dialogUnits();
    // With units of zero the expected rectangles would collapse, and the comparisons would say
    // nothing about the layout.
    ASSERT_GT(du.cxChar, 0);
    ASSERT_GT(du.cyChar, 0);
    QRect shown, label, ok, entry;
    QPoint ownerBottomLeft;
    script::call([&](HWND dlg) {
        QWidget* w = support::widgetOf(dlg);
        shown = w->geometry();
        // The label is the control without an id in the template, and it is found under 0xFFFF.
        label = support::widgetOf(WinWindowFromID(dlg, 0xFFFF))->geometry();
        ok = support::widgetOf(WinWindowFromID(dlg, DID_OK))->geometry();
        entry = support::widgetOf(WinWindowFromID(dlg, kEntryA))->geometry();
        QWidget* owner = support::widgetOf(client);
        // A y equal to the height is the edge just below the last row of pixels, the line from
        // which dialog units count upwards.
        ownerBottomLeft = owner->mapToGlobal(QPoint(0, owner->height()));
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);

    EXPECT_EQ(shown.size(), QSize(du.x(160), du.y(100)));
    // Lower-left corner 20 by 30 units from the owner's.
    EXPECT_EQ(shown.left(), ownerBottomLeft.x() + du.x(20));
    // Top plus height rather than QRect::bottom(), which lies one pixel higher.
    EXPECT_EQ(shown.top() + shown.height(), ownerBottomLeft.y() - du.y(30));
    // y grows upwards from the frame's lower-left corner.
    EXPECT_EQ(label, QRect(du.x(8), du.y(100) - du.y(88), du.x(48) - du.x(8), du.y(88) - du.y(80)));
    // OK spans 8 to 22 units from the bottom, so its top in host coordinates is the frame's height
    // less du.y(22). Sizes are differences of converted edges, du.x(48) - du.x(8), not du.x(40):
    // the two can differ by a pixel of rounding.
    EXPECT_EQ(ok, QRect(du.x(8), du.y(100) - du.y(22), du.x(48) - du.x(8), du.y(22) - du.y(8)));
    // The margin of an entry field lies around its rectangle.
    const QRect field(du.x(56), du.y(100) - du.y(88), du.x(116) - du.x(56), du.y(88) - du.y(80));
    EXPECT_TRUE(entry.contains(field)) << entry.x() << "," << entry.y() << " " << entry.width() << "x" << entry.height();
    EXPECT_EQ(entry.center().y(), field.center().y());
}

// The kAway template asks for a place 30000 units off in both directions. The whole frame has to
// end up inside the available area, which leaves out panels and the like.
TEST_F(Manager, KeepsTheFrameOnTheScreen)
{
    QRect shown, screen;
    script::call([&](HWND dlg) {
        QWidget* w = support::widgetOf(dlg);
        shown = w->geometry();
        screen = w->screen()->availableGeometry();
    });
    script::key(VK_ESC);
    EXPECT_EQ(DialogTest::run(FormDlgProc, IDD_AWAY, nullptr), 200);
    EXPECT_TRUE(screen.contains(shown));
}

// Input aimed at the owner must not reach its procedure, while a posted message and a repaint
// must. The script sends both kinds during the dialog, and the recorded messages are sorted out
// after it.
TEST_F(Manager, IsModalAboveItsOwnerWhilePaintingAndPostedMessagesGoOn)
{
    bool shown = false, above = false, frameless = false;
    std::string typed;
    script::call([&](HWND dlg) {
        QWidget* w = support::widgetOf(dlg);
        QWidget* owner = support::widgetOf(client);
        auto* window = qobject_cast<QMainWindow*>(owner->window());
        shown = w->isVisible() && w->isEnabled();
        // A window of its own whose parent is the main window; that relation keeps it above its
        // owner.
        above = w->parentWidget() == window && w->isWindow();
        frameless = (w->windowFlags() & Qt::FramelessWindowHint) != 0;
        // A click on the owner goes nowhere, and a key pressed there, before
        // the dialog has the focus again, is the dialog's.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, owner->mapTo(window, QPoint(5, 5)));
        QTest::keyClick(window->windowHandle(), Qt::Key_B);
        typed = itemText(dlg, kEntryA);
        // A menu command that arrives during the dialog has to be dropped: WM_COMMAND is among the
        // messages that the owner must not see.
        pm::port::menuCommand(frame, 10);
        WinPostMsg(client, WM_USER + 5, MPFROMLONG(77), nullptr);
        WinInvalidateRect(client, nullptr, FALSE);
    });
    // An empty step, which gives the modal loop another turn for the posted message and the
    // repaint before Escape ends the dialog.
    script::call([](HWND) {});
    script::key(VK_ESC);
    // The owner's procedure records what reaches it meanwhile.
    static std::vector<USHORT> ownerSeen;
    // Static because a lambda used as a window procedure cannot capture. It outlives the test, so
    // it is emptied before use.
    ownerSeen.clear();
    // The owner exists since SetUp, so its procedure can be replaced before the dialog runs; each
    // message still goes on to the usual one.
    WinSubclassWindow(client, [](HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        ownerSeen.push_back(msg);
        return dlgtest::OwnerWndProc(hwnd, msg, mp1, mp2);
    });
    EXPECT_EQ(run(), 200);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(above);
    EXPECT_TRUE(frameless);
    // The key went to the main window, yet its letter appears in the dialog's first field, which
    // holds the focus.
    EXPECT_EQ(typed, "b");
    EXPECT_NE(std::find(ownerSeen.begin(), ownerSeen.end(), WM_USER + 5), ownerSeen.end());
    EXPECT_NE(std::find(ownerSeen.begin(), ownerSeen.end(), WM_PAINT), ownerSeen.end());
    for (USHORT msg : {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_CHAR, WM_COMMAND})
        EXPECT_EQ(std::find(ownerSeen.begin(), ownerSeen.end(), msg), ownerSeen.end()) << "message " << msg;
}

TEST_F(Manager, InitDlgCarriesTheParameterAndTheProcedureSeesNoCreate)
{
    int data = 0;
    script::key(VK_ESC);
    EXPECT_EQ(run(IDD_FORM, &data), 200);
    EXPECT_EQ(initParam, &data);
    const std::vector<support::Message> all = seen.steps();
    ASSERT_FALSE(all.empty());
    // The first and last messages on record. Since WM_PAINT and WM_CHAR are not recorded, this
    // says nothing about where they fall.
    EXPECT_EQ(all.front().msg, WM_INITDLG);
    EXPECT_EQ(all.back().msg, WM_DESTROY);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const support::Message& m) { return m.msg == WM_CREATE; }), 0);
}

// TRUE from WM_INITDLG tells the manager that the procedure has placed the focus. With FALSE the
// manager puts it on the first enabled tab stop, even over a focus the procedure has set, and a
// TRUE with no focus set falls back to the same rule.
TEST_F(Manager, FocusGoesToTheFirstTabStopUnlessTheProcedureSetIt)
{
    struct Case {
        const char* name;
        std::function<MRESULT(HWND)> init;
        USHORT expected;
    };
    const Case cases[] = {
        {"default", nullptr, kEntryA},
        {"set and TRUE", [](HWND h) { WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, kEntryB)); return MRFROMSHORT(TRUE); },
         kEntryB},
        {"set but FALSE", [](HWND h) { WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, kEntryB)); return MRFROMSHORT(FALSE); },
         kEntryA},
        {"first disabled", [](HWND h) { WinEnableWindow(WinWindowFromID(h, kEntryA), FALSE); return MRFROMSHORT(FALSE); },
         kEntryB},
        {"TRUE without a focus", [](HWND) { return MRFROMSHORT(TRUE); }, kEntryA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case assigns an empty function, so FormDlgProc passes WM_INITDLG to the
        // default procedure.
        onInit = c.init;
        HWND focus = 0, expected = 0;
        QWidget* hostFocus = nullptr;
        QWidget* expectedWidget = nullptr;
        script::call([&](HWND dlg) {
            focus = focusOf(dlg);
            expected = WinWindowFromID(dlg, c.expected);
            // The host keeps a focus of its own, which must name the same control as the window
            // system's; otherwise keys would go to one control and the focus queries would name
            // another.
            hostFocus = support::widgetOf(dlg)->focusWidget();
            expectedWidget = support::widgetOf(expected);
        });
        script::key(VK_ESC);
        EXPECT_EQ(run(), 200);
        EXPECT_EQ(focus, expected);
        EXPECT_EQ(hostFocus, expectedWidget);
    }
}

// Six tab stops: two fields, the radio group as a single stop, and three buttons. Six Tabs from
// the first field therefore come back to it, and two steps backwards then give Apply and Cancel.
TEST_F(Manager, TabCyclesOverTabStopsInTemplateOrder)
{
    std::vector<USHORT> order;
    auto note = [&](HWND dlg) {
        order.push_back(WinQueryWindowUShort(focusOf(dlg), QWS_ID));
    };
    for (int i = 0; i < 6; ++i) {
        script::key(VK_TAB);
        script::call(note);
    }
    script::key(VK_BACKTAB);
    script::call(note);
    script::key(VK_BACKTAB);
    script::call(note);
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    EXPECT_EQ(order, (std::vector<USHORT>{kEntryB, kOne, DID_OK, DID_CANCEL, kApply, kEntryA, kApply, DID_CANCEL}));
}

// Three has no WS_TABSTOP of its own; it gets the focus because it is the checked button of its
// group. With none checked, Tab enters at One, as the cycle test shows.
TEST_F(Manager, TabEntersARadioGroupAtItsCheckedButton)
{
    onInit = [](HWND h) {
        WinSendDlgItemMsg(h, kThree, BM_SETCHECK, MPFROMSHORT(1), nullptr);
        // FALSE leaves the starting focus to the manager, on the first field, from which the two
        // Tabs are counted.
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

// Down from One skips the disabled Two and checks Three, Right wraps from Three to One, and Left
// wraps back to Three. The keys stay between One and Three because OK begins the next group. Each
// move also sends a WM_CONTROL, as a click would.
TEST_F(Manager, ArrowKeysMoveTheCheckWithinTheGroupAndNotify)
{
    onInit = [](HWND h) {
        WinEnableWindow(WinWindowFromID(h, kTwo), FALSE);
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, kOne));
        // TRUE keeps the focus on One, where the arrow keys have to start.
        return MRFROMSHORT(TRUE);
    };
    std::vector<std::vector<bool>> checks;
    auto note = [&](HWND dlg) { checks.push_back({checked(dlg, kOne), checked(dlg, kTwo), checked(dlg, kThree)}); };
    script::key(VK_DOWN);  // Two is disabled
    script::call(note);
    script::key(VK_RIGHT);  // wraps within the group
    script::call(note);
    script::key(VK_LEFT);
    script::call(note);
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    EXPECT_EQ(checks, (std::vector<std::vector<bool>>{{false, false, true}, {true, false, false}, {false, false, true}}));
    EXPECT_TRUE(Acted(Steps{{WM_CONTROL, control(kThree)},
                                            {WM_CONTROL, control(kOne)},
                                            {WM_CONTROL, control(kThree)},
                                            {WM_COMMAND, command(DID_CANCEL)}}));
}

// The second click changes no check but still sends its WM_CONTROL, so two notifications are
// expected for one change.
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
    EXPECT_TRUE(Acted(Steps{{WM_CONTROL, control(kTwo)},
                                            {WM_CONTROL, control(kTwo)},
                                            {WM_COMMAND, command(DID_CANCEL)}}));
}

// Enter presses the focused push button, or the default one when the focus is elsewhere. From the
// first field, four Tabs reach Cancel, and one step backwards wraps round to Apply.
TEST_F(Manager, EnterPressesTheDefaultOrFocusedButtonAndEscapeCancels)
{
    struct Case {
        const char* name;
        std::vector<USHORT> keys;
        USHORT result;
        Steps actions;
    };
    const Case cases[] = {
        {"Enter in a field", {VK_NEWLINE}, 100, {{WM_COMMAND, command(DID_OK)}}},
        {"keypad Enter", {VK_ENTER}, 100, {{WM_COMMAND, command(DID_OK)}}},
        {"Escape", {VK_ESC}, 200, {{WM_COMMAND, command(DID_CANCEL)}}},
        // Tab to Cancel, then Enter presses the focused button.
        {"Enter on Cancel", {VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_NEWLINE}, 200, {{WM_COMMAND, command(DID_CANCEL)}}},
        // Apply is not handled by the procedure: nothing happens, the dialog
        // stays until Escape.
        {"Enter on Apply", {VK_BACKTAB, VK_NEWLINE, VK_ESC}, 200,
         {{WM_COMMAND, command(kApply)}, {WM_COMMAND, command(DID_CANCEL)}}},
        {"Space on Apply", {VK_BACKTAB, VK_SPACE, VK_ESC}, 200,
         {{WM_COMMAND, command(kApply)}, {WM_COMMAND, command(DID_CANCEL)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, and without this the actions of the earlier dialogs would
        // be counted again.
        seen.clear();
        for (USHORT k : c.keys)
            script::key(k);
        EXPECT_EQ(run(), c.result);
        EXPECT_TRUE(Acted(c.actions));
    }
}

// Escape sends DID_CANCEL even though this template has no such button, while Enter with no button
// to press sends nothing. The one recorded command shows both.
TEST_F(Manager, EscapeAndEnterWorkWithoutAnyControlToFocus)
{
    script::key(VK_NEWLINE);  // no button: nothing
    script::key(VK_ESC);
    EXPECT_EQ(DialogTest::run(FormDlgProc, IDD_BARE, nullptr), 200);
    EXPECT_TRUE(Acted(Steps{{WM_COMMAND, command(DID_CANCEL)}}));
}

// Closing the widget must not destroy the dialog directly: the request becomes a WM_COMMAND with
// DID_CANCEL, so the procedure still decides on the end and the result, here 200.
TEST_F(Manager, AHostCloseRequestActsAsEscape)
{
    script::call([](HWND dlg) { support::widgetOf(dlg)->close(); });
    EXPECT_EQ(run(), 200);
    EXPECT_TRUE(Acted(Steps{{WM_COMMAND, command(DID_CANCEL)}}));
}

TEST_F(Manager, PushButtonClicksSendTheirIds)
{
    std::vector<bool> defaults;
    script::call([&](HWND dlg) {
        // The conversions give the list's elements one type, which a loop over a braced list
        // requires.
        for (USHORT id : {USHORT(DID_OK), USHORT(DID_CANCEL), kApply})
            defaults.push_back(
                qobject_cast<QPushButton*>(support::widgetOf(WinWindowFromID(dlg, id)))->isDefault());
    });
    // Apply leaves the dialog open, so the click on OK that follows still finds it.
    script::click(kApply);
    script::click(DID_OK);
    EXPECT_EQ(run(), 100);
    EXPECT_EQ(defaults, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(Acted(Steps{{WM_COMMAND, command(kApply)}, {WM_COMMAND, command(DID_OK)}}));
}

// OK is the template's default and looks like it while the focus is on a field or a radio button.
// A focused push button takes the look over, and it returns to OK once the focus is back on a
// field.
TEST_F(Manager, TheDefaultLookFollowsTheFocusedPushButton)
{
    // Which of OK, Cancel and Apply looks like the default, wherever the
    // focus goes; Enter presses that one.
    std::vector<std::vector<bool>> looks;
    auto note = [&](HWND dlg) {
        std::vector<bool> look;
        for (USHORT id : {USHORT(DID_OK), USHORT(DID_CANCEL), kApply})
            look.push_back(qobject_cast<QPushButton*>(support::widgetOf(WinWindowFromID(dlg, id)))->isDefault());
        looks.push_back(look);
    };
    script::call(note);  // on the first field
    for (int i = 0; i < 5; ++i) {  // the second field, the radio group, OK, Cancel, Apply
        script::key(VK_TAB);
        script::call(note);
    }
    script::key(VK_TAB);  // back to the first field
    script::call(note);
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    using L = std::vector<bool>;
    // The rows follow the cycle from the first field: four with OK as the default, then Cancel,
    // then Apply, then OK again.
    EXPECT_EQ(looks, (std::vector<L>{L{true, false, false}, L{true, false, false}, L{true, false, false},
                                     L{true, false, false}, L{false, true, false}, L{false, false, true},
                                     L{true, false, false}}));
}

TEST_F(Manager, TheKeyboardShowsWhereTheFocusIs)
{
    // The radio button's picture: without the focus, with the focus given
    // on opening, and with the focus brought by Tab (a focus frame).
    onInit = [](HWND h) {
        // Starting on the second field puts the radio group one Tab away. The first picture can
        // then be taken without the focus on One, and TRUE keeps this choice.
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, kEntryB));
        return MRFROMSHORT(TRUE);
    };
    QImage unfocused, byTab, backOnEntry;
    // grab() renders the widget itself, so the picture does not depend on what covers it on the
    // screen.
    auto picture = [](HWND dlg) { return support::widgetOf(WinWindowFromID(dlg, kOne))->grab().toImage(); };
    script::call([&](HWND dlg) { unfocused = picture(dlg); });
    script::key(VK_TAB);
    script::call([&](HWND dlg) {
        EXPECT_EQ(WinQueryWindowUShort(focusOf(dlg), QWS_ID), kOne);
        byTab = picture(dlg);
    });
    script::key(VK_BACKTAB);
    script::call([&](HWND dlg) { backOnEntry = picture(dlg); });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    ASSERT_FALSE(unfocused.isNull());
    EXPECT_NE(byTab, unfocused) << "no focus frame after Tab";
    // Equality in every pixel also shows that Tab moved the focus without checking the button,
    // since a check mark would have stayed in the picture.
    EXPECT_EQ(backOnEntry, unfocused);
}

TEST_F(Manager, TheFocusComesBackWhenAModalWindowInsideEnds)
{
    // A dialog run from a dialog: when it ends, its owner is the active
    // window again and the control that had the focus has it again.
    bool active = false, focused = false;
    script::key(VK_TAB);
    // This step runs inside the outer dialog's loop and opens a second dialog there. The script
    // has no steps left at that moment, so the inner dialog comes back with kStillOpen instead of
    // a result from FormDlgProc.
    script::call([&](HWND dlg) {
        QWidget* entry = support::widgetOf(WinWindowFromID(dlg, kEntryB));
        // What is scripted next ends the inner dialog.
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, dlg, FormDlgProc, 0, IDD_BARE, nullptr), kStillOpen);
        // Lets the host handle pending activation and focus events before they are checked.
        QApplication::processEvents();
        active = QApplication::activeWindow() == support::widgetOf(dlg);
        focused = QApplication::focusWidget() == entry;
        EXPECT_EQ(WinQueryWindowUShort(focusOf(dlg), QWS_ID), kEntryB);
        // Scripted after the inner dialog has returned. Queued any earlier, the Escape would have
        // ended that dialog with 200, and the outer one would have been left without an end.
        script::key(VK_ESC);
    });
    EXPECT_EQ(run(), 200);
    EXPECT_TRUE(active);
    EXPECT_TRUE(focused);
}

// The selection is removed first, and the paste is then cut to the room that is left. With "abcd"
// and a limit of 9, five characters fit at the cursor, giving "ab12345cd"; over a fully selected
// "500" all nine places are free.
TEST_F(Manager, APasteLongerThanTheLimitKeepsWhatFits)
{
    struct Case {
        const char* name;
        const char* before;
        int from, to;  // the selection the paste replaces; the cursor when equal
        const char* pasted;
        const char* after;
    };
    const Case cases[] = {
        {"into an empty field", "", 0, 0, "12345678901234567890", "123456789"},
        {"over the whole text", "500", 0, 3, "12345678901234567890", "123456789"},
        {"in the middle", "abcd", 2, 2, "1234567890", "ab12345cd"},
        {"into a full field", "123456789", 9, 9, "0", "123456789"},
        {"that fits", "12", 2, 2, "345", "12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string after;
        script::call([&](HWND dlg) {
            // Set anew for each case, because each run opens a new dialog.
            WinSendDlgItemMsg(dlg, kEntryA, EM_SETTEXTLIMIT, MPFROMSHORT(9), nullptr);
            WinSetDlgItemText(dlg, kEntryA, c.before);
            auto* edit = qobject_cast<QLineEdit*>(support::widgetOf(WinWindowFromID(dlg, kEntryA)));
            // A selection of length zero just places the cursor.
            edit->setSelection(c.from, c.to - c.from);
            QGuiApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
            QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            // Sent directly to the field, so the paste is complete when the text is read on the
            // next line.
            QApplication::sendEvent(edit, &paste);
            after = itemText(dlg, kEntryA);
        });
        script::key(VK_ESC);
        EXPECT_EQ(run(), 200);
        EXPECT_EQ(after, c.after);
    }
}

// The size includes the terminator and the returned count does not: "abcdefgh" needs 9 bytes, and
// a size of 8 returns 7 characters. A size of 1 leaves room for the terminator alone.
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
        for (SHORT size : {SHORT(64), SHORT(9), SHORT(8), SHORT(5), SHORT(1)}) {
            char buffer[64];
            std::fill(std::begin(buffer), std::end(buffer), 'X');
            const USHORT n = WinQueryDlgItemText(dlg, kEntryA, size, buffer);
            results.push_back({size, std::string(buffer), n});
            // With 64 the whole array is in use, and there is no byte behind it to look at.
            if (size < 64) {
                EXPECT_EQ(buffer[size], 'X') << "wrote past " << size;
            }
        }
        // With no room even for a terminator, the buffer must stay as it was.
        for (SHORT size : {SHORT(0), SHORT(-1)}) {
            char buffer[4] = {'X', 'X', 'X', 0};
            EXPECT_EQ(WinQueryDlgItemText(dlg, kEntryA, size, buffer), 0);
            EXPECT_STREQ(buffer, "XXX");
        }
        char buffer[4] = {'X', 'X', 'X', 0};
        // An unknown item differs from a size of zero: the count is 0 too, but the buffer is set
        // to an empty string.
        EXPECT_EQ(WinQueryDlgItemText(dlg, 999, sizeof buffer, buffer), 0);
        EXPECT_STREQ(buffer, "");
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    // Fatal, because the checks below index into the list.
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

// The limit applies to what the user enters: 32 characters unless a program changes it. A program
// may set a longer text, which is not cut; further typing is refused, but deleting still works.
TEST_F(Manager, TheTextLimitRefusesTypingButKeepsAProgramsLongerText)
{
    std::string byDefault, limited, programs, afterTyping, afterDeleting;
    script::type(std::string(40, 'x'));
    script::call([&](HWND dlg) {
        byDefault = itemText(dlg, kEntryA);
        WinSetDlgItemText(dlg, kEntryA, "");
        WinSendDlgItemMsg(dlg, kEntryA, EM_SETTEXTLIMIT, MPFROMSHORT(5), nullptr);
    });
    script::type("1234567");
    script::call([&](HWND dlg) {
        limited = itemText(dlg, kEntryA);
        // Nine characters under a limit of 5, so the field is over its limit for the steps that
        // follow.
        WinSetDlgItemText(dlg, kEntryA, "123456789");
        programs = itemText(dlg, kEntryA);
    });
    script::key(VK_END);
    script::type("0");
    script::call([&](HWND dlg) { afterTyping = itemText(dlg, kEntryA); });
    script::key(VK_BACKSPACE);
    script::call([&](HWND dlg) { afterDeleting = itemText(dlg, kEntryA); });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    EXPECT_EQ(byDefault, std::string(32, 'x'));
    EXPECT_EQ(limited, "12345");
    EXPECT_EQ(programs, "123456789");
    EXPECT_EQ(afterTyping, "123456789");
    // One character gone, not the text cut back to the limit of 5.
    EXPECT_EQ(afterDeleting, "12345678");
}

// The program's side deals in single bytes of the code page and the host's in Unicode. Text set
// and read back must keep its bytes, and a typed character must arrive as its code page byte.
TEST_F(Manager, TextCrossesInCodePage437)
{
    std::string back, typed;
    script::call([&](HWND dlg) {
        WinSetDlgItemText(dlg, kEntryA, "\x81\xE1 \xF8");  // u-umlaut, sharp s, degree
        back = itemText(dlg, kEntryA);
        WinSetDlgItemText(dlg, kEntryA, "");
    });
    script::type("\x84");  // a-umlaut, typed
    script::call([&](HWND dlg) {
        typed = itemText(dlg, kEntryA);
        auto* edit = qobject_cast<QLineEdit*>(support::widgetOf(WinWindowFromID(dlg, kEntryA)));
        edit->setFocus();
        // A character the code page lacks is refused.
        QKeyEvent euro(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x20AC)));
        QApplication::sendEvent(edit, &euro);
        // The text is read again after the euro sign and appended behind a bar; equal halves show
        // that nothing was added.
        typed += "|" + itemText(dlg, kEntryA);
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    EXPECT_EQ(back, "\x81\xE1 \xF8");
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
            WinSetDlgItemShort(dlg, kEntryA, value, isSigned);
            // A value that none of the round trips expects, so a query that reports success
            // without storing anything would show.
            SHORT v = 1234;
            const BOOL ok = WinQueryDlgItemShort(dlg, kEntryA, &v, isSigned);
            results.push_back({itemText(dlg, kEntryA), v, ok});
        };
        roundTrip(65535, FALSE);
        // The setter takes an unsigned word: -32768 travels as 0x8000, and isSigned makes the text
        // "-32768" rather than "32768".
        roundTrip(static_cast<USHORT>(-32768), TRUE);
        roundTrip(7, TRUE);
        SHORT untouched = 99;
        EXPECT_EQ(WinQueryDlgItemShort(dlg, 999, &untouched, FALSE), FALSE);
        // An unknown item reports failure and leaves the caller's variable alone.
        EXPECT_EQ(untouched, 99);
        EXPECT_EQ(WinQueryDlgItemShort(dlg, kEntryA, nullptr, FALSE), FALSE);
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].text, "65535");
    // The query stores through a SHORT, where 65535 reads as -1; the conversion back recovers the
    // unsigned value.
    EXPECT_EQ(static_cast<USHORT>(results[0].value), 65535);
    EXPECT_EQ(results[0].ok, TRUE);
    EXPECT_EQ(results[1].text, "-32768");
    EXPECT_EQ(results[1].value, -32768);
    EXPECT_EQ(results[2].text, "7");
    EXPECT_EQ(results[2].value, 7);
}

// The dialog's loop takes WM_QUIT out of the queue, ends with 0 and has to hand the quit on.
// Otherwise the program's own loop would go on waiting after the dialog.
TEST_F(Manager, AQuitDuringTheDialogEndsItAndThenTheProgramsLoop)
{
    script::call([](HWND) { WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr); });
    EXPECT_EQ(run(), 0);
    // No DID_CANCEL was made up on the way: the procedure is not asked when the program quits.
    EXPECT_TRUE(Acted(Steps{}));
    // The program's own loop ends too, at once.
    expectLoopEndsAtOnce();
}

TEST_F(Manager, ClosingTheMainWindowDuringTheDialogEndsTheProgram)
{
    // The frame's close button asks the client, whose default processing
    // of WM_CLOSE posts WM_QUIT.
    script::call([this](HWND) { support::widgetOf(client)->window()->close(); });
    // The result is 0, not 200: closing the main window ends the dialog as a quit does, not as a
    // cancel.
    EXPECT_EQ(run(), 0);
    expectLoopEndsAtOnce();
}

// A failure must show before the procedure is called, so nothing is recorded for a missing,
// malformed or cut template. A null procedure and a module handle other than 0 are refused with
// the same result, although IDD_FORM itself is a good template.
TEST_F(Manager, AMissingOrMalformedTemplateGivesAnError)
{
    for (USHORT id : {USHORT(999), IDD_GARBAGE, IDD_TRUNCATED}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(DialogTest::run(FormDlgProc, id, nullptr), DID_ERROR);
        EXPECT_TRUE(seen.steps().empty());
    }
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, nullptr, 0, IDD_FORM, nullptr), DID_ERROR);
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, FormDlgProc, 7, IDD_FORM, nullptr), DID_ERROR);
}

// Nothing is scripted here: the dialog ends during WM_INITDLG, so run() returns 42 without waiting
// for a key.
TEST_F(Manager, DismissedInInitDlgEndsWithoutShowing)
{
    onInit = [](HWND h) {
        WinDismissDlg(h, 42);
        return MRFROMSHORT(FALSE);
    };
    EXPECT_EQ(run(), 42);
    // The client is not a dialog, so there is nothing to dismiss.
    EXPECT_EQ(WinDismissDlg(client, 1), FALSE);
}

TEST_F(Manager, LeavesNothingBehind)
{
    // Counted once SetUp has opened the main window, so a difference afterwards comes from the
    // dialog.
    const auto before = QApplication::topLevelWidgets().size();
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
    // With the dialog gone, no window may still be reported as active, least of all the one just
    // destroyed.
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), NULLHANDLE);
}

}  // namespace
