// The pointer readout's strip, in-process: after any readout the status line
// from the readout's start to the client's right edge shows that text and
// nothing else, whatever a longer readout left there.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "viewer.h"

namespace {

using namespace viewer;

LONG Cx() { return renderParams.cxClient; }
LONG Cy() { return renderParams.cyClient; }
LONG StripBottom() { return renderParams.cyClient - renderParams.cyStatusLine; }

// The client as a repaint leaves the status line, with `text` then drawn at
// the readout's place: a scratch surface of the client's size, erased.
std::vector<std::uint32_t> ExpectedClient(const std::string& text, LONG* cxText)
{
    ScratchText drawn = ReadoutOnScratch(text, true);
    *cxText = drawn.cxText;
    return std::move(drawn.pels);
}

// Pels of the strip from the readout's start to the client's right edge that
// differ from `expected`.
long StripMismatches(const std::vector<std::uint32_t>& expected)
{
    DosEnterCritSec();
    const pm::gpi::Surface* s = support::surfaceOf(renderParams.hpsWindow);
    long mismatches = 0;
    for (LONG y = StripBottom(); y < Cy(); ++y)
        for (LONG x = cxStatusText; x < Cx(); ++x)
            mismatches += s->bits[y * s->cx + x] != expected[y * Cx() + x];
    DosExitCritSec();
    return mismatches;
}

std::string ReadoutText(const ViewRect& v, POINTL at)
{
    const double re = at.x * (v.realMax - v.realMin) / renderParams.cxBitmap + v.realMin;
    const double im = at.y * (v.imagMax - v.imagMin) / renderParams.cyBitmap + v.imagMin;
    char text[80];
    std::snprintf(text, sizeof text, "Mou: %#11.8f, %#11.8f", re, im);
    return text;
}

class Readout : public Viewer {
protected:
    void Move(POINTL at)
    {
        Post(WM_MOUSEMOVE, Point(at.x, at.y));
        ASSERT_TRUE(Settle());
    }
    void Repaint()
    {
        WinInvalidateRect(client, nullptr, FALSE);
        ASSERT_TRUE(RunThrough(WM_PAINT));
    }
};

struct LongToShort {
    const char* name;
    ViewRect firstView;  // of the longer readout
    POINTL (*first)();
    ViewRect view;       // of the shorter readout, which is checked
    POINTL (*then)();
};

constexpr ViewRect k20 = {-20.0, 20.0, -20.0, 20.0};
constexpr ViewRect kHuge = {-1e300, 1e300, -1e300, 1e300};

TEST_F(Readout, ShorterTextsLeaveNothingOfWhatWasThere)
{
    const LongToShort cases[] = {
        // Two integer digits, then one: (-19.98, -19.96) to about (0, -0.02).
        {"two integer digits to one", k20, [] { return POINTL{1, 1}; }, k20,
         [] { return POINTL{renderParams.cxBitmap / 2, renderParams.cyBitmap / 2 - 1}; }},
        {"a text cut to the buffer, then the start view", kHuge, [] { return POINTL{0, 0}; }, kInitialView,
         [] { return POINTL{137, 91}; }},
        {"far outside the client while captured, then inside", k20, [] { return POINTL{-32768, -32768}; }, k20,
         [] { return POINTL{5, 5}; }},
    };

    Open();
    ASSERT_TRUE(Settle());
    // Wider than the bitmap, so that the strip reaches well past every text.
    const LONG cxWide = renderParams.cxBitmap + 300;
    FrameWidget()->resize(QSize(cxWide, 300));
    ASSERT_TRUE(RunUntil([cxWide] { return Cx() >= cxWide - 40; }));
    ASSERT_TRUE(Settle());
    for (const LongToShort& c : cases) {
        SCOPED_TRACE(c.name);
        SetView(c.firstView);
        Repaint();
        Move(c.first());
        LONG cxBefore = 0;
        ExpectedClient(ReadoutText(c.firstView, c.first()), &cxBefore);
        SetView(c.view);
        Move(c.then());

        const std::string text = ReadoutText(c.view, c.then());
        EXPECT_STREQ(szStatusText, text.c_str());
        LONG cxText = 0;
        const std::vector<std::uint32_t> expected = ExpectedClient(text, &cxText);
        ASSERT_LT(cxText, cxBefore) << "not a shorter text";
        EXPECT_EQ(StripMismatches(expected), 0);
    }
    SetView(kInitialView);
    CloseAndRunOut();
}

}  // namespace
