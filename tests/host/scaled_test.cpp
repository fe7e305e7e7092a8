// On a display with a scale factor one pel is still one device pixel: the
// client's surface has the device size and mouse positions are converted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <cstdlib>
#include <vector>

#include "host/frame.h"
#include "pm/win.h"

namespace {

// Static initialization runs before main, so the factor is in the environment before any
// QApplication can exist; Qt reads it at startup and a later change would have no effect.
const bool scaled = [] {
    ::setenv("QT_SCALE_FACTOR", "2", 1);
    return true;
}();

std::vector<QMSG> received;

MRESULT RecordingWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    // Time and pointer position are stored as zero, so tests can rely only on the window, message
    // and parameters.
    received.push_back(QMSG{hwnd, msg, mp1, mp2, 0, {0, 0}});
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST(Scaled, OnePelIsOneDevicePixel)
{
    ASSERT_TRUE(scaled);
    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(WinRegisterClass(hab, "Recording", RecordingWndProc, CS_SIZEREDRAW, 0));
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_SHELLPOSITION | FCF_TASKLIST;
    HWND client = 0;
    const HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Recording", nullptr, 0, 0, 1, &client);
    ASSERT_NE(frame, 0u);
    pm::host::ClientWidget* widget = pm::host::clientWidget(client);
    QWidget* window = widget->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(widget->devicePixelRatioF(), 2.0);

    const LONG cx = widget->surface()->cx();
    const LONG cy = widget->surface()->cy();
    EXPECT_EQ(cx, widget->width() * 2);
    EXPECT_EQ(cy, widget->height() * 2);
    EXPECT_EQ(widget->surface()->ratio(), 2.0);
    // The first WM_SIZE is in device pixels.
    ASSERT_GE(received.size(), 2u);
    // Index 1 because exactly one message reaches the client before its first size.
    EXPECT_EQ(received[1].msg, WM_SIZE);
    EXPECT_EQ(SHORT1FROMMP(received[1].mp2), cx);
    EXPECT_EQ(SHORT2FROMMP(received[1].mp2), cy);

    received.clear();
    // The click goes to the top-level window, so the client point is mapped to that window's
    // logical coordinates.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, QPoint(10, 20)));
    // Queued behind the click; the default handling of WM_CLOSE posts WM_QUIT, which ends the loop
    // below.
    WinPostMsg(client, WM_CLOSE, nullptr, nullptr);
    QMSG q;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &q);
    std::erase_if(received, [](const QMSG& m) { return m.msg != WM_BUTTON1DOWN; });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMP(received[0].mp1)), 20);
    // Logical y 20 is device row 40 from the top; PM counts rows from the bottom starting at 0,
    // hence cy - 1 - 40.
    EXPECT_EQ(static_cast<SHORT>(SHORT2FROMMP(received[0].mp1)), cy - 1 - 40);

    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

}  // namespace
