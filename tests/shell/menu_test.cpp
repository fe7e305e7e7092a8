// The Options menu end to end, in-process: each command's dialog run through
// its menu command with scripted input, and what the render does meanwhile
// and afterwards.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <cstring>
#include <string>

#include "viewer.h"

namespace {

using namespace viewer;
namespace script = support::script;

const MRESULT D = kDefaultResult;

struct Values {
    ViewRect view;
    SHORT colorCount;
    USHORT maxIterations;
};

Values Current()
{
    DosEnterCritSec();
    const Values v{renderParams.view, renderParams.colors.colorCount, renderParams.maxIterations};
    DosExitCritSec();
    return v;
}

bool Same(const Values& a, const Values& b)
{
    return a.view.realMin == b.view.realMin && a.view.realMax == b.view.realMax &&
           a.view.imagMin == b.view.imagMin && a.view.imagMax == b.view.imagMax && a.colorCount == b.colorCount &&
           a.maxIterations == b.maxIterations;
}

class Menu : public Viewer {
protected:
    // Posts the menu command and runs the loop through it: the dialog, which
    // meets its scripted input only when nothing else waits, has ended then.
    bool Command(USHORT id)
    {
        Post(WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        return RunThrough(WM_COMMAND) && Settle();
    }

    // Queued into the dialog: while it is open the render makes no progress.
    static void ExpectRenderHeld()
    {
        script::call([](HWND) {
            const unsigned long samples = Counters().samples;
            std::this_thread::sleep_for(30ms);
            EXPECT_EQ(Counters().samples, samples);
        });
    }
};

struct ParameterDialog {
    const char* name;
    USHORT command;
    void (*edit)();  // input that would change the value, were it confirmed
};

const ParameterDialog kParameterDialogs[] = {
    {"Coordinates", IDM_COORDINATES, [] { script::type("0.5"); }},
    {"Colors", IDM_COLORS, [] { script::click(IDC_COLORS2); }},
    {"Iterations", IDM_ITERATIONS, [] { script::type("7"); }},
};

TEST_F(Menu, OkRestartsTheRenderEvenWithoutEdits)
{
    Open();
    ASSERT_TRUE(WaitForSamples(200));
    for (const ParameterDialog& d : kParameterDialogs) {
        SCOPED_TRACE(d.name);
        const Values values = Current();
        const RenderCounters before = Counters();
        recorded.clear();
        ExpectRenderHeld();
        script::click(DID_OK);
        ASSERT_TRUE(Command(d.command));
        EXPECT_TRUE(script::empty());
        EXPECT_TRUE(support::Follows(recorded.steps(), std::vector<Step>{{WM_COMMAND, kHandled, nullptr, 0}}));
        EXPECT_TRUE(Same(Current(), values));
        EXPECT_TRUE(WaitForRenders(before.renders));
    }
    // Any other command id goes to default processing and its result is
    // returned.
    recorded.clear();
    ASSERT_TRUE(Command(99));
    ASSERT_TRUE(Command(IDM_COORDINATES - 1));
    EXPECT_TRUE(support::Follows(recorded.steps(),
                                 std::vector<Step>{{WM_COMMAND, kPassedOn, D, 0}, {WM_COMMAND, kPassedOn, D, 0}}));
    CloseAndRunOut();
}

TEST_F(Menu, CancelResumesTheHeldRender)
{
    Open();
    ASSERT_TRUE(WaitForSamples(200));
    for (const ParameterDialog& d : kParameterDialogs) {
        SCOPED_TRACE(d.name);
        const Values values = Current();
        const RenderCounters before = Counters();
        ExpectRenderHeld();
        d.edit();
        script::click(DID_CANCEL);
        ASSERT_TRUE(Command(d.command));
        EXPECT_TRUE(script::empty());
        EXPECT_TRUE(Same(Current(), values));
        // The same render goes on: a restart would have been taken up after
        // the next sample.
        ASSERT_TRUE(WaitForSamples(Counters().samples + 50));
        const RenderCounters after = Counters();
        EXPECT_EQ(after.renders, before.renders);
        EXPECT_EQ(after.renderStartSamples, before.renderStartSamples);
    }
    CloseAndRunOut();
}

TEST_F(Menu, TypedBoundsAndEnterGiveTheNewView)
{
    Open();
    ASSERT_TRUE(WaitForSamples(200));
    const RenderCounters before = Counters();
    // The first field has the focus; Tab goes on to the next one.
    script::type("-0.8");
    for (const char* text : {"-0.7", "0.05", "0.15"}) {
        script::key(VK_TAB);
        script::type(text);
    }
    script::key(VK_NEWLINE);
    ASSERT_TRUE(Command(IDM_COORDINATES));
    EXPECT_TRUE(script::empty());
    const ViewRect& v = renderParams.view;
    EXPECT_EQ(v.realMin, -0.8);
    EXPECT_EQ(v.realMax, -0.7);
    EXPECT_EQ(v.imagMin, 0.05);
    EXPECT_EQ(v.imagMax, 0.15);
    EXPECT_TRUE(WaitForRenders(before.renders));
    // The repaint shows the new bounds.
    ASSERT_TRUE(RunThrough(WM_PAINT));
    EXPECT_STREQ(szStatusText, " Real: -0.80000000, -0.70000000  Img:  0.05000000,  0.15000000  ");
    CloseAndRunOut();
}

TEST_F(Menu, ColourChoiceReachesTheNextRender)
{
    Open();
    ASSERT_TRUE(WaitForSamples(200));
    ASSERT_EQ(renderParams.colors.colorCount, 256);
    ASSERT_EQ(renderParams.colors.allow16Colors, 1);
    const RenderCounters before = Counters();
    script::click(IDC_COLORS2);
    script::click(DID_OK);
    ASSERT_TRUE(Command(IDM_COLORS));
    EXPECT_EQ(renderParams.colors.colorCount, 2);

    // The new render's first pass draws two colours only, the set in black.
    ASSERT_TRUE(WaitForCounters([&](const RenderCounters& c) {
        return c.renders > before.renders && c.samples > c.renderStartSamples + 150;
    }));
    DosEnterCritSec();
    const pm::gpi::Surface* bitmap = support::surfaceOf(renderParams.hpsMemory);
    long black = 0, white = 0, other = 0;
    for (LONG i = 0; i < bitmap->cx * bitmap->cy; ++i) {
        const std::uint32_t p = bitmap->bits[i];
        black += p == 0x000000;
        white += p == 0xFFFFFF;
        other += p != 0x000000 && p != 0xFFFFFF;
    }
    DosExitCritSec();
    EXPECT_EQ(other, 0);
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
    CloseAndRunOut();
}

TEST_F(Menu, ZeroIterationsRefusedWithTheDialogStillOpen)
{
    Open();
    ASSERT_TRUE(WaitForSamples(200));
    const RenderCounters before = Counters();
    script::type("0");
    script::key(VK_NEWLINE);
    script::call([](HWND dlg) {
        EXPECT_EQ(boxes, std::vector<std::string>{"Zero Iterations?  Get real!"});
        EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), dlg);
        EXPECT_TRUE(WinIsWindow(0, dlg));
        EXPECT_EQ(renderParams.maxIterations, 65535);
    });
    script::click(DID_CANCEL);
    ASSERT_TRUE(Command(IDM_ITERATIONS));
    EXPECT_TRUE(script::empty());
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), NULLHANDLE);
    EXPECT_EQ(renderParams.maxIterations, 65535);
    ASSERT_TRUE(WaitForSamples(Counters().samples + 50));
    EXPECT_EQ(Counters().renders, before.renders);
    CloseAndRunOut();
}

// The Options menu's item whose text reads `text` with its mnemonic.
QAction* MenuItem(QMenuBar* bar, const QString& text)
{
    for (QAction* top : bar->actions())
        if (QMenu* menu = top->menu())
            for (QAction* item : menu->actions())
                if (item->text() == text)
                    return item;
    return nullptr;
}

TEST_F(Menu, AboutLetsTheRenderFinishBehindIt)
{
    Open();
    QAction* about = MenuItem(FrameWidget()->menuBar(), QStringLiteral("&About..."));
    ASSERT_NE(about, nullptr);
    static const auto deadline = std::chrono::steady_clock::now() + 60s;
    static std::function<void(HWND)> waitForCompletion;
    script::call([](HWND) {
        // The render goes on while the box is open...
        EXPECT_TRUE(WaitForSamples(Counters().samples + 200));
        // ...and, with a low limit for the rest of it, soon finishes.
        DosEnterCritSec();
        renderParams.maxIterations = 50;
        ParamsChanged(renderParams);
        DosExitCritSec();
    });
    // Runs between the dialog's messages until the completion box has come.
    waitForCompletion = [](HWND) {
        if (Completions() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
            script::call(waitForCompletion);
            return;
        }
        EXPECT_EQ(Completions(), 1);
        script::click(DID_OK);
    };
    script::call(waitForCompletion);
    about->trigger();
    ASSERT_TRUE(RunThrough(WM_COMMAND));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(script::empty());
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), NULLHANDLE);
    ASSERT_FALSE(recorded.steps().empty());
    EXPECT_EQ(recorded.steps().front(), (Step{WM_COMMAND, kHandled, nullptr, 0}));
    EXPECT_EQ(Completions(), 1);
    // Nothing restarted: one render in all.
    EXPECT_EQ(Counters().renders, 1u);
    EXPECT_EQ(renderParams.view.realMin, kInitialView.realMin);
    CloseAndRunOut();
}

}  // namespace
