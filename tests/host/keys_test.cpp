// Scan codes of host keys: X11 and Wayland report the kernel's key code
// plus 8, and only the codes that are the keyboard's one-byte scan codes
// are given.
#include <gtest/gtest.h>

#include "host/keys.h"

namespace {

TEST(ScanCode, KernelCodesLessTheOffsetOnXAndWayland)
{
    const struct {
        const char* name;
        quint32 native;
        UCHAR x11;    // on xcb and wayland
        UCHAR other;  // on any other platform
    } cases[] = {
        {"Escape", 9, 0x01, 0},
        {"A", 38, 0x1E, 0},
        {"Return", 36, 0x1C, 0},
        {"keypad 8", 80, 0x48, 0},
        {"F12, the last", 96, 0x58, 0},
        {"not a key", 0, 0, 0},
        {"below the offset", 5, 0, 0},
        {"a key of other keyboards", 8 + 0x55, 0, 0},
        {"Up, two bytes", 111, 0, 0},
        {"keypad Enter, two bytes", 104, 0, 0},
        {"beyond a byte", 8 + 300, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pm::host::scanCode(c.native, u"xcb"), c.x11);
        EXPECT_EQ(pm::host::scanCode(c.native, u"wayland"), c.x11);
        EXPECT_EQ(pm::host::scanCode(c.native, u"wayland-egl"), c.x11);
        EXPECT_EQ(pm::host::scanCode(c.native, u"offscreen"), c.other);
        EXPECT_EQ(pm::host::scanCode(c.native, u"vnc"), c.other);
    }
}

}  // namespace
