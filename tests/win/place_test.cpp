// A new frame's first place, and the full-screen client area, from what the
// host says of the screen and of a frame's decorations: whatever the window
// manager does with a maximised frame's borders, the first client is the
// full-screen client area, and its window lies inside the work area.
#include <gtest/gtest.h>

#include "pm/headless.h"
#include "pm/rc.h"
#include "pm/win.h"

namespace {

constexpr rc::MenuItem kPullDown[] = {{MIS_TEXT, 0, 10, "~Open"}};
constexpr rc::MenuItem kMenuBar[] = {{MIS_TEXT | MIS_SUBMENU, 0, rc::kNoId, "~File", kPullDown}};
constexpr auto kMenuBytes = rc::encodeMenu<rc::menuSize(kMenuBar)>(kMenuBar);
constexpr rc::Resource kTable[] = {{RT_MENU, 1, kMenuBytes}};
[[maybe_unused]] const bool bound = (rc::bindModuleResources(kTable), true);

LONG cxSized = -1, cySized = -1;

MRESULT SizeWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_SIZE) {
        cxSized = SHORT1FROMMP(mp2);
        cySized = SHORT2FROMMP(mp2);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Where a frame's window first stands, from the screen's top-left corner.
struct Place {
    LONG x, y, cx, cy;
};

struct Case {
    const char* name;
    LONG cyTitle;
    LONG border;
    Place place;
};

class FirstPlace : public ::testing::TestWithParam<Case> {};

TEST_P(FirstPlace, IsTheFullScreenClientAreaInsideTheWorkArea)
{
    const Case c = GetParam();
    pm::headless::Display d;
    d.cxScreen = d.cxWork = 1920;
    d.cyScreen = 1080;
    d.cyWork = 1040;  // a panel below
    d.cyTitle = c.cyTitle;
    d.border = c.border;
    d.cyMenu = 19;
    pm::headless::configure(d);

    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(WinRegisterClass(hab, "Sized", SizeWndProc, CS_SIZEREDRAW, 0));
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_SHELLPOSITION;
    HWND client = 0;
    const HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Sized", nullptr, 0, 0, 1, &client);
    ASSERT_NE(frame, 0u);

    const pm::headless::Frame p = pm::headless::frame(frame);
    EXPECT_EQ(p.x, c.place.x);
    EXPECT_EQ(p.y, c.place.y);
    EXPECT_EQ(p.cx, c.place.cx);
    EXPECT_EQ(p.cy, c.place.cy);
    // The client has all of the full-screen client area below the menu bar.
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN), c.place.cx);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN), c.place.cy);
    EXPECT_EQ(cxSized, WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN));
    EXPECT_EQ(cySized, WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN) - WinQuerySysValue(HWND_DESKTOP, SV_CYMENU));

    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

INSTANTIATE_TEST_SUITE_P(
    Decorations, FirstPlace,
    ::testing::Values(
        // Nothing decorates a window: it is the whole work area.
        Case{"None", 0, 0, {0, 0, 1920, 1040}},
        // A title bar, maximised or not: centred with it, it fills the work area.
        Case{"TitleBar", 19, 0, {0, 19, 1920, 1021}},
        // Borders that a maximised frame loses: the window stands where a
        // maximised one's does, and the borders reach past the work area.
        Case{"TitleBarAndBorders", 19, 4, {0, 19, 1920, 1021}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
