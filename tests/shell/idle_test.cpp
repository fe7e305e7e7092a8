// The viewer in-process with its render thread in the idle-time class, as
// the program asks for it. The main thread may then go on beside a render
// region that is slow to end (pm/dos/critsec.cpp, "no waiting for an idle
// thread"); whatever the scheduler does, selections and repaints during a
// render leave the client showing the image, dialogs and zooms go through,
// and the last render completes with the image of its view.
#include "pm/dos.h"
#include "tests/render/rig.h"
#include "tests/support/render_counters.h"
#include "viewer.h"
#include "tests/support/support.h"

namespace {

using namespace viewer;
namespace script = support::script;

class Idle : public Viewer {
protected:
    void SetUp() override
    {
        Viewer::SetUp();
        support::renderThreadsIdle(true);
    }
    void TearDown() override
    {
        support::renderThreadsIdle(false);
        Viewer::TearDown();
    }

    void Play(const std::vector<QMSG>& inputs)
    {
        for (const QMSG& m : inputs)
            Post(m.msg, m.mp1, m.mp2);
        ASSERT_TRUE(Settle());
    }
    static QMSG Mouse(USHORT msg, LONG x, LONG y) { return QMSG{0, msg, Point(x, y), nullptr, 0, {0, 0}}; }
    static QMSG Key(USHORT ch) { return QMSG{0, WM_CHAR, MPFROMLONG(KC_CHAR | (1u << 16)), MPFROM2SHORT(ch, 0), 0, {0, 0}}; }

    bool Command(USHORT id)
    {
        Post(WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        return RunThrough(WM_COMMAND) && Settle();
    }
};

TEST_F(Idle, SelectionsRepaintsDialogsAndZoomsDuringARender)
{
    Open(5000);
    USHORT priority = 0;
    ASSERT_EQ(DosGetPrty(PRTYS_THREAD, &priority, static_cast<USHORT>(tidRender)), NO_ERROR);
    EXPECT_EQ(priority >> 8, PRTYC_IDLETIME);
    ASSERT_TRUE(WaitForSamples(200));

    // Selections with repaints in the middle, cancelled.
    for (int k = 0; k < 3; ++k) {
        Play({Mouse(WM_BUTTON1DBLCLK, 40 + 10 * k, 30), Mouse(WM_MOUSEMOVE, 150, 120)});
        WinInvalidateRect(client, nullptr, FALSE);
        ASSERT_TRUE(Settle());
        Play({Mouse(WM_MOUSEMOVE, 210 + 5 * k, 160), Key('x')});
    }
    // A dialog cancelled, one confirmed with a new limit, then a zoom.
    script::click(DID_CANCEL);
    ASSERT_TRUE(Command(IDM_COORDINATES));
    script::type("300");
    script::key(VK_NEWLINE);
    ASSERT_TRUE(Command(IDM_ITERATIONS));
    EXPECT_EQ(renderParams.maxIterations, 300);
    const int before = Completions();
    Play({Mouse(WM_BUTTON1DBLCLK, 30, 20), Mouse(WM_MOUSEMOVE, 120, 90), Mouse(WM_MOUSEMOVE, 260, 180),
          Mouse(WM_BUTTON1DOWN, 260, 180)});
    const ViewRect view = renderParams.view;
    ASSERT_TRUE(RunUntil([&] { return Completions() > before; }));

    // The render thread now waits for the next request: what it drew stands,
    // and the window's image area shows it, with no inversion left.
    DosEnterCritSec();
    const pm::gpi::Surface* bitmap = support::surfaceOf(renderParams.hpsMemory);
    const rig::Pixels drawn(bitmap->bits, bitmap->bits + std::size_t(bitmap->cx) * std::size_t(bitmap->cy));
    const LONG cx = std::min<LONG>(renderParams.cxClient, renderParams.cxBitmap);
    const LONG cy = std::min<LONG>(renderParams.cyClient - renderParams.cyStatusLine, renderParams.cyBitmap);
    const std::vector<std::uint32_t> shown = ShownPels(cx, cy);
    long mismatches = 0;
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x)
            mismatches += shown[std::size_t(y * cx + x)] != drawn[std::size_t(y) * std::size_t(bitmap->cx) + std::size_t(x)];
    DosExitCritSec();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(rig::firstDifference(drawn, rig::referenceImage(renderParams.cxBitmap, renderParams.cyBitmap, view,
                                                                renderParams.colors.colorCount, 300),
                                   renderParams.cxBitmap),
              "");
    CloseAndRunOut();
}

}  // namespace
