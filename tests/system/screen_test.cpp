// The viewer on a full-HD screen, as a user first meets it, at scale 1 and
// 2, with and without a window manager: the whole image at start, the
// status line at the scale of the menus, the pointer to the device pixel,
// and a maximised window whose image area is the bitmap's height.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/system/real_window.h"

namespace sys {
namespace {

constexpr int kScreenCx = 1920, kScreenCy = 1080;

struct ScreenCase {
    const char* name;
    std::vector<std::string> env;
    bool windowManager;
};

class RealScreen : public RealWindow, public ::testing::WithParamInterface<ScreenCase> {
protected:
    // Waits until the X server shows the frame maximised.
    bool waitMaximised()
    {
        const auto deadline = std::chrono::steady_clock::now() + kUiTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto r = runCommand({"xprop", "-id", s.frameWindow(), "_NET_WM_STATE"}, {"DISPLAY=" + s.display()});
            if (r.out.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
                r.out.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST_P(RealScreen, ShowsTheWholeImageAndMapsThePointerToThePel)
{
    const ScreenCase c = GetParam();
    s.setScreen(kScreenCx, kScreenCy);
    if (!c.windowManager)
        s.withoutWindowManager();
    start(c.env);
    std::size_t at = completed();

    // The first window's client is the full-screen client area: all of the
    // bitmap and the status line, every pel of it on the screen.
    const ClientPlace first = place();
    EXPECT_EQ(first.cx, s.cxBitmap());
    EXPECT_EQ(first.cy - s.cyStatusLine(), s.cyBitmap());
    EXPECT_GE(first.left, 0);
    EXPECT_GE(first.top, 0);
    EXPECT_LE(first.left + first.cx, kScreenCx);
    EXPECT_LE(first.top + first.cy, kScreenCy);
    expectImage(Params{});

    // The status line is as tall as the text of the menu bar above it, at
    // whatever scale the menus are.
    const auto frame = s.frameGeometry();
    ASSERT_TRUE(frame.has_value());
    const int cyMenu = first.top - frame->y;
    EXPECT_GE(s.cyStatusLine() * 10, cyMenu * 6) << "status line " << s.cyStatusLine() << ", menu bar " << cyMenu;
    EXPECT_LE(s.cyStatusLine(), cyMenu);

    // A zoom between pels of odd device coordinates (the leftmost but one
    // column among them): the rubber band and the new view follow the
    // pointer to the device pixel.
    const int ax = 1, ay = 301, bx = 961, by = 766;
    const Image before = expected(Params{});
    ASSERT_TRUE(s.doubleClick(first.screenX(ax), first.screenY(ay)));
    ASSERT_TRUE(s.moveTo(first.screenX(bx), first.screenY(by)));
    const auto band = s.waitForImage(withBand(before, ax, ay, bx, by));
    EXPECT_EQ(band.mismatches, 0) << "rubber band: " << band.first;
    at = s.traceCount();
    ASSERT_TRUE(s.click(first.screenX(bx), first.screenY(by)));
    completed(at);
    const View view = zoomed(kStartView, s.cxBitmap(), s.cyBitmap(), ax, ay, bx, by);
    expectImage(Params{view});

    if (!c.windowManager)
        return;  // the first window is as large as a maximised one would be

    // Maximised, the image area is exactly the bitmap's height: no strip
    // between the status line and the image. (On a scaled screen a window
    // manager's odd decorations can leave the window a device row short of
    // its whole logical pixels: the bottom row of the image then lies below
    // the window's edge, never a white row above the image.)
    ASSERT_TRUE(s.xdotool({"windowactivate", "--sync", s.frameWindow()}));
    ASSERT_EQ(runCommand({"wmctrl", "-i", "-r", s.frameWindow(), "-b", "add,maximized_vert,maximized_horz"},
                         {"DISPLAY=" + s.display()})
                  .status,
              0);
    ASSERT_TRUE(waitMaximised());
    const Image zoomedImage = referenceImage(view, s.cxBitmap(), s.cyBitmap(), s.cxBitmap(), s.cyBitmap(), kStartLimit, 256);
    const auto deadline = std::chrono::steady_clock::now() + kUiTimeout;
    Session::Diff diff;
    int hidden = -1;
    ClientPlace maximised;
    do {
        const auto shot = s.screenshot();
        const auto p = s.clientPlace();
        const auto g = s.frameGeometry();
        if (!shot || !p || !g)
            continue;
        maximised = *p;
        // The rows of the image area inside the window.
        hidden = std::max(0, maximised.top + maximised.cy - (g->y + g->cy));
        Image visible = zoomedImage;
        visible.height = std::max(0, zoomedImage.height - hidden);
        visible.rgb.erase(visible.rgb.begin(), visible.rgb.begin() + std::size_t(hidden) * std::size_t(visible.width));
        ClientPlace shown = maximised;
        shown.cy -= hidden;
        diff = s.compareImageArea(*shot, shown, visible);
        if (diff.mismatches == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(maximised.cx, s.cxBitmap());
    EXPECT_EQ(maximised.cy - s.cyStatusLine(), s.cyBitmap());
    EXPECT_GE(hidden, 0);
    EXPECT_LT(hidden, 2);
    EXPECT_EQ(diff.mismatches, 0) << diff.first;
    closeAndExpectExitZero();
}

INSTANTIATE_TEST_SUITE_P(
    FullHd, RealScreen,
    ::testing::Values(ScreenCase{"Scale1", {}, true}, ScreenCase{"Scale1WithoutWindowManager", {}, false},
                      ScreenCase{"Scale2", {"QT_SCALE_FACTOR=2"}, true},
                      ScreenCase{"Scale2WithoutWindowManager", {"QT_SCALE_FACTOR=2"}, false},
                      ScreenCase{"ScreenScale2", {"QT_SCREEN_SCALE_FACTORS=2"}, true}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sys
