// The viewer as a user meets it: started on a display of its own, driven
// with the mouse and keyboard, and its image area compared pel for pel with
// an independent reference render.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "tests/system/real_window.h"

namespace sys {
namespace {

TEST_F(RealWindow, StartViewCompletesAndMatchesTheReference)
{
    start();
    const std::size_t after = completed();
    expectImage(Params{});

    // The bounds text stands at the left of the status line, dark on white.
    const ClientPlace c = place();
    const auto shot = s.screenshot();
    ASSERT_TRUE(shot.has_value());
    int dark = 0;
    for (int y = c.cy - s.cyStatusLine(); y < c.cy; ++y)
        for (int x = 0; x < std::min(c.cx, s.cxStatusText()); ++x)
            dark += (shot->pixel(c.screenX(x), c.screenY(y)) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(dark, 200);

    // One render, one box.
    EXPECT_FALSE(s.waitTrace("msgbox ", after, Seconds{0.5}).has_value());
    closeAndExpectExitZero();
}


TEST_F(RealWindow, ZoomByDoubleClickMoveAndClickRendersTheMarkedRectangle)
{
    start();
    std::size_t at = completed();
    const ClientPlace c = place();
    const Image before = expected(Params{});
    ASSERT_TRUE(s.waitForImage(before).mismatches == 0);

    // The anchor right of and above the second corner: the order must not
    // matter to the view.
    const int ax = 420, ay = 380, mx = 300, my = 300, bx = 250, by = 230;
    ASSERT_TRUE(s.doubleClick(c.screenX(ax), c.screenY(ay)));
    ASSERT_TRUE(s.moveTo(c.screenX(mx), c.screenY(my)));
    auto band = s.waitForImage(withBand(before, ax, ay, mx, my));
    EXPECT_EQ(band.mismatches, 0) << "first rubber band: " << band.first;
    // The next move erases the old block and draws the new one.
    ASSERT_TRUE(s.moveTo(c.screenX(bx), c.screenY(by)));
    band = s.waitForImage(withBand(before, ax, ay, bx, by));
    EXPECT_EQ(band.mismatches, 0) << "second rubber band: " << band.first;

    at = s.traceCount();
    ASSERT_TRUE(s.click(c.screenX(bx), c.screenY(by)));
    completed(at);
    const View view = zoomed(kStartView, s.cxBitmap(), s.cyBitmap(), ax, ay, bx, by);
    expectImage(Params{view});
    closeAndExpectExitZero();
}

TEST_F(RealWindow, KeyDuringASelectionCancelsIt)
{
    start();
    const std::size_t at = completed();
    const ClientPlace c = place();
    const Image before = expected(Params{});
    ASSERT_TRUE(s.doubleClick(c.screenX(100), c.screenY(100)));
    ASSERT_TRUE(s.moveTo(c.screenX(300), c.screenY(200)));
    const auto band = s.waitForImage(withBand(before, 100, 100, 300, 200));
    ASSERT_EQ(band.mismatches, 0) << band.first;

    ASSERT_TRUE(s.keys(s.frameWindow(), {"x"}));
    // The band is gone, the view is the same and nothing restarts.
    const auto diff = s.waitForImage(before);
    EXPECT_EQ(diff.mismatches, 0) << diff.first;
    expectNoRestart(at);

    // The viewer is idle again: a click is only a click.
    ASSERT_TRUE(s.click(c.screenX(400), c.screenY(300)));
    expectNoRestart(at);
    closeAndExpectExitZero();
}

// The screen centre of button `id` (MBID_) of the box announced at trace
// line `at`.
std::pair<int, int> buttonCentre(Session& s, std::size_t at, int id)
{
    const auto lines = s.traceLines();
    const std::string window = Session::windowOf(lines[at]);
    for (std::size_t i = at + 1; i < lines.size(); ++i) {
        int bid, x, y, cx, cy;
        if (std::sscanf(lines[i].c_str(), "button %d %d %d %d %d", &bid, &x, &y, &cx, &cy) != 5 || bid != id)
            continue;
        const auto info = runCommand({"xwininfo", "-id", window}, {"DISPLAY=" + s.display()});
        const auto field = [&](const char* name) {
            const auto p = info.out.find(name);
            return p == std::string::npos ? 0 : std::atoi(info.out.c_str() + p + std::strlen(name));
        };
        return {field("Absolute upper-left X:") + x + cx / 2, field("Absolute upper-left Y:") + y + cy / 2};
    }
    ADD_FAILURE() << "button " << id << " not in the trace";
    return {0, 0};
}

class RealWindowBoxOverSelection : public RealWindow, public ::testing::WithParamInterface<bool> {};

// The completion box opens during a selection (the user double-clicked as
// the render ended, the box's message or the double-click first): a click
// on OK closes it, and the selection goes on, with the pointer's moves and
// the closing click.
TEST_P(RealWindowBoxOverSelection, ClosesByAClickAndTheSelectionGoesOn)
{
    s.holdFirstCompletion(GetParam());
    start();
    ASSERT_TRUE(s.waitTrace("completion-held", 0, kRenderTimeout).has_value()) << s.stderrText();
    const ClientPlace c = place();
    const Image before = expected(Params{});
    ASSERT_EQ(s.waitForImage(before).mismatches, 0);

    const int ax = 420, ay = 380, bx = 250, by = 230;
    const std::size_t from = s.traceCount();
    ASSERT_TRUE(s.doubleClick(c.screenX(ax), c.screenY(ay)));
    const auto box = s.waitTrace("msgbox ", from, kUiTimeout);
    ASSERT_TRUE(box.has_value());
    ASSERT_NE(s.traceLines()[*box].find(kCompleted), std::string::npos);
    const auto [x, y] = buttonCentre(s, *box, 1);
    ASSERT_TRUE(s.click(x, y));
    ASSERT_TRUE(s.waitTrace("msgbox-end", *box, kUiTimeout).has_value()) << "the click did not reach the box";

    ASSERT_TRUE(s.moveTo(c.screenX(bx), c.screenY(by)));
    const auto band = s.waitForImage(withBand(before, ax, ay, bx, by));
    EXPECT_EQ(band.mismatches, 0) << "rubber band after the box: " << band.first;
    const std::size_t at = s.traceCount();
    ASSERT_TRUE(s.click(c.screenX(bx), c.screenY(by)));
    completed(at);
    expectImage(Params{zoomed(kStartView, s.cxBitmap(), s.cyBitmap(), ax, ay, bx, by)});
    closeAndExpectExitZero();
}

INSTANTIATE_TEST_SUITE_P(Zoom, RealWindowBoxOverSelection, ::testing::Bool(),
                         [](const auto& param) { return std::string(param.param ? "BoxFirst" : "SelectionFirst"); });


// A repaint in the middle of a selection (here the one a resize makes) must
// neither lose the rubber band nor leave a block of it inverted once the
// selection ends.
TEST_F(RealWindow, RepaintDuringASelectionLeavesNoGhost)
{
    start();
    const std::size_t at = completed();
    ClientPlace c = place();
    ASSERT_TRUE(s.doubleClick(c.screenX(100), c.screenY(100)));
    ASSERT_TRUE(s.moveTo(c.screenX(300), c.screenY(250)));
    ASSERT_EQ(s.waitForImage(withBand(expected(Params{}), 100, 100, 300, 250)).mismatches, 0);

    const auto frame = runCommand({"xdotool", "getwindowgeometry", s.frameWindow()}, {"DISPLAY=" + s.display()});
    int fx = 0, fy = 0, fcx = 0, fcy = 0;
    const auto geometry = frame.out.find("Geometry: ");
    ASSERT_NE(geometry, std::string::npos) << frame.out;
    ASSERT_EQ(std::sscanf(frame.out.c_str() + geometry, "Geometry: %dx%d", &fcx, &fcy), 2);
    (void)fx;
    (void)fy;
    const std::size_t before = s.traceCount();
    ASSERT_TRUE(s.resizeFrame(fcx - 40, fcy - 30));
    ASSERT_TRUE(s.waitTrace("client ", before, kUiTimeout).has_value());
    c = place();
    // The repainted window still shows the band over the image.
    const auto band = s.waitForImage(withBand(expected(Params{}), 100, 100, 300, 250));
    EXPECT_EQ(band.mismatches, 0) << "after the repaint: " << band.first;

    ASSERT_TRUE(s.keys(s.frameWindow(), {"Escape"}));
    const auto diff = s.waitForImage(expected(Params{}));
    EXPECT_EQ(diff.mismatches, 0) << "after the selection: " << diff.first;
    expectNoRestart(at);
    closeAndExpectExitZero();
}

// --- closing from the window manager, whatever is going on ---------------

TEST_F(RealWindow, ClosesWhileTheCompletionBoxIsOpen)
{
    start();
    ASSERT_TRUE(s.waitTrace("msgbox ", 0, kRenderTimeout).has_value());
    closeAndExpectExitZero();
}

TEST_F(RealWindow, ClosesWhileRendering)
{
    start();
    const std::size_t at = completed();
    // The largest limit makes the render last for many seconds.
    const std::size_t shown = openDialog("i", 50);
    retype("65535");
    ASSERT_TRUE(s.keys(dialogWindow, {"Return"}));
    ASSERT_EQ(dialogResult(shown, 50), 1);
    closeAndExpectExitZero();
    EXPECT_FALSE(s.waitTrace("msgbox ", at, Seconds{0}).has_value()) << "the render was not in progress";
}

TEST_F(RealWindow, ClosesDuringASelection)
{
    start();
    completed();
    const ClientPlace c = place();
    ASSERT_TRUE(s.doubleClick(c.screenX(200), c.screenY(200)));
    ASSERT_TRUE(s.moveTo(c.screenX(260), c.screenY(240)));
    ASSERT_EQ(s.waitForImage(withBand(expected(Params{}), 200, 200, 260, 240)).mismatches, 0);
    closeAndExpectExitZero();
}

TEST_F(RealWindow, ClosesWhileTheRefusalBoxIsOpen)
{
    start();
    completed();
    std::size_t shown = 0;
    const auto box = refuseZero(&shown);
    ASSERT_TRUE(box.has_value());
    EXPECT_NE(s.traceLines()[*box].find("Zero Iterations?  Get real!"), std::string::npos);
    closeAndExpectExitZero();
}

struct MenuDialog {
    const char* mnemonic;
    int id;
};

class RealWindowDialog : public RealWindow, public ::testing::WithParamInterface<MenuDialog> {};

TEST_P(RealWindowDialog, ClosesWhileTheDialogIsOpen)
{
    start();
    completed();
    openDialog(GetParam().mnemonic, GetParam().id);
    ASSERT_FALSE(dialogWindow.empty());
    closeAndExpectExitZero();
}

INSTANTIATE_TEST_SUITE_P(Options, RealWindowDialog,
                         ::testing::Values(MenuDialog{"c", 30}, MenuDialog{"l", 40}, MenuDialog{"i", 50},
                                           MenuDialog{"a", 60}),
                         [](const auto& param) { return std::to_string(param.param.id); });

// --- boxes and dialogs keep the keyboard ---------------------------------

struct ModalDesktop {
    const char* name;
    Desktop desktop;
    WindowManager windowManager;
};

class RealWindowModal : public RealWindow, public ::testing::WithParamInterface<ModalDesktop> {};

// After a click or a double-click on the image behind a box or dialog, the
// box or dialog has the keyboard: the next key, pressed without activating
// anything, goes to it. On X11 the click brings
// it forward and gives it the focus again, with each window manager the
// suite has and without one. Sway gives the frame the focus, which a
// program cannot take back there, and its headless seat gives no program a
// pointer: the click reaches the viewer as the frame's activation.
TEST_P(RealWindowModal, AClickBehindABoxOrDialogLeavesItTheKeyboard)
{
    struct Case {
        const char* what;
        MenuDialog dialog;  // {nullptr, 0}: the completion box of a render
        int presses;
    };
    const Case cases[] = {
        {"a click behind the completion box", {nullptr, 0}, 1},
        {"a click behind Coordinates", {"c", 30}, 1},
        {"a click behind Colors", {"l", 40}, 1},
        {"a click behind Iterations", {"i", 50}, 1},
        {"a click behind About", {"a", 60}, 1},
        {"a double-click behind the completion box", {nullptr, 0}, 2},
    };
    const ModalDesktop d = GetParam();
    const bool x11 = d.desktop == Desktop::X11;
    s.setDesktop(d.desktop);
    s.setWindowManager(d.windowManager);
    start();
    // A point of the image that no box or dialog covers: sway tiles the
    // frame over its whole screen of 1280 x 1024, and floats boxes and
    // dialogs in its middle.
    const ClientPlace c = x11 ? place() : ClientPlace{};
    const int x = x11 ? c.screenX(c.cx - 100) : 1100, y = x11 ? c.screenY(c.cy / 2) : 500;
    std::size_t from = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const bool box = k.dialog.id == 0;
        if (box && from > 0) {
            // Another render: the Iterations dialog confirmed as it is.
            const std::size_t shown = openDialog("i", 50);
            ASSERT_TRUE(s.keys(dialogWindow, {"Return"}));
            ASSERT_EQ(dialogResult(shown, 50), 1);
        }
        const auto shownAt = box ? s.waitTrace("msgbox ", from, kRenderTimeout)
                                 : std::optional<std::size_t>(openDialog(k.dialog.mnemonic, k.dialog.id));
        ASSERT_TRUE(shownAt.has_value()) << "no completion box";
        const std::size_t shown = *shownAt;
        const std::string window = box ? Session::windowOf(s.traceLines()[shown]) : dialogWindow;
        ASSERT_FALSE(window.empty());
        // A window just shown may not have the focus yet, and a click then
        // would take nothing from it.
        ASSERT_TRUE(s.waitForFocus(window, kUiTimeout)) << "the window did not get the focus";
        const std::size_t before = s.traceCount();
        ASSERT_TRUE(k.presses == 2 ? s.doubleClick(x, y) : s.click(x, y));
        // Each press has reached the viewer and was turned into nothing but
        // that.
        const std::string forward = "modal-forward " + window + (x11 ? " press" : " activation");
        std::size_t at = before;
        for (int i = 0; i < (x11 ? k.presses : 1); ++i) {
            const auto line = s.waitTrace(forward, at, kUiTimeout);
            ASSERT_TRUE(line.has_value()) << "press " << i + 1 << " did not bring the window forward";
            at = *line + 1;
        }
        if (x11) {
            EXPECT_TRUE(s.waitForFocus(window, kUiTimeout)) << "the focus did not come back";
        }
        ASSERT_TRUE(s.pressKeys({box ? "Return" : "Escape"}));
        const std::string end = box ? "msgbox-end" : "dialog-end " + std::to_string(k.dialog.id) + " ";
        const auto gone = s.waitTrace(end, shown, kUiTimeout);
        ASSERT_TRUE(gone.has_value()) << "the key did not reach the " << (box ? "box" : "dialog");
        from = *gone + 1;
    }
    // Closed from outside, where something can close it.
    if (d.desktop == Desktop::Sway) {
        ASSERT_TRUE(s.closeFromCompositor()) << s.error();
        EXPECT_EQ(s.waitExit(), 0) << s.stderrText();
    } else if (d.windowManager != WindowManager::None) {
        closeAndExpectExitZero();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktop, RealWindowModal,
                         ::testing::Values(ModalDesktop{"Openbox", Desktop::X11, WindowManager::Openbox},
                                           ModalDesktop{"Xfwm4", Desktop::X11, WindowManager::Xfwm4},
                                           ModalDesktop{"NoWindowManager", Desktop::X11, WindowManager::None},
                                           ModalDesktop{"Sway", Desktop::Sway, WindowManager::None}),
                         [](const auto& param) { return std::string(param.param.name); });

// --- the Options menu's dialogs ------------------------------------------

TEST_F(RealWindow, TypedCoordinatesGiveTheirView)
{
    start();
    std::size_t at = completed();
    const std::size_t shown = openDialog("c", 30);
    const char* texts[4] = {"-0.8", "-0.7", "0.05", "0.15"};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            ASSERT_TRUE(s.keys(dialogWindow, {"Tab"}));
        }
        retype(texts[i]);
    }
    ASSERT_TRUE(s.keys(dialogWindow, {"Return"}));
    ASSERT_EQ(dialogResult(shown, 30), 1);
    at = completed(at);
    const View typed{std::strtod(texts[0], nullptr), std::strtod(texts[1], nullptr), std::strtod(texts[2], nullptr),
                     std::strtod(texts[3], nullptr)};
    expectImage(Params{typed});
    closeAndExpectExitZero();
}

TEST_F(RealWindow, SixteenAndTwoColoursUseOnlyTheirColours)
{
    start();
    std::size_t at = completed();
    for (int colours : {16, 2}) {
        SCOPED_TRACE(colours);
        const std::size_t shown = openDialog("l", 40);
        // The radio button of the mode in use has the focus; the one above
        // it is the next smaller mode.
        ASSERT_TRUE(s.keys(dialogWindow, {"Up", "Return"}));
        ASSERT_EQ(dialogResult(shown, 40), 1);
        at = completed(at);
        const Image want = expected(Params{kStartView, kStartLimit, colours});
        const auto diff = s.waitForImage(want);
        EXPECT_EQ(diff.mismatches, 0) << diff.first;

        const ClientPlace c = place();
        const auto shot = s.screenshot();
        ASSERT_TRUE(shot.has_value());
        const auto palette = paletteOf(colours);
        const std::set<std::uint32_t> allowed(palette.begin(), palette.end());
        std::set<std::uint32_t> seen;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x)
                seen.insert(shot->pixel(c.screenX(x), c.screenY(y)) & 0xFFFFFF);
        for (std::uint32_t rgb : seen)
            EXPECT_TRUE(allowed.count(rgb)) << std::hex << rgb << " is not a colour of this mode";
        // The start view has every count from 0 to well past 15.
        EXPECT_EQ(seen.size(), allowed.size());
    }
    closeAndExpectExitZero();
}

TEST_F(RealWindow, ZeroIterationsAreRefusedAndTheDialogStaysOpen)
{
    start();
    const std::size_t at = completed();
    std::size_t shown = 0;
    const auto box = refuseZero(&shown);
    ASSERT_TRUE(box.has_value());
    const std::string line = s.traceLines()[*box];
    EXPECT_NE(line.find("Zero Iterations?  Get real!"), std::string::npos) << line;
    ASSERT_TRUE(s.keys(Session::windowOf(line), {"Return"}));
    ASSERT_TRUE(s.waitTrace("msgbox-end", *box, kUiTimeout).has_value());
    EXPECT_FALSE(s.waitTrace("dialog-end", shown, Seconds{1}).has_value()) << "the dialog closed";
    ASSERT_TRUE(s.keys(dialogWindow, {"Escape"}));
    EXPECT_EQ(dialogResult(shown, 50), 0);
    expectNoRestart(at);
    expectImage(Params{});
    closeAndExpectExitZero();
}

TEST_F(RealWindow, EscapeReachesTheDialogAfterTheRefusalBoxWithoutAWindowManager)
{
    // Nothing gives the focus back but the program: keys go wherever it is.
    s.withoutWindowManager();
    start();
    completed();
    std::size_t shown = 0;
    const auto box = refuseZero(&shown);
    ASSERT_TRUE(box.has_value());
    ASSERT_TRUE(s.keys(Session::windowOf(s.traceLines()[*box]), {"Return"}));
    ASSERT_TRUE(s.waitTrace("msgbox-end", *box, kUiTimeout).has_value());
    ASSERT_TRUE(s.keys(dialogWindow, {"Escape"}));
    EXPECT_EQ(dialogResult(shown, 50), 0);
}

TEST_F(RealWindow, APasteLongerThanTheIterationsFieldKeepsItsFirstNineCharacters)
{
    start();
    std::size_t at = completed();
    // Twenty characters, copied from a field that holds them; the first
    // nine read 100.
    const std::string twenty = "00000010023456789012";
    std::size_t shown = openDialog("c", 30);
    retype(twenty);
    ASSERT_TRUE(s.keys(dialogWindow, {"ctrl+a", "ctrl+c", "Escape"}));
    ASSERT_EQ(dialogResult(shown, 30), 0);
    // The limit's field has its text selected on opening: the paste
    // replaces it.
    shown = openDialog("i", 50);
    ASSERT_TRUE(s.keys(dialogWindow, {"ctrl+v", "Return"}));
    ASSERT_EQ(dialogResult(shown, 50), 1);
    at = completed(at);
    expectImage(Params{kStartView, 100});
    closeAndExpectExitZero();
}

class RealWindowScaled : public RealWindow, public ::testing::WithParamInterface<const char*> {
protected:
    // The pixels of a screen rectangle.
    static QImage part(const QImage& shot, const Session::Geometry& g) { return shot.copy(g.x, g.y, g.cx, g.cy); }

    // Screenshots until `changed` says the picture has changed from
    // `before`, or the time is up; the last one.
    QImage waitForChange(const std::function<bool(const QImage&)>& changed)
    {
        const auto deadline = std::chrono::steady_clock::now() + kUiTimeout;
        QImage shot;
        do {
            if (const auto s1 = s.screenshot())
                shot = *s1;
            if (!shot.isNull() && changed(shot))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
        return shot;
    }
};

// A focus frame after keyboard moves, as the style draws it in any Qt
// window, and the default look on the push button that Enter presses.
TEST_P(RealWindowScaled, KeyboardMovesShowTheFocus)
{
    start({GetParam()});
    completed();

    // Tab from the field to OK, then to Cancel: Cancel takes the look that
    // OK had, and Enter presses it.
    std::size_t shown = openDialog("i", 50);
    const Session::Geometry ok = controlOnScreen(shown, 1), cancel = controlOnScreen(shown, 2);
    const auto opened = s.screenshot();
    ASSERT_TRUE(opened.has_value());
    ASSERT_TRUE(s.keys(dialogWindow, {"Tab", "Tab"}));
    const QImage onCancel = waitForChange([&](const QImage& shot) { return part(shot, cancel) != part(*opened, cancel); });
    EXPECT_NE(part(onCancel, cancel), part(*opened, cancel)) << "Cancel does not show the focus";
    EXPECT_NE(part(onCancel, ok), part(*opened, ok)) << "OK keeps the default look";
    ASSERT_TRUE(s.keys(dialogWindow, {"Return"}));
    EXPECT_EQ(dialogResult(shown, 50), 0);

    // An arrow key moves the focus and the check within the colours: the
    // label of the newly focused button is framed.
    shown = openDialog("l", 40);
    const Session::Geometry sixteen = controlOnScreen(shown, 42);
    // The label, right of the round indicator.
    const Session::Geometry label{sixteen.x + sixteen.cx / 3, sixteen.y, sixteen.cx - sixteen.cx / 3, sixteen.cy};
    const auto before = s.screenshot();
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(s.keys(dialogWindow, {"Up"}));
    const QImage onSixteen = waitForChange([&](const QImage& shot) { return part(shot, label) != part(*before, label); });
    EXPECT_NE(part(onSixteen, label), part(*before, label)) << "no focus frame on the radio button";
    ASSERT_TRUE(s.keys(dialogWindow, {"Escape"}));
    EXPECT_EQ(dialogResult(shown, 40), 0);
    closeAndExpectExitZero();
}

INSTANTIATE_TEST_SUITE_P(Focus, RealWindowScaled, ::testing::Values("QT_SCALE_FACTOR=1", "QT_SCALE_FACTOR=2"),
                         [](const auto& param) { return std::string(param.param[16] == '1' ? "Scale1" : "Scale2"); });

enum class Way { OkButton, CancelButton, Enter, Escape };

struct DialogCase {
    MenuDialog dialog;
    Way way;
};

class RealWindowDialogEnd : public RealWindow, public ::testing::WithParamInterface<DialogCase> {};

// Each dialog, with an edit where it has one, ended each way: confirmed, the
// edit takes effect with a new render; dismissed, nothing changes.
TEST_P(RealWindowDialogEnd, EndsAsAskedAndRestartsOnlyWhenConfirmed)
{
    const auto [dialog, way] = GetParam();
    start();
    const std::size_t at = completed();
    const std::size_t shown = openDialog(dialog.mnemonic, dialog.id);
    ASSERT_FALSE(dialogWindow.empty());
    Params edited;
    switch (dialog.id) {
    case 30:
        retype("-2");
        edited.view.realMin = -2.0;
        break;
    case 40:
        ASSERT_TRUE(s.keys(dialogWindow, {"Up"}));
        edited.colours = 16;
        break;
    case 50:
        retype("100");
        edited.limit = 100;
        break;
    default:
        break;
    }
    switch (way) {
    case Way::OkButton:
    case Way::CancelButton: {
        const auto [x, y] = controlCentre(shown, way == Way::OkButton ? 1 : 2);
        ASSERT_TRUE(s.click(x, y));
        break;
    }
    case Way::Enter:
        ASSERT_TRUE(s.keys(dialogWindow, {"Return"}));
        break;
    case Way::Escape:
        ASSERT_TRUE(s.keys(dialogWindow, {"Escape"}));
        break;
    }
    const bool about = dialog.id == 60;
    const bool confirmed = about || way == Way::OkButton || way == Way::Enter;
    EXPECT_EQ(dialogResult(shown, dialog.id), confirmed ? 1 : 0);
    if (confirmed && !about) {
        completed(at);
        expectImage(edited);
    } else {
        expectNoRestart(at);
        expectImage(Params{});
    }
    closeAndExpectExitZero();
}

std::vector<DialogCase> dialogCases()
{
    std::vector<DialogCase> cases;
    for (MenuDialog d : {MenuDialog{"c", 30}, MenuDialog{"l", 40}, MenuDialog{"i", 50}, MenuDialog{"a", 60}})
        for (Way w : {Way::OkButton, Way::CancelButton, Way::Enter, Way::Escape})
            if (!(d.id == 60 && w == Way::CancelButton))  // the About box has no Cancel button
                cases.push_back({d, w});
    return cases;
}

std::string dialogCaseName(const ::testing::TestParamInfo<DialogCase>& info)
{
    static const char* const wayNames[] = {"Ok", "Cancel", "Enter", "Escape"};
    return std::to_string(info.param.dialog.id) + wayNames[static_cast<int>(info.param.way)];
}

INSTANTIATE_TEST_SUITE_P(Options, RealWindowDialogEnd, ::testing::ValuesIn(dialogCases()), dialogCaseName);

// --- resizing during a render ---------------------------------------------

struct Resize {
    const char* name;
    int firstCx, firstCy;  // the frame's first new size
    int finalCx, finalCy;  // and its last
};

class RealWindowResize : public RealWindow, public ::testing::WithParamInterface<Resize> {};

// The bitmap does not follow the window: however the window is sized while
// a render is under way, the render completes and the window shows the
// bitmap's lower-left part. The sizes change while a selection holds the
// render back: the double-click that ends one selection (a zoom, which asks
// for a render) begins the next, its two clicks sent at once, so that the
// render cannot end before the resize, however fast it runs (it would have
// to end between two messages); a key ends that selection and lets the
// render go on. A work area smaller than the screen (a desktop with panels)
// lets the window outgrow the bitmap on screen.
TEST_P(RealWindowResize, RenderCompletesAndTheImageAreaMatches)
{
    const Resize r = GetParam();
    s.reserveMargins(280, 224);
    start();
    ASSERT_EQ(s.cxBitmap(), 1280 - 280) << "the work area is not the bitmap's width";
    completed();
    ASSERT_TRUE(s.moveFrame(0, 0));

    constexpr std::uint16_t limit = 20000;
    const std::size_t shown = openDialog("i", 50);
    retype(std::to_string(limit));
    ASSERT_TRUE(s.keys(dialogWindow, {"Return"}));
    ASSERT_EQ(dialogResult(shown, 50), 1);
    completed(shown);

    const ClientPlace c = place();
    const int ax = 150, ay = 120, bx = 430, by = 330;
    ASSERT_TRUE(s.doubleClick(c.screenX(ax), c.screenY(ay)));
    ASSERT_TRUE(s.moveTo(c.screenX(bx), c.screenY(by)));
    const std::size_t at = s.traceCount();
    ASSERT_TRUE(s.doubleClick(c.screenX(bx), c.screenY(by), 0));
    // Each size has reached the client (the layer reports it as it passes
    // it on) before the key that frees the render is sent.
    for (const auto& [cx, cy] : {std::pair{r.firstCx, r.firstCy}, std::pair{r.finalCx, r.finalCy}}) {
        const std::size_t before = s.traceCount();
        ASSERT_TRUE(s.resizeFrame(cx, cy));
        ASSERT_TRUE(s.waitTrace("client ", before, kUiTimeout)) << "the client kept its size";
    }
    const std::size_t resized = s.traceCount();
    ASSERT_TRUE(s.keys(s.frameWindow(), {"x"}));
    completed(at);
    const auto lines = s.traceLines();
    for (std::size_t i = at; i < resized; ++i)
        EXPECT_EQ(lines[i].find(kCompleted), std::string::npos) << "the render ended before the resize";

    const ClientPlace now = place();
    if (r.finalCy > r.firstCy) {
        EXPECT_GT(now.cx, s.cxBitmap());
        EXPECT_GT(now.cy - s.cyStatusLine(), s.cyBitmap());
    } else {
        EXPECT_LT(now.cx, s.cxBitmap());
        EXPECT_LT(now.cy - s.cyStatusLine(), s.cyBitmap());
    }
    expectImage(Params{zoomed(kStartView, s.cxBitmap(), s.cyBitmap(), ax, ay, bx, by), limit, 256});
    closeAndExpectExitZero();
}

INSTANTIATE_TEST_SUITE_P(Frame, RealWindowResize,
                         ::testing::Values(Resize{"EndingSmaller", 1150, 900, 500, 400},
                                           Resize{"EndingLarger", 500, 400, 1150, 900}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sys

namespace sys {
namespace {

// --- Wayland, natively ----------------------------------------------------

// What a screenshot shows of the image area, on a desktop that tells no
// program where its windows are: found where the reference's pels are.
struct Found {
    QPoint topLeft;  // the screen pixel of the area's top-left pel
    long mismatches = -1;
    QRect covered;  // what differs, on the screen
};

Found findImageArea(const QImage& shot, const Image& want)
{
    const auto pel = [&](int sx, int sy) { return shot.pixel(sx, sy) & 0xFFFFFFu; };
    // Pels spread over the area, tried at each place until too many differ.
    std::vector<QPoint> samples;
    for (int j = 1; j < 16; ++j)
        for (int i = 1; i < 16; ++i)
            samples.emplace_back(want.width * i / 16, want.height * j / 16);
    Found best;
    std::size_t bestMatches = 0;
    for (int oy = 0; oy + want.height <= shot.height(); ++oy) {
        for (int ox = 0; ox + want.width <= shot.width(); ++ox) {
            std::size_t matches = 0, misses = 0;
            for (const QPoint& p : samples) {
                if (pel(ox + p.x(), oy + want.height - 1 - p.y()) == want.at(p.x(), p.y()))
                    ++matches;
                else if (++misses > samples.size() / 4)
                    break;
            }
            if (matches > bestMatches) {
                bestMatches = matches;
                best.topLeft = QPoint(ox, oy);
            }
        }
    }
    if (bestMatches == 0)
        return best;
    best.mismatches = 0;
    for (int y = 0; y < want.height; ++y) {
        const int sy = best.topLeft.y() + want.height - 1 - y;
        for (int x = 0; x < want.width; ++x) {
            const int sx = best.topLeft.x() + x;
            if (pel(sx, sy) != want.at(x, y)) {
                ++best.mismatches;
                best.covered |= QRect(sx, sy, 1, 1);
            }
        }
    }
    return best;
}

class RealWindowWayland : public ::testing::TestWithParam<Desktop> {};

// The viewer on a Wayland compositor's headless back end, natively: it
// starts, completes its first image and shows it, opaque and exact, where
// only the completion box may stand over it; sway closes it from outside,
// and it ends with 0. (Weston's headless back end has no seat and no way to
// ask a window to close: the session ends it.)
TEST_P(RealWindowWayland, StartsCompletesShowsTheImageAndCloses)
{
    Session s(GetParam());
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.waitTrace("msgbox ", 0, kRenderTimeout).has_value()) << s.stderrText();

    // Natively no position is reported, only the client's size.
    int cx = 0, cy = 0;
    for (const std::string& line : s.traceLines()) {
        EXPECT_EQ(line.find(" at "), std::string::npos) << line;
        std::sscanf(line.c_str(), "client %d %d in", &cx, &cy);
    }
    ASSERT_GT(cx, 0);
    const int width = std::min(cx, s.cxBitmap());
    const int height = std::max(0, std::min(cy - s.cyStatusLine(), s.cyBitmap()));
    ASSERT_GT(width * height, 0);
    // The compositor places the frame and tells nothing of its panels and
    // decorations, so a frame whose client is the full-screen client area
    // may reach past the screen's right and bottom edges: the image area's
    // upper-left part is what surely stands on the screen.
    const Image whole = referenceImage(kStartView, s.cxBitmap(), s.cyBitmap(), width, height, kStartLimit, 256);
    constexpr int kScreenCx = 1280, kScreenCy = 1024;  // the session's screen
    Image want;
    want.width = std::min(width, kScreenCx - 100);
    want.height = std::min(height, kScreenCy - 200);
    for (int y = height - want.height; y < height; ++y)
        for (int x = 0; x < want.width; ++x)
            want.rgb.push_back(whole.at(x, y));

    // What reaches the screen may lag a frame behind the box.
    const auto deadline = std::chrono::steady_clock::now() + kUiTimeout;
    Found found;
    for (;;) {
        if (const auto shot = s.screenshot()) {
            found = findImageArea(*shot, want);
            if (found.mismatches >= 0 && found.covered.width() <= 480 && found.covered.height() <= 240)
                break;
        }
        if (std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_GE(found.mismatches, 0) << "the image area is not on the screen";
    // At most a message box stands over it.
    EXPECT_LE(found.covered.width(), 480) << found.mismatches << " pels differ";
    EXPECT_LE(found.covered.height(), 240) << found.mismatches << " pels differ";

    if (GetParam() == Desktop::Sway) {
        ASSERT_TRUE(s.closeFromCompositor()) << s.error();
        EXPECT_EQ(s.waitExit(), 0) << s.stderrText();
    } else {
        EXPECT_TRUE(s.running()) << s.stderrText();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktop, RealWindowWayland, ::testing::Values(Desktop::Weston, Desktop::Sway),
                         [](const auto& param) { return std::string(param.param == Desktop::Weston ? "Weston" : "Sway"); });

}  // namespace
}  // namespace sys
