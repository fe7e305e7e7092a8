// The viewer as a user meets it: started on a display of its own, driven
// with the mouse and keyboard, and its image area compared pel for pel with
// an independent reference render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "tests/system/reference.h"
#include "tests/system/session.h"

namespace sys {
namespace {

constexpr std::uint16_t kStartLimit = 500;

struct Params {
    View view = kStartView;
    std::uint16_t limit = kStartLimit;
    int colours = 256;
};

class RealWindow : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& env = {})
    {
        ASSERT_TRUE(s.start(env)) << s.error();
        // The layer's text box gives the status line; the bitmap is the
        // full-screen client area less the menu bar and the status line.
        ASSERT_GT(s.cyStatusLine(), 0);
        ASSERT_GT(s.cxBitmap(), 0);
    }

    ClientPlace place()
    {
        const auto p = s.clientPlace();
        EXPECT_TRUE(p.has_value());
        return p.value_or(ClientPlace{});
    }

    // The reference of the part of the bitmap that the client shows.
    Image expected(const Params& p)
    {
        const ClientPlace c = place();
        const int width = std::min(c.cx, s.cxBitmap());
        const int height = std::max(0, std::min(c.cy - s.cyStatusLine(), s.cyBitmap()));
        return referenceImage(p.view, s.cxBitmap(), s.cyBitmap(), width, height, p.limit, p.colours);
    }

    void expectImage(const Params& p)
    {
        const Image want = expected(p);
        ASSERT_GT(want.width * want.height, 0);
        const auto diff = s.waitForImage(want);
        EXPECT_EQ(diff.mismatches, 0) << diff.first;
    }

    // The completion box of the render that follows trace line `from`, closed
    // with Enter; the trace index after it.
    std::size_t completed(std::size_t from = 0)
    {
        const auto next = s.acceptCompletion(from);
        EXPECT_TRUE(next.has_value()) << "no completion box; the viewer said:\n" << s.stderrText();
        return next.value_or(s.traceCount());
    }

    // No completion box shows up after trace line `from` for a while: no
    // render was restarted.
    void expectNoRestart(std::size_t from)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const auto lines = s.traceLines();
        for (std::size_t i = from; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].find(kCompleted), std::string::npos) << "a render was restarted";
    }

    // Opens an Options menu item by keyboard; the dialog's trace index.
    std::size_t openDialog(const std::string& mnemonic, int id)
    {
        const std::size_t from = s.traceCount();
        EXPECT_TRUE(s.keys(s.frameWindow(), {"alt+o"}));
        EXPECT_TRUE(s.keys(s.frameWindow(), {mnemonic}));
        const auto shown = s.waitTrace("dialog " + std::to_string(id), from, kUiTimeout);
        EXPECT_TRUE(shown.has_value()) << "dialog " << id << " did not open";
        const auto window = s.waitTrace("dialog-window ", shown.value_or(from), kUiTimeout);
        dialogWindow = window ? Session::windowOf(s.traceLines()[*window]) : std::string();
        return shown.value_or(from);
    }

    // The screen centre of control `id` of the dialog opened at trace `from`.
    std::pair<int, int> controlCentre(std::size_t from, int id)
    {
        const auto lines = s.traceLines();
        const std::string prefix = "control " + std::to_string(id) + " ";
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i].rfind(prefix, 0) != 0)
                continue;
            int cid, x, y, cx, cy;
            if (std::sscanf(lines[i].c_str(), "control %d %d %d %d %d", &cid, &x, &y, &cx, &cy) != 5)
                break;
            const auto info = runCommand({"xwininfo", "-id", dialogWindow}, {"DISPLAY=" + s.display()});
            const auto at = [&](const char* name) {
                const auto p = info.out.find(name);
                return p == std::string::npos ? 0 : std::atoi(info.out.c_str() + p + std::strlen(name));
            };
            return {at("Absolute upper-left X:") + x + cx / 2, at("Absolute upper-left Y:") + y + cy / 2};
        }
        ADD_FAILURE() << "control " << id << " not in the trace";
        return {0, 0};
    }

    // Replaces the text of the focused entry field.
    void retype(const std::string& text)
    {
        EXPECT_TRUE(s.keys(dialogWindow, {"Home", "shift+End", "BackSpace"}));
        if (!text.empty()) {
            EXPECT_TRUE(s.typeText(dialogWindow, text));
        }
    }

    // Waits for the dialog opened at `from` to end; its result.
    int dialogResult(std::size_t from, int id)
    {
        const auto end = s.waitTrace("dialog-end " + std::to_string(id) + " ", from, kUiTimeout);
        EXPECT_TRUE(end.has_value()) << "dialog " << id << " did not end";
        if (!end)
            return -1;
        return std::atoi(s.traceLines()[*end].c_str() + std::strlen("dialog-end  ") + std::to_string(id).size());
    }

    void closeAndExpectExitZero()
    {
        ASSERT_TRUE(s.running()) << "the viewer ended early:\n" << s.stderrText();
        EXPECT_TRUE(s.closeFromWindowManager()) << s.error();
        EXPECT_EQ(s.waitExit(), 0) << s.stderrText();
    }

    Session s;
    std::string dialogWindow;
};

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

// The image with the rubber band's solid inverted block between two corners
// (right and top edges excluded).
Image withBand(Image image, int ax, int ay, int bx, int by)
{
    for (int y = std::min(ay, by); y < std::max(ay, by); ++y)
        for (int x = std::min(ax, bx); x < std::max(ax, bx); ++x)
            image.rgb[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] ^= 0xFFFFFF;
    return image;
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
    ASSERT_TRUE(s.resizeFrame(fcx + 40, fcy + 30));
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
    const std::size_t shown = openDialog("i", 50);
    retype("0");
    ASSERT_TRUE(s.keys(dialogWindow, {"Return"}));
    const auto box = s.waitTrace("msgbox ", shown, kUiTimeout);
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
    const std::size_t shown = openDialog("i", 50);
    retype("0");
    ASSERT_TRUE(s.keys(dialogWindow, {"Return"}));
    const auto box = s.waitTrace("msgbox ", shown, kUiTimeout);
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
// a render runs, the render completes and the window shows the bitmap's
// lower-left part. A work area smaller than the screen (a desktop with
// panels) lets the window outgrow the bitmap on screen.
TEST_P(RealWindowResize, RenderCompletesAndTheImageAreaMatches)
{
    const Resize r = GetParam();
    s.reserveMargins(280, 224);
    start();
    ASSERT_EQ(s.cxBitmap(), 1280 - 280) << "the work area is not the bitmap's width";
    std::size_t at = completed();
    ASSERT_TRUE(s.moveFrame(0, 0));

    // A limit that makes the render last a few seconds.
    constexpr std::uint16_t limit = 20000;
    const std::size_t shown = openDialog("i", 50);
    retype(std::to_string(limit));
    ASSERT_TRUE(s.keys(dialogWindow, {"Return"}));
    ASSERT_EQ(dialogResult(shown, 50), 1);
    at = s.traceCount();
    ASSERT_TRUE(s.resizeFrame(r.firstCx, r.firstCy));
    ASSERT_TRUE(s.resizeFrame(r.finalCx, r.finalCy));
    const std::size_t resized = s.traceCount();
    completed(at);
    const auto lines = s.traceLines();
    for (std::size_t i = at; i < resized; ++i)
        EXPECT_EQ(lines[i].find(kCompleted), std::string::npos) << "the render ended before the resize";

    const ClientPlace c = place();
    if (r.finalCy > r.firstCy) {
        EXPECT_GT(c.cx, s.cxBitmap());
        EXPECT_GT(c.cy - s.cyStatusLine(), s.cyBitmap());
    } else {
        EXPECT_LT(c.cx, s.cxBitmap());
        EXPECT_LT(c.cy - s.cyStatusLine(), s.cyBitmap());
    }
    expectImage(Params{kStartView, limit, 256});
    closeAndExpectExitZero();
}

INSTANTIATE_TEST_SUITE_P(Frame, RealWindowResize,
                         ::testing::Values(Resize{"EndingSmaller", 1150, 900, 500, 400},
                                           Resize{"EndingLarger", 500, 400, 1150, 900}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sys
