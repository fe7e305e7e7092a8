// The rubber-band zoom and the pointer readout, in-process: what the client
// window does with each message of a gesture, the new view for each pair of
// corners, the lock held through a selection, the readout in the status line,
// and closing the window in the middle of a selection.
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pm/observe.h"
#include "port/port.h"
#include "viewer.h"

namespace {

using namespace viewer;

struct Input {
    USHORT msg;
    LONG x;  // pointer position for mouse messages
    LONG y;
    USHORT keyFlags = 0;  // WM_CHAR: the flags word
    USHORT character = 0;
    USHORT virtualKey = 0;
};

MPARAM Mp1(const Input& in)
{
    return in.msg == WM_CHAR ? MPFROMLONG(in.keyFlags | (1u << 16)) : Point(in.x, in.y);
}

MPARAM Mp2(const Input& in) { return in.msg == WM_CHAR ? MPFROM2SHORT(in.character, in.virtualKey) : nullptr; }

const MRESULT D = kDefaultResult;

bool SameView(const ViewRect& a, const ViewRect& b)
{
    return a.realMin == b.realMin && a.realMax == b.realMax && a.imagMin == b.imagMin && a.imagMax == b.imagMax;
}

class Zoom : public Viewer {
protected:
    void Play(const std::vector<Input>& inputs)
    {
        for (const Input& in : inputs)
            Post(in.msg, Mp1(in), Mp2(in));
        ASSERT_TRUE(Settle());
    }

    // After the render has gone on for `more` samples a restart requested
    // before would have been taken up: the render thread tests the request
    // after every sample.
    void ExpectNoRestartSince(const RenderCounters& before)
    {
        ASSERT_TRUE(WaitForSamples(Counters().samples + 50));
        const RenderCounters now = Counters();
        EXPECT_EQ(now.renders, before.renders);
        EXPECT_EQ(now.renderStartSamples, before.renderStartSamples);
    }
};

struct SequenceCase {
    const char* name;
    std::vector<Input> inputs;
    std::vector<Step> expected;
    bool zooms;
};

TEST_F(Zoom, MessageSequences)
{
    const USHORT kKey = KC_VIRTUALKEY | KC_SCANCODE;
    const std::vector<SequenceCase> cases = {
        {"full zoom",
         {{WM_BUTTON1DBLCLK, 100, 100}, {WM_MOUSEMOVE, 150, 120}, {WM_MOUSEMOVE, 200, 160}, {WM_BUTTON1DOWN, 200, 160},
          {WM_BUTTON1UP, 200, 160}},
         {{WM_BUTTON1DBLCLK, kPassedOn, D, 1},
          {WM_MOUSEMOVE, kPassedOn, D, 1},
          {WM_MOUSEMOVE, kPassedOn, D, 1},
          {WM_BUTTON1DOWN, kPassedOn, D, 0},
          {WM_BUTTON1UP, kPassedOn, D, 0}},
         true},
        {"cancel by a key press",
         {{WM_BUTTON1DBLCLK, 100, 100}, {WM_MOUSEMOVE, 150, 120}, {WM_CHAR, 0, 0, kKey, 0, VK_ESC}},
         {{WM_BUTTON1DBLCLK, kPassedOn, D, 1}, {WM_MOUSEMOVE, kPassedOn, D, 1}, {WM_CHAR, kHandled, nullptr, 0}},
         false},
        {"cancel by a key release",
         {{WM_BUTTON1DBLCLK, 100, 100}, {WM_MOUSEMOVE, 150, 120}, {WM_CHAR, 0, 0, kKey | KC_KEYUP, 0, VK_SHIFT}},
         {{WM_BUTTON1DBLCLK, kPassedOn, D, 1}, {WM_MOUSEMOVE, kPassedOn, D, 1}, {WM_CHAR, kHandled, nullptr, 0}},
         false},
        {"cancel by a character",
         {{WM_BUTTON1DBLCLK, 100, 100}, {WM_MOUSEMOVE, 150, 120}, {WM_CHAR, 0, 0, KC_CHAR, 'a', 0}},
         {{WM_BUTTON1DBLCLK, kPassedOn, D, 1}, {WM_MOUSEMOVE, kPassedOn, D, 1}, {WM_CHAR, kHandled, nullptr, 0}},
         false},
        {"double-click and button 2 during a selection",
         {{WM_BUTTON1DBLCLK, 100, 100}, {WM_MOUSEMOVE, 150, 150}, {WM_BUTTON1DBLCLK, 150, 150},
          {WM_BUTTON2DOWN, 160, 160}, {WM_BUTTON2UP, 160, 160}, {WM_MOUSEMOVE, 180, 170}, {WM_BUTTON1DOWN, 180, 170}},
         {{WM_BUTTON1DBLCLK, kPassedOn, D, 1},
          {WM_MOUSEMOVE, kPassedOn, D, 1},
          {WM_BUTTON1DBLCLK, kPassedOn, D, 1},
          {WM_BUTTON2DOWN, kPassedOn, D, 1},
          {WM_BUTTON2UP, kPassedOn, D, 1},
          {WM_MOUSEMOVE, kPassedOn, D, 1},
          {WM_BUTTON1DOWN, kPassedOn, D, 0}},
         true},
        {"press, release and key outside a selection",
         {{WM_BUTTON1DOWN, 50, 50}, {WM_BUTTON1UP, 50, 50}, {WM_MOUSEMOVE, 60, 60}, {WM_CHAR, 0, 0, KC_CHAR, 'x', 0}},
         {{WM_BUTTON1DOWN, kPassedOn, D, 0},
          {WM_BUTTON1UP, kPassedOn, D, 0},
          {WM_MOUSEMOVE, kPassedOn, D, 0},
          {WM_CHAR, kHandled, nullptr, 0}},
         false},
    };

    Open();
    ASSERT_TRUE(WaitForSamples(100));
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderCounters before = Counters();
        const ViewRect view = renderParams.view;
        recorded.clear();
        Play(c.inputs);
        EXPECT_TRUE(support::Follows(recorded.steps(), c.expected));
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
        if (c.zooms) {
            // The anchor is the first double-click's point.
            EXPECT_TRUE(SameView(renderParams.view, Zoomed(view, POINTL{100, 100}, ptlCurrent)));
            EXPECT_TRUE(WaitForRenders(before.renders));
        } else {
            EXPECT_TRUE(SameView(renderParams.view, view));
            ExpectNoRestartSince(before);
        }
        SetView(kInitialView);
    }
    CloseAndRunOut();
}

TEST_F(Zoom, HostDoubleClickFinishingASelectionZoomsAndStartsAnother)
{
    Open();
    ASSERT_TRUE(WaitForSamples(100));
    QWindow* window = FrameWidget()->windowHandle();
    ASSERT_NE(window, nullptr);

    // The host gives a double-click in the platform's order: down, up,
    // double-click, up. The first starts the selection; the second ends it
    // with its first press and starts a new one at the same point.
    QTest::mouseDClick(window, Qt::LeftButton, {}, HostPoint(100, 100));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(fTracking, 1);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), client);
    const ViewRect view = renderParams.view;
    const RenderCounters before = Counters();
    recorded.clear();
    // Between the closing press and the double-click that starts the next
    // selection the lock is free for a moment, and the render thread may
    // take up the restart there: the test holds a lock of its own across
    // both, so that the restart is still pending when it looks.
    DosEnterCritSec();
    QTest::mouseDClick(window, Qt::LeftButton, {}, HostPoint(200, 160));
    ASSERT_TRUE(Settle());
    const std::vector<Step> expected = {
        {WM_BUTTON1DOWN, kPassedOn, D, 0},
        {WM_BUTTON1UP, kPassedOn, D, 0},
        {WM_BUTTON1DBLCLK, kPassedOn, D, 1},
        {WM_BUTTON1UP, kPassedOn, D, 1},
    };
    EXPECT_TRUE(support::Follows(recorded.steps(), expected, kMoves));
    EXPECT_TRUE(SameView(renderParams.view, Zoomed(view, POINTL{100, 100}, POINTL{200, 160})));
    EXPECT_EQ(ptlAnchor.x, 200);
    EXPECT_EQ(ptlAnchor.y, 160);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), client);
    // The closing press asked for a restart; the new selection then holds
    // the render back once the test's own hold ends.
    EXPECT_EQ(renderParams.restartRequested.load(), 1);
    EXPECT_EQ(Counters().renders, before.renders);
    DosExitCritSec();

    // A key through the host cancels it: the press cancels, the release
    // meets no selection; neither goes to default processing.
    recorded.clear();
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(Settle());
    const std::vector<Step> keys = {{WM_CHAR, kHandled, nullptr, 0}, {WM_CHAR, kHandled, nullptr, 0}};
    EXPECT_TRUE(support::Follows(recorded.steps(), keys));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_TRUE(WaitForRenders(before.renders));
    CloseAndRunOut();
}

struct CornerCase {
    const char* name;
    // Corners as functions of the client's geometry, which the offscreen
    // screen decides.
    POINTL (*anchor)();
    POINTL (*corner)();
    ViewRect view;
};

LONG Cx() { return renderParams.cxClient; }
LONG Cy() { return renderParams.cyClient; }
LONG StatusY() { return renderParams.cyClient - renderParams.cyStatusLine + cyDescender; }

TEST_F(Zoom, CornersToBounds)
{
    constexpr ViewRect kReversed = {1.0, -2.0, 1.25, -1.25};
    constexpr ViewRect kSmall = {-0.75, -0.74, 0.1, 0.1075};
    const CornerCase cases[] = {
        {"anchor lower left", [] { return POINTL{40, 30}; }, [] { return POINTL{300, 200}; }, kInitialView},
        {"anchor upper right", [] { return POINTL{300, 200}; }, [] { return POINTL{40, 30}; }, kInitialView},
        {"anchor upper left", [] { return POINTL{40, 200}; }, [] { return POINTL{300, 30}; }, kSmall},
        {"anchor lower right", [] { return POINTL{300, 30}; }, [] { return POINTL{40, 200}; }, kSmall},
        {"corner left of and below the client", [] { return POINTL{100, 80}; }, [] { return POINTL{-50, -40}; },
         kInitialView},
        {"corner right of and above the client", [] { return POINTL{100, 80}; },
         [] { return POINTL{Cx() + 70, Cy() + 30}; }, kInitialView},
        {"corner in the status strip", [] { return POINTL{100, 80}; }, [] { return POINTL{Cx() - 1, StatusY()}; },
         kInitialView},
        {"press at the anchor", [] { return POINTL{123, 77}; }, [] { return POINTL{123, 77}; }, kInitialView},
        {"shared x", [] { return POINTL{123, 77}; }, [] { return POINTL{123, 150}; }, kSmall},
        {"shared y", [] { return POINTL{123, 77}; }, [] { return POINTL{10, 77}; }, kSmall},
        {"reversed axes stay reversed", [] { return POINTL{250, 180}; }, [] { return POINTL{20, 10}; }, kReversed},
    };

    Open();
    ASSERT_TRUE(WaitForSamples(100));
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetView(c.view);
        const POINTL a = c.anchor();
        const POINTL b = c.corner();
        const RenderCounters before = Counters();
        Play({{WM_BUTTON1DBLCLK, a.x, a.y}, {WM_MOUSEMOVE, b.x, b.y}, {WM_BUTTON1DOWN, b.x, b.y}});
        const ViewRect expected = Zoomed(c.view, a, b);
        const ViewRect& got = renderParams.view;
        EXPECT_TRUE(SameView(got, expected)) << got.realMin << ' ' << got.realMax << ' ' << got.imagMin << ' '
                                             << got.imagMax;
        // Which bound is the larger follows the old view's order.
        EXPECT_EQ(got.realMin <= got.realMax, c.view.realMin <= c.view.realMax);
        EXPECT_EQ(got.imagMin <= got.imagMax, c.view.imagMin <= c.view.imagMax);
        if (a.x == b.x) {
            EXPECT_EQ(got.realMin, got.realMax);
            EXPECT_EQ(got.realMin, a.x * (c.view.realMax - c.view.realMin) / renderParams.cxBitmap + c.view.realMin);
        }
        if (a.y == b.y) {
            EXPECT_EQ(got.imagMin, got.imagMax);
        }
        EXPECT_EQ(fTracking, 0);
        EXPECT_TRUE(WaitForRenders(before.renders));
    }
    // The same two corners, whichever came first, give the same view.
    SetView(kInitialView);
    EXPECT_TRUE(SameView(Zoomed(kInitialView, {40, 30}, {300, 200}), Zoomed(kInitialView, {300, 200}, {40, 30})));
    CloseAndRunOut();
}

TEST_F(Zoom, CaptureBringsThePressOutsideTheClient)
{
    Open();
    ASSERT_TRUE(WaitForSamples(100));
    QWindow* window = FrameWidget()->windowHandle();
    QWidget* clientWidget = FrameWidget()->centralWidget();
    QTest::mouseDClick(window, Qt::LeftButton, {}, HostPoint(100, 80));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(fTracking, 1);
    const ViewRect view = renderParams.view;

    // Above and left of the whole frame, past the menu bar.
    const QPoint outside(-25, -15);
    const QPoint local = outside - clientWidget->mapTo(FrameWidget(), QPoint(0, 0));
    const POINTL corner{local.x(), clientWidget->height() - 1 - local.y()};
    ASSERT_GT(corner.y, renderParams.cyClient);
    recorded.clear();
    QTest::mouseMove(window, outside);
    QTest::mousePress(window, Qt::LeftButton, {}, outside);
    QTest::mouseRelease(window, Qt::LeftButton, {}, outside);
    ASSERT_TRUE(Settle());
    const std::vector<Step> expected = {{WM_BUTTON1DOWN, kPassedOn, D, 0}, {WM_BUTTON1UP, kPassedOn, D, 0}};
    EXPECT_TRUE(support::Follows(recorded.steps(), expected, kMoves));
    EXPECT_EQ(ptlCurrent.x, corner.x);
    EXPECT_EQ(ptlCurrent.y, corner.y);
    EXPECT_TRUE(SameView(renderParams.view, Zoomed(view, POINTL{100, 80}, corner)));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    CloseAndRunOut();
}

// A message box over a selection, answered by a click on its OK button as
// the user would: from the box's modal loop once it has nothing to do.
struct BoxClick {
    HWND client = NULLHANDLE;
    int clicks = 0;
    bool answered = false;
    QWidget* grabberMeanwhile = nullptr;
};
BoxClick boxClick;

bool ClickBoxOk(HWND modal, pm::layer::ModalKind kind)
{
    auto* box = qobject_cast<QMessageBox*>(support::widgetOf(modal));
    if (kind != pm::layer::ModalKind::MessageBox || box == nullptr || boxClick.answered)
        return false;
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    if (ok == nullptr)
        return false;
    if (boxClick.clicks == 0) {
        boxClick.grabberMeanwhile = QWidget::mouseGrabber();
        ++boxClick.clicks;
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, ok->mapTo(box, ok->rect().center()));
        return true;
    }
    // The click went elsewhere: the box is still up with nothing to do.
    ADD_FAILURE() << "the click on the box's OK button did not reach it";
    boxClick.answered = true;
    ok->click();
    return true;
}

// The completion box opens during a selection (the render ended just as the
// user double-clicked): the selection gives the box the pointer and takes it
// back, and a click on OK closes the box. Either message may come first.
TEST_F(Zoom, BoxOverASelectionClosesByAClick)
{
    for (const bool selectionFirst : {true, false}) {
        SCOPED_TRACE(selectionFirst ? "selection, then the box" : "box, then the selection inside its loop");
        Open();
        ASSERT_TRUE(WaitForSamples(100));
        support::answerMessageBoxes(nullptr);
        const pm::layer::ModalIdleHook previous = pm::layer::modalIdleHook();
        pm::layer::setModalIdleHook(ClickBoxOk);
        boxClick = BoxClick{client};
        QWindow* window = FrameWidget()->windowHandle();
        QWidget* clientWidget = FrameWidget()->centralWidget();

        if (selectionFirst) {
            QTest::mouseDClick(window, Qt::LeftButton, {}, HostPoint(100, 100));
            ASSERT_TRUE(Settle());
            ASSERT_EQ(fTracking, 1);
            EXPECT_EQ(QWidget::mouseGrabber(), clientWidget);
            Post(WM_IMAGECOMPLETE);
        } else {
            Post(WM_IMAGECOMPLETE);
            QTest::mouseDClick(window, Qt::LeftButton, {}, HostPoint(100, 100));
        }
        // The box's loop dispatches what is queued behind it, the marker of
        // Settle too: the box has run its course once WM_IMAGECOMPLETE has.
        ASSERT_TRUE(RunThrough(WM_IMAGECOMPLETE));
        ASSERT_TRUE(Settle());
        pm::layer::setModalIdleHook(previous);
        EXPECT_EQ(boxClick.clicks, 1);
        EXPECT_FALSE(boxClick.answered);
        EXPECT_NE(boxClick.grabberMeanwhile, clientWidget);

        // The selection goes on as before, with the pointer grabbed again.
        EXPECT_EQ(fTracking, 1);
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), client);
        EXPECT_EQ(QWidget::mouseGrabber(), clientWidget);
        const ViewRect view = renderParams.view;
        const RenderCounters before = Counters();
        QTest::mouseMove(window, HostPoint(200, 160));
        QTest::mouseClick(window, Qt::LeftButton, {}, HostPoint(200, 160));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(fTracking, 0);
        EXPECT_TRUE(SameView(renderParams.view, Zoomed(view, POINTL{100, 100}, POINTL{200, 160})));
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_TRUE(WaitForRenders(before.renders));
        CloseAndRunOut();
    }
}

// Where the host cannot hold the pointer it reports the capture lost as the
// program loses the focus: the selection ends as a key would end it. A
// focus change that leaves the capture alone changes nothing.
TEST_F(Zoom, CaptureLostEndsTheSelectionAsAKeyWould)
{
    Open();
    ASSERT_TRUE(WaitForSamples(100));
    Play({{WM_BUTTON1DBLCLK, 100, 100}, {WM_MOUSEMOVE, 180, 150}});
    ASSERT_EQ(fTracking, 1);
    const RenderCounters held = Counters();
    const ViewRect view = renderParams.view;
    Post(WM_SETFOCUS, nullptr, MPFROMSHORT(FALSE));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(fTracking, 1);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), client);

    pm::port::captureLost(client);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(fTracking, 0);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(SameView(renderParams.view, view));
    // The same render goes on where the selection held it.
    ASSERT_TRUE(WaitForSamples(held.samples + 100));
    EXPECT_EQ(Counters().renders, held.renders);
    EXPECT_EQ(Counters().renderStartSamples, held.renderStartSamples);
    // Only the window with the capture can lose it.
    pm::port::captureLost(client);
    pm::port::captureLost(frame);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(fTracking, 0);
    CloseAndRunOut();
}

// The image area of the window, bottom row first.
std::vector<std::uint32_t> ImageArea()
{
    DosEnterCritSec();
    const pm::gpi::Surface* s = support::surfaceOf(renderParams.hpsWindow);
    const LONG rows = renderParams.cyClient - renderParams.cyStatusLine;
    std::vector<std::uint32_t> pixels(s->bits, s->bits + rows * s->cx);
    DosExitCritSec();
    return pixels;
}

TEST_F(Zoom, SelectionHoldsTheRenderUntilItEnds)
{
    Open();
    ASSERT_TRUE(WaitForSamples(500));
    for (const bool byPress : {false, true}) {
        SCOPED_TRACE(byPress ? "ended by a press" : "ended by a key");
        Play({{WM_BUTTON1DBLCLK, 100, 100}});
        ASSERT_EQ(fTracking, 1);
        const RenderCounters held = Counters();
        const std::vector<std::uint32_t> image = ImageArea();

        for (int i = 1; i <= 20; ++i) {
            Play({{WM_MOUSEMOVE, 100 + 7 * i, 100 + (i % 2 ? 4 * i : -3 * i)}});
            if (byPress && i == 10) {
                // A paint during the selection takes the lock again and
                // leaves it once.
                WinInvalidateRect(client, nullptr, FALSE);
                ASSERT_TRUE(Settle());
            }
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(Counters().samples, held.samples);

        if (byPress) {
            Play({{WM_BUTTON1DOWN, 240, 130}});
            EXPECT_TRUE(WaitForRenders(held.renders));
        } else {
            // The key ends the selection and so frees the render, which could
            // copy a band before the image is read back: the test holds the
            // lock of its own across the end.
            DosEnterCritSec();
            Play({{WM_CHAR, 0, 0, KC_CHAR, ' ', 0}});
            // Every inversion was undone and nothing else drew meanwhile.
            EXPECT_TRUE(image == ImageArea());
            DosExitCritSec();
            // The same render goes on where it was held.
            ASSERT_TRUE(WaitForSamples(held.samples + 100));
            EXPECT_EQ(Counters().renders, held.renders);
            EXPECT_EQ(Counters().renderStartSamples, held.renderStartSamples);
        }
    }
    CloseAndRunOut();
}

// The readout as the status line should show it: the expected text drawn on
// a scratch surface of the window's size at the readout's place.
struct Drawn {
    std::vector<std::uint32_t> pixels;
    RECTL cells;
};

Drawn DrawExpected(const std::string& text)
{
    ScratchText drawn = ReadoutOnScratch(text, false);
    const LONG bottom = renderParams.cyClient - renderParams.cyStatusLine;
    const RECTL cells{cxStatusText, bottom, std::min<LONG>(cxStatusText + drawn.cxText, Cx()), Cy()};
    return Drawn{std::move(drawn.pels), cells};
}

long CellMismatches(const Drawn& expected)
{
    DosEnterCritSec();
    const pm::gpi::Surface* s = support::surfaceOf(renderParams.hpsWindow);
    long mismatches = 0;
    for (LONG y = expected.cells.yBottom; y < expected.cells.yTop; ++y)
        for (LONG x = expected.cells.xLeft; x < expected.cells.xRight; ++x)
            mismatches += s->bits[y * s->cx + x] != expected.pixels[y * renderParams.cxClient + x];
    DosExitCritSec();
    return mismatches;
}

TEST_F(Zoom, PointerReadout)
{
    struct Case {
        const char* name;
        ViewRect view;
        POINTL at;
        bool selecting;
    };
    const Case cases[] = {
        {"start view", kInitialView, {137, 91}, false},
        {"outside the client, extrapolated", kInitialView, {-300, -200}, false},
        {"during a selection", {-0.75, -0.74, 0.1, 0.1075}, {211, 143}, true},
        {"reversed axes", {1.0, -2.0, 1.25, -1.25}, {5, 300}, false},
    };
    Open();
    ASSERT_TRUE(Settle());
    ASSERT_GT(Cx(), cxStatusText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetView(c.view);
        if (c.selecting)
            Play({{WM_BUTTON1DBLCLK, 20, 20}});
        Play({{WM_MOUSEMOVE, c.at.x, c.at.y}});
        const double re = c.at.x * (c.view.realMax - c.view.realMin) / renderParams.cxBitmap + c.view.realMin;
        const double im = c.at.y * (c.view.imagMax - c.view.imagMin) / renderParams.cyBitmap + c.view.imagMin;
        char text[80];
        std::snprintf(text, sizeof text, "Mou: %#11.8f, %#11.8f", re, im);
        EXPECT_STREQ(szStatusText, text);
        EXPECT_EQ(CellMismatches(DrawExpected(text)), 0);
        if (c.selecting)
            Play({{WM_CHAR, 0, 0, KC_CHAR, 'q', 0}});
    }

    // Huge coordinates: cut to the buffer, terminated inside it (a write
    // past it is caught by the address sanitizer build).
    SetView({-1e300, 1e300, -1e300, 1e300});
    Play({{WM_MOUSEMOVE, 0, 0}});
    EXPECT_EQ(std::strlen(szStatusText), sizeof szStatusText - 1);
    EXPECT_EQ(std::strncmp(szStatusText, "Mou: -1000000000000", 19), 0);
    EXPECT_EQ(CellMismatches(DrawExpected(szStatusText)), 0);
    SetView(kInitialView);
    CloseAndRunOut();
}

// What the client shows, bottom row first: copied from the window, as
// copies from a window read what it shows, overlay included.
std::vector<std::uint32_t> ShownClient() { return ShownPels(renderParams.cxClient, renderParams.cyClient); }

// Pels of the client that do not show what they should: the bitmap in the
// image area, and in the status line what was drawn there (the window's own
// pixels, which never hold an inversion). Under the lock: the render thread
// draws nothing meanwhile.
struct Wrong {
    long image = 0, status = 0;
};

Wrong WrongPels()
{
    DosEnterCritSec();
    const std::vector<std::uint32_t> shown = ShownClient();
    const pm::gpi::Surface* bitmap = support::surfaceOf(renderParams.hpsMemory);
    const pm::gpi::Surface* own = support::surfaceOf(renderParams.hpsWindow);
    const LONG cx = renderParams.cxClient, cy = renderParams.cyClient;
    const LONG visible = cy - renderParams.cyStatusLine;
    Wrong w;
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) {
            const std::uint32_t got = shown[std::size_t(y * cx + x)];
            if (y < visible)
                w.image += x < bitmap->cx && y < bitmap->cy && got != bitmap->bits[y * bitmap->cx + x];
            else
                w.status += got != own->bits[y * own->cx + x];
        }
    DosExitCritSec();
    return w;
}

// A repaint during a selection, at any moment, neither spoils the rubber
// band nor leaves a block of it inverted once the selection ends: after a
// cancel the client shows the bitmap and its status line, after a zoom the
// new render. The render is held meanwhile, so the bitmap stands still.
TEST_F(Zoom, RepaintsDuringASelectionLeaveNoGhost)
{
    struct Case {
        const char* name;
        std::vector<int> repaintAfterMove;  // 0: right after the double-click
        bool resize;                        // the repaint a resize makes
        bool zoom;                          // ended by a press rather than a key
    };
    const Case cases[] = {
        {"repaint before any move, then a key", {0}, false, false},
        {"repaints between moves, then a key", {2, 5}, false, false},
        {"repaint after the last move, then a key", {8}, false, false},
        {"resize during the selection, then a key", {3}, true, false},
        {"repaints between moves, then a zoom", {1, 6}, false, true},
        {"resize during the selection, then a zoom", {4}, true, true},
    };
    Open();
    ASSERT_TRUE(WaitForSamples(500));
    QMainWindow* frameWidget = FrameWidget();
    ASSERT_NE(frameWidget, nullptr);
    const QSize size = frameWidget->size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play({{WM_BUTTON1DBLCLK, 60, 50}});
        for (int i = 0; i <= 8; ++i) {
            if (i > 0)
                Play({{WM_MOUSEMOVE, 60 + 25 * i, 50 + 17 * i}});
            if (std::find(c.repaintAfterMove.begin(), c.repaintAfterMove.end(), i) == c.repaintAfterMove.end())
                continue;
            if (c.resize) {
                frameWidget->resize(frameWidget->size() + QSize(i % 2 ? 13 : -11, 7));
                ASSERT_TRUE(RunThrough(WM_PAINT));
            } else {
                WinInvalidateRect(client, nullptr, FALSE);
                ASSERT_TRUE(Settle());
            }
        }
        // The band is there, the repaints notwithstanding.
        const Wrong during = WrongPels();
        EXPECT_EQ(during.image, 25L * 8 * 17 * 8) << "the band is not the one drawn";
        if (c.zoom)
            Play({{WM_BUTTON1DOWN, 60 + 25 * 8, 50 + 17 * 8}});
        else
            Play({{WM_CHAR, 0, 0, KC_CHAR, ' ', 0}});
        ASSERT_TRUE(Settle());
        const Wrong after = WrongPels();
        EXPECT_EQ(after.image, 0);
        EXPECT_EQ(after.status, 0);
        SetView(kInitialView);
        if (frameWidget->size() != size) {
            frameWidget->resize(size);
            ASSERT_TRUE(RunThrough(WM_PAINT));
        }
    }
    CloseAndRunOut();
}

// A rubber band that reaches into the status line: the readout drawn inside
// it is shown inverted with the band, readable and without a hole in it, and
// nothing stays inverted after the selection, whether cancelled or zoomed.
TEST_F(Zoom, ReadoutUnderTheRubberBandLeavesNothingInverted)
{
    Open();
    ASSERT_TRUE(WaitForSamples(500));
    for (const bool zoom : {false, true}) {
        SCOPED_TRACE(zoom ? "ended by a zoom" : "ended by a key");
        const POINTL corner{Cx() - 5, StatusY()};
        Play({{WM_BUTTON1DBLCLK, 50, 60}, {WM_MOUSEMOVE, corner.x, corner.y}});
        // Every pel under the band is inverted, the readout's cells too.
        DosEnterCritSec();
        const std::vector<std::uint32_t> shown = ShownClient();
        const pm::gpi::Surface* own = support::surfaceOf(renderParams.hpsWindow);
        long notInverted = 0;
        for (LONG y = Cy() - renderParams.cyStatusLine; y < corner.y; ++y)
            for (LONG x = cxStatusText; x < corner.x; ++x)
                notInverted += shown[std::size_t(y * Cx() + x)] != (own->bits[y * own->cx + x] ^ 0xFFFFFFu);
        DosExitCritSec();
        EXPECT_EQ(notInverted, 0);
        if (zoom)
            Play({{WM_BUTTON1DOWN, corner.x, corner.y}});
        else
            Play({{WM_CHAR, 0, 0, KC_CHAR, 'z', 0}});
        ASSERT_TRUE(Settle());
        const Wrong after = WrongPels();
        EXPECT_EQ(after.image, 0);
        EXPECT_EQ(after.status, 0);
        SetView(kInitialView);
    }
    CloseAndRunOut();
}

TEST(ZoomClose, ClosingDuringASelectionWithARenderUnderWayEndsTheProgram)
{
    boxes.clear();
    support::answerMessageBoxes(RecordBox);
    static int argc = 1;
    static char name[] = "zoom_test";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // The first render waits for the lock until the loop runs; then a long
    // render starts, a selection begins and the window is closed.
    static SHORT trackingAtClose = -1;
    static std::function<void()> once;
    once = [] {
        if (renderParams.hwndClient == NULLHANDLE) {
            QTimer::singleShot(1, once);
            return;
        }
        renderParams.maxIterations = 65535;
        support::settleRenderClass(tidRender);
        DosExitCritSec();
        EXPECT_TRUE(WaitForSamples(2000));
        WinPostMsg(renderParams.hwndClient, WM_BUTTON1DBLCLK, Point(100, 100), nullptr);
        WinPostMsg(renderParams.hwndClient, WM_MOUSEMOVE, Point(200, 150), nullptr);
        QTimer::singleShot(0, [] {
            trackingAtClose = fTracking;
            WinPostMsg(renderParams.hwndClient, WM_CLOSE, nullptr, nullptr);
        });
    };
    DosEnterCritSec();
    QTimer::singleShot(0, once);
    EXPECT_EQ(ZorvinteMain(), 0);
    EXPECT_EQ(trackingAtClose, 1);
    EXPECT_EQ(fTracking, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(RenderThreadEnded(tidRender));
    support::answerMessageBoxes(nullptr);
}

}  // namespace
