// The standard frame on Qt's offscreen platform: creation and destruction,
// sizes and painting, presentation of the client's surface, host input in
// the platform's terms, capture, closing, and message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/frame.h"
#include "pm/gpi.h"
#include "pm/rc.h"
#include "pm/win.h"
#include "port/port.h"
#include "tests/support/sequence.h"

namespace {

// The frames' own resources, id 1: a menu bar of one pull-down and an icon.
constexpr USHORT kResources = 1;
constexpr rc::MenuItem kFileMenu[] = {
    {MIS_TEXT, 0, 10, "~Open..."},  {MIS_TEXT, 0, 11, "Sa~ve"},
    {MIS_TEXT, 0, 12, "~Print..."}, {MIS_SEPARATOR, MIA_DISABLED, rc::kNoId, nullptr},
    {MIS_TEXT, 0, 13, "~Quit"},
};
constexpr rc::MenuItem kMenuBar[] = {
    {MIS_TEXT | MIS_SUBMENU, 0, rc::kNoId, "~File", kFileMenu},
};
constexpr const char* kIconRows[8] = {
    "        ", " ###### ", " #....# ", " #.##.# ", " #.##.# ", " #....# ", " ###### ", "        ",
};
constexpr auto kMenuBytes = rc::encodeMenu<rc::menuSize(kMenuBar)>(kMenuBar);
constexpr auto kIconBytes = rc::encodeIcon(kIconRows);
constexpr rc::Resource kTable[] = {
    {RT_POINTER, kResources, kIconBytes},
    {RT_MENU, kResources, kMenuBytes},
};
[[maybe_unused]] const bool bound = (rc::bindModuleResources(kTable), true);

using support::Follows;
using support::Step;
using Steps = std::vector<Step>;

support::Recorder<support::Message> received;
// Mouse moves, which the host merges: where a test does not look for them
// they may come in between.
const std::function<bool(const support::Message&)> moves = [](const support::Message& m) {
    return m.msg == WM_MOUSEMOVE;
};
ULONG refuseCreate = 0;
// What the window procedure does with one message, for tests that need it.
USHORT actOn = 0;
void (*action)(HWND) = nullptr;

MRESULT RecordingWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    support::record(received, hwnd, msg, mp1, mp2);
    if (msg == actOn && action != nullptr)
        action(hwnd);
    switch (msg) {
    case WM_CREATE:
        return MRFROMLONG(refuseCreate);
    case WM_PAINT:
        WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        return nullptr;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

QMessageBox* openBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

MRESULT SentinelWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

ULONG pack(LONG lo, LONG hi) { return static_cast<USHORT>(lo) | (static_cast<ULONG>(static_cast<USHORT>(hi)) << 16); }

class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        received.clear();
        refuseCreate = 0;
        actOn = 0;
        action = nullptr;
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, 0u);
        ASSERT_TRUE(WinRegisterClass(hab, "Recording", RecordingWndProc, CS_SIZEREDRAW, 0));
    }
    void TearDown() override
    {
        if (frame != 0)
            WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    }
    void create()
    {
        ULONG flags = 0x00004C3F;
        frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Recording", nullptr, 0, 0, 1, &client);
        ASSERT_NE(frame, 0u);
        ASSERT_NE(client, 0u);
        widget = pm::host::clientWidget(client);
        ASSERT_NE(widget, nullptr);
        window = qobject_cast<QMainWindow*>(widget->window());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        settle();
        received.clear();
    }
    // Lets the host deliver what it has, then runs the loop until everything
    // queued by then has been dispatched and every invalid window painted:
    // an object window made after the others is painted last.
    void settle()
    {
        QCoreApplication::processEvents();
        if (sentinel == 0) {
            ASSERT_TRUE(WinRegisterClass(hab, "Sentinel", SentinelWndProc, 0, 0));
            sentinel = WinCreateWindow(HWND_OBJECT, "Sentinel", nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
        }
        WinInvalidateRect(sentinel, nullptr, FALSE);
        QMSG q;
        while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) {
            WinDispatchMsg(hab, &q);
            if (q.hwnd == sentinel && q.msg == WM_PAINT)
                break;
        }
    }
    QPoint inWindow(int x, int y) const { return widget->mapTo(window, QPoint(x, y)); }
    // What the client shows at pel (x, y), lower-left origin, as the widget
    // paints it.
    std::uint32_t shown(LONG x, LONG y) const
    {
        return widget->grab().toImage().pixel(int(x), int(cy() - 1 - y)) & 0x00FFFFFFu;
    }
    // A presentation space on the client's window device context, in RGB
    // mode or with the default colour table.
    HPS windowPS(bool rgb) const
    {
        SIZEL size{0, 0};
        const HPS hps = GpiCreatePS(hab, WinOpenWindowDC(client), &size,
                                    PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC);
        if (rgb)
            GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
        return hps;
    }
    LONG cy() const { return widget->surface()->cy(); }
    LONG cx() const { return widget->surface()->cx(); }

    HAB hab = 0;
    HMQ hmq = 0;
    HWND frame = 0;
    HWND client = 0;
    HWND sentinel = 0;
    pm::host::ClientWidget* widget = nullptr;
    QMainWindow* window = nullptr;
};

TEST_F(Frame, TheApplicationIsMadeOnlyWhenTheDisplayIsNeeded)
{
    // A queue and its object windows do without.
    const HWND w = WinCreateWindow(HWND_OBJECT, "Recording", nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
    WinPostMsg(w, WM_CLOSE, nullptr, nullptr);
    QMSG q;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &q);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    create();
    EXPECT_NE(QCoreApplication::instance(), nullptr);
}

TEST_F(Frame, LifeOfTheClientInOrder)
{
    ULONG flags = 0x00004C3F;
    frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Recording", nullptr, 0, 0, 1, &client);
    ASSERT_NE(frame, 0u);
    widget = pm::host::clientWidget(client);
    window = qobject_cast<QMainWindow*>(widget->window());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();
    const Steps expected = {
        {WM_CREATE, 0, 0},
        {WM_SIZE, 0, pack(cx(), cy())},
        {WM_PAINT, 0, 0},
    };
    EXPECT_TRUE(Follows(received.steps(), expected));
    received.clear();
    EXPECT_TRUE(WinDestroyWindow(frame));
    EXPECT_TRUE(Follows(received.steps(), (Steps{{WM_DESTROY, 0, 0}})));
    EXPECT_EQ(pm::host::clientWidget(client), nullptr);
    EXPECT_FALSE(WinPostMsg(client, WM_USER, nullptr, nullptr));
    frame = 0;
}

TEST_F(Frame, HasTheHostsDecorationsMenuAndIcon)
{
    create();
    EXPECT_TRUE(window->isVisible());
    // No title given: the frame shows its client's class.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Recording"));
    EXPECT_FALSE(window->windowIcon().isNull());
    const Qt::WindowFlags f = window->windowFlags();
    for (Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(f.testFlag(hint)) << hint;
    // The client fills the frame below the menu bar.
    EXPECT_EQ(window->centralWidget(), widget);
    EXPECT_GT(cx(), 0);
    EXPECT_GT(cy(), 0);

    const QList<QAction*> bar = window->menuBar()->actions();
    ASSERT_EQ(bar.size(), 1);
    EXPECT_EQ(bar[0]->text(), QStringLiteral("&File"));
    QMenu* file = bar[0]->menu();
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    ASSERT_EQ(items.size(), 5);
    const char* texts[] = {"&Open...", "Sa&ve", "&Print...", "", "&Quit"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(items[i]->text(), QString::fromLatin1(texts[i])) << i;
        EXPECT_EQ(items[i]->isSeparator(), i == 3) << i;
    }
}

TEST_F(Frame, MenuItemsSendTheirIdToTheClient)
{
    create();
    const QList<QAction*> items = window->menuBar()->actions()[0]->menu()->actions();
    items[1]->trigger();
    items[4]->trigger();
    items[3]->trigger();  // the separator does nothing
    settle();
    const Steps expected = {
        {WM_COMMAND, 11, CMDSRC_MENU},
        {WM_COMMAND, 13, CMDSRC_MENU},
    };
    EXPECT_TRUE(Follows(received.steps(), expected));
}

TEST_F(Frame, AltAndTheMnemonicOpenTheMenu)
{
    create();
    QTest::keyClick(window->windowHandle(), Qt::Key_F, Qt::AltModifier);
    QMenu* file = window->menuBar()->actions()[0]->menu();
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 5000));
    file->hide();
}

TEST_F(Frame, RefusedCreationGivesNoFrame)
{
    refuseCreate = 1;
    ULONG flags = 0x00004C3F;
    client = 0x1234;
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Recording", nullptr, 0, 0, 1, &client), 0u);
    EXPECT_EQ(client, 0u);
    EXPECT_TRUE(Follows(received.steps(), (Steps{{WM_CREATE, 0, 0}})));
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(Frame, MissingResourcesGiveNoFrame)
{
    ULONG flags = 0x00004C3F;
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Recording", nullptr, 0, 0, 77, &client), 0u);
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Unregistered", nullptr, 0, 0, 1, &client), 0u);
    EXPECT_TRUE(received.steps().empty());
}

TEST_F(Frame, ResizeGivesOneSizeAndOnePaint)
{
    create();
    const LONG oldCx = cx();
    const LONG oldCy = cy();
    window->resize(window->width() + 37, window->height() - 21);
    settle();
    const Steps expected = {
        {WM_SIZE, pack(oldCx, oldCy), pack(oldCx + 37, oldCy - 21)},
        {WM_PAINT, 0, 0},
    };
    EXPECT_TRUE(Follows(received.steps(), expected));
}

// Every size the client takes reaches it, down to nothing below the menu bar
// and back, with the old size and the new.
TEST_F(Frame, EverySizeDownToEmptyReachesTheClient)
{
    create();
    const int bar = window->menuBar()->height();
    struct Case {
        QSize frame;
        LONG cx, cy;
    };
    const Case cases[] = {
        {QSize(1, 1), 1, 0},              // the frame keeps its menu bar: nothing is left
        {QSize(200, bar + 50), 200, 50},  // and back
        {QSize(300, 1), 300, 0},
        {QSize(1, bar + 1), 1, 1},
        {QSize(1, 1), 1, 0},
        {QSize(250, bar + 80), 250, 80},
    };
    LONG oldCx = cx(), oldCy = cy();
    for (const Case& c : cases) {
        received.clear();
        window->resize(c.frame);
        settle();
        ASSERT_EQ(window->height(), std::max(c.frame.height(), bar)) << c.frame.width() << "x" << c.frame.height();
        const Steps expected = {{WM_SIZE, pack(oldCx, oldCy), pack(c.cx, c.cy)}, {WM_PAINT, 0, 0}};
        EXPECT_TRUE(Follows(received.steps(), expected)) << c.frame.width() << "x" << c.frame.height();
        // The pixels drawn on have that size too.
        EXPECT_EQ(widget->surface()->cx(), c.cx);
        EXPECT_EQ(widget->surface()->cy(), c.cy);
        oldCx = c.cx;
        oldCy = c.cy;
    }
}

TEST_F(Frame, CloseButtonAsksTheClientAndEndsTheLoop)
{
    create();
    window->windowHandle()->close();
    EXPECT_TRUE(window->isVisible());
    QCoreApplication::processEvents();
    QMSG q;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &q);
    EXPECT_TRUE(Follows(received.steps(), (Steps{{WM_CLOSE, 0, 0}})));
}

// A frame leaves the screen before its client hears of its end: however
// long the client then takes (waiting for its render thread), the user sees
// the window gone.
TEST_F(Frame, DestroyedFrameIsHiddenBeforeTheClientEnds)
{
    create();
    static QPointer<QMainWindow> shown;
    static bool visibleAtDestroy = true;
    shown = window;
    visibleAtDestroy = true;
    actOn = WM_DESTROY;
    action = [](HWND) { visibleAtDestroy = shown != nullptr && shown->isVisible(); };
    EXPECT_TRUE(WinDestroyWindow(frame));
    frame = 0;
    EXPECT_FALSE(visibleAtDestroy);
}

// Mouse and keys --------------------------------------------------------

TEST_F(Frame, MouseInPlatformOrderWithTheOriginAtTheLowerLeft)
{
    create();
    QWindow* w = window->windowHandle();
    QTest::mouseClick(w, Qt::LeftButton, {}, inWindow(10, 20));
    QTest::mouseDClick(w, Qt::LeftButton, {}, inWindow(30, 0));
    QTest::mouseClick(w, Qt::RightButton, Qt::ShiftModifier, inWindow(0, 5));
    QTest::mouseDClick(w, Qt::MiddleButton, {}, inWindow(7, 8));
    settle();
    const ULONG a = pack(10, cy() - 1 - 20);
    const ULONG b = pack(30, cy() - 1);
    const ULONG c = pack(0, cy() - 1 - 5);
    const ULONG d = pack(7, cy() - 1 - 8);
    const ULONG shift = pack(0, KC_SHIFT);
    const Steps expected = {
        {WM_BUTTON1DOWN, a, 0},   {WM_BUTTON1UP, a, 0}, {WM_BUTTON1DOWN, b, 0},     {WM_BUTTON1UP, b, 0},
        {WM_BUTTON1DBLCLK, b, 0}, {WM_BUTTON1UP, b, 0}, {WM_BUTTON2DOWN, c, shift}, {WM_BUTTON2UP, c, shift},
        {WM_BUTTON3DOWN, d, 0},   {WM_BUTTON3UP, d, 0}, {WM_BUTTON3DBLCLK, d, 0},   {WM_BUTTON3UP, d, 0},
    };
    EXPECT_TRUE(Follows(received.steps(), expected, moves));
}

TEST_F(Frame, MovesAreReportedAndCoalesced)
{
    create();
    QWindow* w = window->windowHandle();
    for (int x = 0; x < 20; ++x)
        QTest::mouseMove(w, inWindow(x, 3));
    settle();
    // Moves that wait in the queue merge into the latest position.
    ASSERT_FALSE(received.steps().empty());
    EXPECT_LT(received.steps().size(), 20u);
    EXPECT_TRUE(matches(received.steps().back(), Step{WM_MOUSEMOVE, pack(19, cy() - 1 - 3), 0}));
    for (const support::Message& r : received.steps())
        EXPECT_EQ(r.msg, WM_MOUSEMOVE);
}

TEST_F(Frame, CaptureRoutesEveryMouseMessageToTheWindow)
{
    create();
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, client));
    // Over the menu bar, above the client: y beyond the top.
    const QPoint overMenu = window->menuBar()->geometry().center();
    const QPoint clientOrigin = inWindow(0, 0);
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, overMenu);
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, overMenu);
    settle();
    const LONG x = overMenu.x() - clientOrigin.x();
    const LONG y = cy() - 1 - (overMenu.y() - clientOrigin.y());
    EXPECT_GE(y, cy());
    const Steps expected = {{WM_BUTTON1DOWN, pack(x, y), 0}, {WM_BUTTON1UP, pack(x, y), 0}};
    EXPECT_TRUE(Follows(received.steps(), expected, moves));

    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, NULLHANDLE));
    received.clear();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, overMenu);
    settle();
    EXPECT_TRUE(Follows(received.steps(), Steps{}, moves));
    EXPECT_FALSE(WinSetCapture(HWND_OBJECT, client));
    EXPECT_FALSE(WinSetCapture(HWND_DESKTOP, 0x7FFFFFF0));
}

TEST_F(Frame, EveryKeyPressAndReleaseIsACharMessage)
{
    create();
    QWindow* w = window->windowHandle();
    QTest::keyClick(w, Qt::Key_A);
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::keyPress(w, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyRelease(w, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(w, Qt::Key_Tab);
    settle();
    const ULONG one = 1u << 16;  // repeat count 1
    const Steps expected = {
        {WM_CHAR, KC_CHAR | one, 'a'},
        {WM_CHAR, KC_CHAR | KC_KEYUP | one, 'a'},
        {WM_CHAR, KC_CHAR | KC_VIRTUALKEY | one, pack(0x1B, VK_ESC)},
        {WM_CHAR, KC_CHAR | KC_VIRTUALKEY | KC_KEYUP | one, pack(0x1B, VK_ESC)},
        {WM_CHAR, KC_VIRTUALKEY | KC_SHIFT | one, pack(0, VK_SHIFT)},
        {WM_CHAR, KC_VIRTUALKEY | KC_SHIFT | one, pack(0, VK_LEFT)},
        {WM_CHAR, KC_VIRTUALKEY | KC_SHIFT | KC_KEYUP | one, pack(0, VK_LEFT)},
        {WM_CHAR, KC_VIRTUALKEY | KC_KEYUP | one, pack(0, VK_SHIFT)},
        {WM_CHAR, KC_CHAR | KC_VIRTUALKEY | one, pack('\t', VK_TAB)},
        {WM_CHAR, KC_CHAR | KC_VIRTUALKEY | KC_KEYUP | one, pack('\t', VK_TAB)},
    };
    EXPECT_TRUE(Follows(received.steps(), expected));
}

// The surface and its presentation ---------------------------------------

// Counts the paint events a widget gets.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

TEST_F(Frame, ManyChangesMakeOnePresentation)
{
    create();
    const HPS hps = windowPS(true);
    // With the main thread drawing nothing, each paint is a presentation of
    // other threads' changes. Let any presentation of the first paint go by.
    PaintCount paints(widget);
    QTest::qWait(100);
    const int before = paints.count;
    // A render thread fills band after band while the main thread is busy.
    const LONG height = cy(), width = cx();
    std::thread bands([=] {
        for (LONG band = 0; band < 200; ++band) {
            const LONG y = band % height;
            GpiSetColor(hps, 0x00102030 + band);
            POINTL points[2] = {{0, y}, {width, y + 1}};
            GpiBitBlt(hps, NULLHANDLE, 2, points, ROP_PATCOPY, BBO_OR);
        }
    });
    bands.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > before; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(paints.count, before + 1);
    // What reaches the screen is each row's last band.
    for (LONG y : {LONG(0), LONG(57), LONG(199 % height)}) {
        LONG last = y;
        while (last + height < 200)
            last += height;
        EXPECT_EQ(shown(5, y), 0x00102030u + std::uint32_t(last)) << y;
    }
    GpiDestroyPS(hps);
}

TEST_F(Frame, BandsFromAnotherThreadReachTheScreenWhileTheLoopRuns)
{
    create();
    const HPS hps = windowPS(false);
    // With the main thread drawing nothing, each paint is a presentation of
    // other threads' changes. Let any presentation of the first paint go by.
    PaintCount paints(widget);
    QTest::qWait(100);
    const int before = paints.count;
    constexpr int kBands = 500;
    const LONG width = cx();
    const LONG height = cy();
    const HWND target = client;
    // Like the render thread: fills band after band, then posts.
    std::thread render([=] {
        GpiSetColor(hps, CLR_BLUE);
        for (int band = 0; band < kBands; ++band) {
            const LONG y = band % height;
            POINTL points[2] = {{0, y}, {width, y + 1}};
            GpiBitBlt(hps, NULLHANDLE, 2, points, ROP_PATCOPY, BBO_IGNORE);
        }
        WinPostMsg(target, WM_USER + 5, nullptr, nullptr);
    });
    QMSG q;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &q);
        if (q.msg == WM_USER + 5)
            break;
    }
    render.join();
    // The last presentation comes within a frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > before; }, 5000));
    EXPECT_EQ(shown(0, 0), 0x000000FFu);
    const int presented = paints.count - before;
    EXPECT_GE(presented, 1);
    EXPECT_LT(presented, kBands);
    GpiDestroyPS(hps);
}

TEST_F(Frame, ResizeKeepsPixelsFromTheLowerLeftAndWhitensTheRest)
{
    create();
    const HPS hps = windowPS(true);
    GpiSetColor(hps, 0x00123456);
    POINTL all[2] = {{0, 0}, {cx(), cy()}};
    GpiBitBlt(hps, NULLHANDLE, 2, all, ROP_PATCOPY, BBO_OR);
    const LONG oldCx = cx();
    const LONG oldCy = cy();
    window->resize(window->width() + 10, window->height() + 10);
    settle();
    ASSERT_EQ(cx(), oldCx + 10);
    EXPECT_EQ(shown(0, 0), 0x00123456u);
    EXPECT_EQ(shown(oldCx - 1, oldCy - 1), 0x00123456u);
    EXPECT_EQ(shown(oldCx, oldCy - 1), 0x00FFFFFFu);
    EXPECT_EQ(shown(0, oldCy), 0x00FFFFFFu);
    GpiDestroyPS(hps);
}

// The layer's pixels carry a zero top byte; a window with an alpha channel
// (a Wayland buffer) must still get them opaque, in their colours.
TEST_F(Frame, WhatTheClientShowsIsOpaque)
{
    create();
    const HPS hps = windowPS(true);
    const auto colour = [](LONG x) { return x % 3 == 0 ? 0x000000 : (x % 3 == 1 ? 0x123456 : 0xFFFFFF); };
    for (LONG x = 0; x < cx(); ++x) {
        GpiSetColor(hps, colour(x));
        POINTL column[2] = {{x, 0}, {x + 1, cy()}};
        GpiBitBlt(hps, NULLHANDLE, 2, column, ROP_PATCOPY, BBO_OR);
    }
    settle();
    // A corner of it: Qt draws large images on threads of its own, which the
    // thread checker cannot see into.
    QImage shown(std::min(widget->width(), 64), std::min(widget->height(), 48), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    widget->render(&shown, QPoint(0, 0), QRegion(0, 0, shown.width(), shown.height()));
    long translucent = 0, wrong = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb got = shown.pixel(x, y);
            translucent += qAlpha(got) != 255;
            wrong += LONG(got & 0xFFFFFFu) != colour(x);
        }
    }
    EXPECT_EQ(translucent, 0);
    EXPECT_EQ(wrong, 0);
    GpiDestroyPS(hps);
}

TEST_F(Frame, WindowDeviceContextDrawsOnTheClient)
{
    create();
    const HDC hdc = WinOpenWindowDC(client);
    ASSERT_NE(hdc, 0u);
    EXPECT_EQ(WinOpenWindowDC(client), hdc);
    EXPECT_EQ(WinOpenWindowDC(frame), 0u);
    SIZEL size{0, 0};
    const HPS hps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC);
    ASSERT_NE(hps, 0u);
    GpiErase(hps);
    RECTL r{2, 3, 6, 5};
    EXPECT_TRUE(WinInvertRect(hps, &r));
    const std::uint32_t erased = shown(0, 0);
    EXPECT_EQ(shown(2, 3), erased ^ 0x00FFFFFFu);
    EXPECT_EQ(shown(5, 4), erased ^ 0x00FFFFFFu);
    EXPECT_EQ(shown(5, 5), erased);
    EXPECT_EQ(shown(6, 4), erased);
    EXPECT_TRUE(WinInvertRect(hps, &r));
    EXPECT_EQ(shown(2, 3), erased);
    GpiDestroyPS(hps);
}

// What reaches the host is opaque: a compositor that uses the alpha byte
// (Wayland's do) must see an opaque image, whatever the layer's pixels hold
// in their top byte.
TEST_F(Frame, PresentedImageIsOpaque)
{
    create();
    const HPS hps = windowPS(true);
    GpiErase(hps);
    GpiSetColor(hps, 0x000000);
    POINTL points[2] = {{0, 0}, {cx() / 2, cy() / 2}};
    GpiBitBlt(hps, NULLHANDLE, 2, points, ROP_PATCOPY, BBO_OR);
    RECTL band{1, 1, cx() / 3, cy() / 3};
    WinInvertRect(hps, &band);
    QImage onto(widget->size(), QImage::Format_ARGB32_Premultiplied);
    onto.fill(Qt::transparent);
    widget->render(&onto);
    long seeThrough = 0;
    for (int y = 0; y < onto.height(); ++y)
        for (int x = 0; x < onto.width(); ++x)
            seeThrough += qAlpha(onto.pixel(x, y)) != 255;
    EXPECT_EQ(seeThrough, 0);
    GpiDestroyPS(hps);
}

// Message boxes ----------------------------------------------------------

TEST_F(Frame, MessageBoxKeepsTheLoopGoingUntilItIsDismissed)
{
    create();
    WinPostMsg(client, WM_USER + 1, nullptr, nullptr);
    WinInvalidateRect(client, nullptr, FALSE);
    // The paint, which comes after the posted message, presses Enter on the
    // box.
    actOn = WM_PAINT;
    action = [](HWND) {
        QMessageBox* box = openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Zorvinte"));
        QTest::keyClick(box, Qt::Key_Return);
    };
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client, "The image is completed.", "Zorvinte", 0,
                            MB_OK | MB_ICONASTERISK | MB_MOVEABLE),
              MBID_OK);
    EXPECT_TRUE(Follows(received.steps(), (Steps{{WM_USER + 1, 0, 0}, {WM_PAINT, 0, 0}})));
    EXPECT_EQ(openBox(), nullptr);
    EXPECT_TRUE(widget->isEnabled());
    // The keyboard is the client's again.
    received.clear();
    QTest::keyClick(window->windowHandle(), Qt::Key_B);
    settle();
    ASSERT_EQ(received.steps().size(), 2u);
    EXPECT_EQ(received.steps()[0].mp2, ULONG('b'));
}

TEST_F(Frame, BoxDuringCreationThenRefusal)
{
    // The client's WM_CREATE reports a failure in a box and refuses.
    refuseCreate = 1;
    actOn = WM_CREATE;
    action = [](HWND hwnd) {
        WinPostMsg(hwnd, WM_USER + 1, nullptr, nullptr);
        const USHORT result = WinMessageBox(HWND_DESKTOP, hwnd, "Could not create bitmap for storing image.",
                                            "Zorvinte", 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
        EXPECT_EQ(result, MBID_OK);
    };
    static int boxes;
    boxes = 0;
    static USHORT pressOn;
    pressOn = WM_USER + 1;
    // The posted message finds the box up, presses Enter on it, and posts
    // another message, which the box's loop no longer takes.
    struct Press {
        static MRESULT Proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
        {
            if (msg == pressOn) {
                if (QMessageBox* box = openBox()) {
                    ++boxes;
                    QTest::keyClick(box, Qt::Key_Return);
                }
                WinPostMsg(hwnd, WM_USER + 2, nullptr, nullptr);
            }
            return RecordingWndProc(hwnd, msg, mp1, mp2);
        }
    };
    ASSERT_TRUE(WinRegisterClass(hab, "Refusing", Press::Proc, CS_SIZEREDRAW, 0));
    ULONG flags = 0x00004C3F;
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Refusing", nullptr, 0, 0, 1, &client), 0u);
    EXPECT_EQ(boxes, 1);
    // What the box's loop did not take went with the window.
    EXPECT_TRUE(Follows(received.steps(), (Steps{{WM_CREATE, 0, 0}, {WM_USER + 1, 0, 0}})));
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(Frame, WhileTheBoxIsUpTheFrameTakesNoInputKeepsItsPixelsAndCanBeClosed)
{
    create();
    static decltype(this) self;
    self = this;
    static PaintCount* paints;
    PaintCount counted(widget);
    paints = &counted;
    WinPostMsg(client, WM_USER + 1, nullptr, nullptr);
    actOn = WM_USER + 1;
    action = [](HWND) {
        QMessageBox* box = openBox();
        ASSERT_NE(box, nullptr);
        // Qt's modality would swallow the close request.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }));
        EXPECT_EQ(paints->count, 0) << "the image was repainted as the box opened";
        QWindow* frameWindow = self->window->windowHandle();
        QTest::mouseClick(frameWindow, Qt::LeftButton, {}, self->inWindow(5, 5));
        QTest::mouseDClick(frameWindow, Qt::LeftButton, {}, self->inWindow(5, 5));
        QTest::keyClick(frameWindow, Qt::Key_B);
        // What a host reports for the frame goes nowhere either.
        pm::port::input(self->client, WM_BUTTON1DOWN, MPFROM2SHORT(5, 5), nullptr);
        pm::port::menuCommand(self->frame, 10);
        // The frame activated, as a window manager does on a click on its
        // title bar: the box comes forward again.
        static bool frameActive;
        frameActive = false;
        const QMetaObject::Connection seen = QObject::connect(
            qApp, &QGuiApplication::focusWindowChanged, [frameWindow](QWindow* w) { frameActive |= w == frameWindow; });
        self->window->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([box] { return frameActive && QApplication::activeWindow() == box; }));
        QObject::disconnect(seen);
        // The window manager's close button, as the host reports it.
        frameWindow->close();
    };
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client, "The image is completed.", "Zorvinte", 0,
                            MB_OK | MB_ICONASTERISK | MB_MOVEABLE),
              MBID_OK);
    EXPECT_TRUE(Follows(received.steps(), (Steps{{WM_USER + 1, 0, 0}, {WM_CLOSE, 0, 0}})));
    QCoreApplication::processEvents();
    EXPECT_EQ(counted.count, 0) << "the image was repainted as the box closed";
    QMSG q;
    EXPECT_FALSE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
}

TEST_F(Frame, QuitEndsTheMessageBoxAndThenTheLoop)
{
    create();
    WinPostMsg(client, WM_USER + 1, nullptr, nullptr);
    WinPostMsg(client, WM_CLOSE, nullptr, nullptr);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client, "Could not create second thread.", "Zorvinte", 0,
                            MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE),
              MBID_OK);
    EXPECT_TRUE(Follows(received.steps(), (Steps{{WM_USER + 1, 0, 0}, {WM_CLOSE, 0, 0}})));
    QMSG q;
    EXPECT_FALSE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.msg, WM_QUIT);
}

// The display ------------------------------------------------------------

TEST_F(Frame, SystemValuesComeFromTheScreen)
{
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    const LONG cxFull = WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN);
    const LONG cyFull = WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN);
    const LONG cyMenu = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    const QSize screen = QGuiApplication::primaryScreen()->size() *
                         QGuiApplication::primaryScreen()->devicePixelRatio();
    EXPECT_EQ(cxScreen, screen.width());
    EXPECT_EQ(cyScreen, screen.height());
    EXPECT_GT(cxFull, 0);
    EXPECT_LE(cxFull, cxScreen);
    EXPECT_GT(cyFull, 0);
    EXPECT_LE(cyFull, cyScreen);
    EXPECT_GT(cyMenu, 8);
    EXPECT_LT(cyMenu, cyFull / 4);
    EXPECT_EQ(WinQuerySysValue(0, SV_CXSCREEN), 0);

    // A real frame's menu bar has the height reported.
    create();
    EXPECT_EQ(window->menuBar()->height(), cyMenu);
}

TEST_F(Frame, DisplayCapabilities)
{
    create();
    const HDC hdc = WinOpenWindowDC(client);
    const int depth = QGuiApplication::primaryScreen()->depth();
    LONG colors = 0;
    ASSERT_TRUE(DevQueryCaps(hdc, CAPS_COLORS, 1, &colors));
    EXPECT_EQ(colors, depth >= 24 ? 16777216 : (1 << depth));
    LONG caps[16] = {};
    ASSERT_TRUE(DevQueryCaps(hdc, 0, 16, caps));
    EXPECT_EQ(caps[CAPS_COLORS], colors);
    EXPECT_FALSE(DevQueryCaps(hdc, CAPS_COLORS, 1, nullptr));
    EXPECT_FALSE(DevQueryCaps(hdc, CAPS_COLORS, 0, &colors));

    SIZEL size{0, 0};
    const HPS hps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC);
    LONG formats[2] = {};
    ASSERT_TRUE(GpiQueryDeviceBitmapFormats(hps, 2, formats));
    EXPECT_EQ(formats[0], 1);
    EXPECT_EQ(formats[1], depth);
    GpiDestroyPS(hps);
}

TEST_F(Frame, ColorsSettingOverridesTheDisplay)
{
    LONG real = 0;
    ::unsetenv("ZORVINTE_COLORS");
    ASSERT_TRUE(DevQueryCaps(1, CAPS_COLORS, 1, &real));
    const struct {
        const char* setting;
        LONG reported;
    } cases[] = {
        {"2", 2},      {"16", 16},    {"255", 255},           {"256", 256},          {"8", 8},
        {"0", 0},      {"-5", -5},    {"16777216", 16777216}, {"+16", 16},           {"", real},
        {"abc", real}, {"16x", real}, {" 16", real},          {"99999999999", real}, {"-", real},
    };
    for (const auto& c : cases) {
        ::setenv("ZORVINTE_COLORS", c.setting, 1);
        LONG colors = 12345;
        EXPECT_TRUE(DevQueryCaps(1, CAPS_COLORS, 1, &colors)) << c.setting;
        EXPECT_EQ(colors, c.reported) << "'" << c.setting << "'";
    }
    ::unsetenv("ZORVINTE_COLORS");
}

}  // namespace
