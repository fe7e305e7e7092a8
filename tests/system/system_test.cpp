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
        EXPECT_FALSE(s.waitTrace("msgbox ", from, Seconds{1.5}).has_value()) << "a render was restarted";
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
        EXPECT_TRUE(s.closeFromWindowManager());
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

}  // namespace
}  // namespace sys
