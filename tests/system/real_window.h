// The fixture of the real-window tests: a session of the built viewer, the
// reference of what its image area shows, and the steps a user takes
// through its menu and dialogs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/system/reference.h"
#include "tests/system/session.h"

namespace sys {

inline constexpr std::uint16_t kStartLimit = 500;

struct Params {
    View view = kStartView;
    std::uint16_t limit = kStartLimit;
    int colours = 256;
};

class RealWindow : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& env = {})
    {
        ASSERT_TRUE(s.start(env)) << s.error();
        // The layer's text box gives the status line; the bitmap is the
        // full-screen client area less the menu bar and the status line.
        ASSERT_GT(s.cyStatusLine(), 0);
        ASSERT_GT(s.cxBitmap(), 0);
    }

    ClientPlace place()
    {
        const auto p = s.clientPlace();
        EXPECT_TRUE(p.has_value());
        return p.value_or(ClientPlace{});
    }

    // The reference of the part of the bitmap that the client shows.
    Image expected(const Params& p)
    {
        const ClientPlace c = place();
        const int width = std::min(c.cx, s.cxBitmap());
        const int height = std::max(0, std::min(c.cy - s.cyStatusLine(), s.cyBitmap()));
        return referenceImage(p.view, s.cxBitmap(), s.cyBitmap(), width, height, p.limit, p.colours);
    }

    void expectImage(const Params& p)
    {
        const Image want = expected(p);
        ASSERT_GT(want.width * want.height, 0);
        const auto diff = s.waitForImage(want);
        EXPECT_EQ(diff.mismatches, 0) << diff.first;
    }

    // The completion box of the render that follows trace line `from`, closed
    // with Enter; the trace index after it.
    std::size_t completed(std::size_t from = 0)
    {
        const auto next = s.acceptCompletion(from);
        EXPECT_TRUE(next.has_value()) << "no completion box; the viewer said:\n" << s.stderrText();
        return next.value_or(s.traceCount());
    }

    // No completion box shows up after trace line `from` for a while: no
    // render was restarted.
    void expectNoRestart(std::size_t from)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const auto lines = s.traceLines();
        for (std::size_t i = from; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].find(kCompleted), std::string::npos) << "a render was restarted";
    }

    // Opens an Options menu item by keyboard; the dialog's trace index.
    std::size_t openDialog(const std::string& mnemonic, int id)
    {
        const std::size_t from = s.traceCount();
        EXPECT_TRUE(s.keys(s.frameWindow(), {"alt+o"}));
        EXPECT_TRUE(s.keys(s.frameWindow(), {mnemonic}));
        const auto shown = s.waitTrace("dialog " + std::to_string(id), from, kUiTimeout);
        EXPECT_TRUE(shown.has_value()) << "dialog " << id << " did not open";
        const auto window = s.waitTrace("dialog-window ", shown.value_or(from), kUiTimeout);
        dialogWindow = window ? Session::windowOf(s.traceLines()[*window]) : std::string();
        return shown.value_or(from);
    }

    // Where control `id` of the dialog opened at trace `from` is on the
    // screen, and its centre.
    Session::Geometry controlOnScreen(std::size_t from, int id)
    {
        const auto lines = s.traceLines();
        const std::string prefix = "control " + std::to_string(id) + " ";
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i].rfind(prefix, 0) != 0)
                continue;
            int cid, x, y, cx, cy;
            if (std::sscanf(lines[i].c_str(), "control %d %d %d %d %d", &cid, &x, &y, &cx, &cy) != 5)
                break;
            const auto dialog = s.windowGeometry(dialogWindow);
            if (!dialog)
                break;
            return Session::Geometry{dialog->x + x, dialog->y + y, cx, cy};
        }
        ADD_FAILURE() << "control " << id << " not in the trace";
        return Session::Geometry{};
    }
    std::pair<int, int> controlCentre(std::size_t from, int id)
    {
        const Session::Geometry g = controlOnScreen(from, id);
        return {g.x + g.cx / 2, g.y + g.cy / 2};
    }

    // Replaces the text of the focused entry field.
    void retype(const std::string& text)
    {
        EXPECT_TRUE(s.keys(dialogWindow, {"Home", "shift+End", "BackSpace"}));
        if (!text.empty()) {
            EXPECT_TRUE(s.typeText(dialogWindow, text));
        }
    }

    // Opens the Iterations dialog and confirms a limit of 0: the trace
    // index of the box that follows (and the dialog's in `*dialog`), or
    // nothing when no box came.
    std::optional<std::size_t> refuseZero(std::size_t* dialog)
    {
        *dialog = openDialog("i", 50);
        retype("0");
        EXPECT_TRUE(s.keys(dialogWindow, {"Return"}));
        return s.waitTrace("msgbox ", *dialog, kUiTimeout);
    }

    // Waits for the dialog opened at `from` to end; its result.
    int dialogResult(std::size_t from, int id)
    {
        const auto end = s.waitTrace("dialog-end " + std::to_string(id) + " ", from, kUiTimeout);
        EXPECT_TRUE(end.has_value()) << "dialog " << id << " did not end";
        if (!end)
            return -1;
        return std::atoi(s.traceLines()[*end].c_str() + std::strlen("dialog-end  ") + std::to_string(id).size());
    }

    void closeAndExpectExitZero()
    {
        ASSERT_TRUE(s.running()) << "the viewer ended early:\n" << s.stderrText();
        EXPECT_TRUE(s.closeFromWindowManager()) << s.error();
        EXPECT_EQ(s.waitExit(), 0) << s.stderrText();
    }

    Session s;
    std::string dialogWindow;
};

// The image with the rubber band's solid inverted block between two corners
// (right and top edges excluded).
inline Image withBand(Image image, int ax, int ay, int bx, int by)
{
    for (int y = std::min(ay, by); y < std::max(ay, by); ++y)
        for (int x = std::min(ax, bx); x < std::max(ax, bx); ++x)
            image.rgb[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] ^= 0xFFFFFF;
    return image;
}

}  // namespace sys
