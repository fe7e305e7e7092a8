// Views at the edge of a double's range, in-process: bounds typed into the
// Coordinates dialog are kept within the range of a bound, a zoom that would
// leave it keeps the view, and no value stored, shown in the status line or
// shown by the readout is ever NaN or infinite.
#include <cmath>
#include <cstring>
#include <string>

#include "dialogs/bounds.h"
#include "viewer.h"
#include "tests/support/support.h"

namespace {

using namespace viewer;
namespace script = support::script;

constexpr double L = kBoundLimit;

bool Finite(const ViewRect& v)
{
    return std::isfinite(v.realMin) && std::isfinite(v.realMax) && std::isfinite(v.imagMin) &&
           std::isfinite(v.imagMax);
}

bool SameBits(const ViewRect& a, const ViewRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool WithinLimit(const ViewRect& v)
{
    for (double b : {v.realMin, v.realMax, v.imagMin, v.imagMax})
        if (!(std::fabs(b) <= L))
            return false;
    return true;
}

// Only what a finite number in fixed-point form and the texts around it use.
bool OnlyNumbers(const char* text, const char* labels)
{
    const std::string allowed = std::string(labels) + " ,.-0123456789";
    return std::strspn(text, allowed.c_str()) == std::strlen(text);
}

// The pointer positions a mouse message can carry at the ends of its range.
const POINTL kFarPoints[] = {{-32768, -32768}, {32767, 32767}, {-32768, 32767}, {32767, -32768}, {0, 0}};

class Range : public Viewer {
protected:
    void Play(std::initializer_list<std::pair<USHORT, POINTL>> inputs)
    {
        for (const auto& [msg, at] : inputs)
            Post(msg, Point(at.x, at.y));
        ASSERT_TRUE(Settle());
    }

    // The four bounds typed into the Coordinates dialog, confirmed with
    // Enter; the dialog has ended and the window repainted on return.
    void Type(const char* const (&texts)[4])
    {
        script::type(texts[0]);
        for (int i = 1; i < 4; ++i) {
            script::key(VK_TAB);
            script::type(texts[i]);
        }
        script::key(VK_NEWLINE);
        Post(WM_COMMAND, MPFROMSHORT(IDM_COORDINATES), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        ASSERT_TRUE(RunThrough(WM_COMMAND));
        ASSERT_TRUE(script::empty());
        ASSERT_TRUE(RunThrough(WM_PAINT));
    }

    // The status line after a repaint and the readout at every far point.
    void ExpectEverythingShownFinite()
    {
        WinInvalidateRect(client, nullptr, FALSE);
        ASSERT_TRUE(RunThrough(WM_PAINT));
        EXPECT_TRUE(OnlyNumbers(szStatusText, "RealImg:")) << szStatusText;
        const ViewRect v = renderParams.view;
        for (const POINTL at : kFarPoints) {
            SCOPED_TRACE(testing::Message() << "readout at " << at.x << ", " << at.y);
            Play({{WM_MOUSEMOVE, at}});
            EXPECT_TRUE(OnlyNumbers(szStatusText, "Mou:")) << szStatusText;
            EXPECT_TRUE(std::isfinite(at.x * (v.realMax - v.realMin) / renderParams.cxBitmap + v.realMin));
            EXPECT_TRUE(std::isfinite(at.y * (v.imagMax - v.imagMin) / renderParams.cyBitmap + v.imagMin));
        }
    }

    // A selection from `a` to `b`; the view it gives, or the old one when the
    // new one would leave the range.
    void ExpectZoom(POINTL a, POINTL b)
    {
        const ViewRect before = renderParams.view;
        const ViewRect zoomed = Zoomed(before, a, b);
        const RenderCounters counters = Counters();
        Play({{WM_BUTTON1DBLCLK, a}, {WM_MOUSEMOVE, b}, {WM_BUTTON1DOWN, b}});
        const ViewRect& after = renderParams.view;
        EXPECT_TRUE(SameBits(after, WithinLimit(zoomed) ? zoomed : before))
            << after.realMin << ' ' << after.realMax << ' ' << after.imagMin << ' ' << after.imagMax;
        EXPECT_TRUE(Finite(after));
        // The zoom ends as every zoom does: with a new render.
        EXPECT_TRUE(WaitForRenders(counters.renders));
    }
};

struct Extreme {
    const char* name;
    const char* texts[4];
    ViewRect stored;
    bool outwardKept;  // the widest zoom outwards would leave the range
};

TEST_F(Range, ExtremeBoundsStayFiniteEverywhere)
{
    const Extreme cases[] = {
        {"±1e308", {"-1e308", "1e308", "-1e308", "1e308"}, {-L, L, -L, L}, true},
        {"beyond a double, reversed",
         {"1e999", "-1.7976931348623157e308", "-5e400", "1e309"},
         {L, -L, -L, L},
         true},
        {"at the limit and just inside", {"-1e300", "9.99e299", "-1e-300", "1e-300"}, {-L, 9.99e299, -1e-300, 1e-300},
         true},
        {"one huge axis", {"-2.25", "1.75", "-1e305", "1e305"}, {-2.25, 1.75, -L, L}, true},
        {"large but far inside", {"-1e290", "1e290", "5e289", "6e289"}, {-1e290, 1e290, 5e289, 6e289}, false},
    };

    Open(50);
    ASSERT_TRUE(Settle());
    for (const Extreme& c : cases) {
        SCOPED_TRACE(c.name);
        Type(c.texts);
        EXPECT_TRUE(SameBits(renderParams.view, c.stored))
            << renderParams.view.realMin << ' ' << renderParams.view.realMax << ' ' << renderParams.view.imagMin
            << ' ' << renderParams.view.imagMax;
        ExpectEverythingShownFinite();

        // The widest zoom outwards, with both corners as far out as a
        // mouse message reaches.
        const ViewRect typed = renderParams.view;
        EXPECT_EQ(!WithinLimit(Zoomed(typed, {-32768, -32768}, {32767, 32767})), c.outwardKept);
        ExpectZoom({-32768, -32768}, {32767, 32767});
        ExpectEverythingShownFinite();
        // And one inwards, which always gives its view.
        ExpectZoom({10, 10}, {100, 80});
        EXPECT_FALSE(SameBits(renderParams.view, typed));
        ExpectEverythingShownFinite();
    }
    CloseAndRunOut();
}

TEST_F(Range, ZoomingOutwardsAgainAndAgainStopsAtTheRange)
{
    Open(50);
    ASSERT_TRUE(Settle());
    int kept = 0;
    for (int i = 0; i < 400 && kept < 3; ++i) {
        const ViewRect before = renderParams.view;
        Play({{WM_BUTTON1DBLCLK, {-32768, -32768}}, {WM_MOUSEMOVE, {32767, 32767}}, {WM_BUTTON1DOWN, {32767, 32767}}});
        const ViewRect& after = renderParams.view;
        ASSERT_TRUE(Finite(after)) << "after zoom " << i;
        ASSERT_TRUE(WithinLimit(after)) << "after zoom " << i;
        kept += SameBits(after, before);
    }
    // The view grew until the next zoom would have left the range, and the
    // readout still shows numbers at the far corners.
    EXPECT_EQ(kept, 3);
    const ViewRect& v = renderParams.view;
    EXPECT_GT(std::max(v.realMax - v.realMin, v.imagMax - v.imagMin), L / 1e3);
    ExpectEverythingShownFinite();
    CloseAndRunOut();
}

}  // namespace
