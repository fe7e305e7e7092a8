// The viewer on the headless host, for the real render thread: its client
// window on a memory surface, whose band copies from the render thread are
// recorded, and its completion notices counted.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "gpi/surface.h"
#include "pm/gpi.h"
#include "pm/os2def.h"
#include "render/params.h"

namespace rig {

using Pixels = std::vector<std::uint32_t>;
using Seconds = std::chrono::duration<double>;

// Bounds for every wait: generous, since the machine may be loaded.
inline constexpr Seconds kPatience{60};

// One copy into the window: the rectangle reported and the pixels it then held.
struct Band {
    RECTL rect;
    Pixels pixels;  // rows of the rectangle, bottom up
};

struct Size {
    SHORT cxBitmap, cyBitmap;
    SHORT cxClient, cyClient;
    SHORT cyStatusLine;
};

class Rig {
public:
    explicit Rig(Size size, ViewRect view = kInitialView, SHORT colorCount = 256, USHORT limit = kInitialIterations);
    virtual ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // The viewer's one record.
    RenderParams& params();

    // Opens the viewer: window creation's part of the handshake, then the
    // thread itself, which starts its render with the view, colour count
    // and limit given (and ends at once if terminateRequested was set).
    void start();
    // A restart request as the dialogs and the zoom make it, under the lock.
    // Returns the count of samples drawn when the request was made.
    unsigned long requestRestart(const ViewRect& view, SHORT colorCount, USHORT limit);
    // The shutdown of WM_DESTROY, with its wait bounded; true when it ended.
    bool shutdown();
    // True once RenderThread has returned.
    bool waitThreadEnded();

    // Runs the object window's queue until `done` holds or patience runs out.
    bool pumpUntil(const std::function<bool()>& done, Seconds patience = kPatience);
    bool waitForCompletions(int count) { return pumpUntil([&] { return completions() >= count; }); }
    // Delivers what is queued now (and for a short while), without waiting for anything.
    void drain();
    int completions() const { return completions_.load(); }

    // Counters of the render thread, read under the lock: renders started
    // since start(), samples drawn in all (monotonic), and the samples drawn
    // before and since the latest render started.
    unsigned long renders();
    unsigned long samples();
    unsigned long samplesBeforeLatestRender();
    unsigned long samplesOfLatestRender();
    // Blocks until the current render has drawn at least `count` samples.
    bool waitForSamples(unsigned long count);
    // The same, and returns holding the critical section from the check on,
    // so that the render has not gone on meanwhile; true once it holds it.
    bool holdAfterSamples(unsigned long count);

    // Copies, taken under the lock: the bitmap, and what the render thread
    // copied into the window (over a window of 0xDEADBE).
    Pixels bitmap();
    Pixels window();
    std::vector<Band> bands();

    // The RGB a colour value gets on a presentation space in the given mode.
    static std::uint32_t rgbOf(LONG color, SHORT colorCount);

private:
    void changed(const RECTL& rect, const std::uint32_t* bits, LONG cx, LONG cy);
    static MRESULT WindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

    Size size_;
    ViewRect view_;
    SHORT colorCount_;
    USHORT limit_;
    HWND frame_ = 0;
    HWND hwnd_ = 0;  // an object window for the loop's own messages
    HDC hdcRead_ = 0;
    HPS hpsRead_ = 0;
    Pixels windowBits_, readBits_;
    pm::gpi::Surface readSurface_{};
    std::mutex windowLock_;  // windowBits_ and bands_
    std::vector<Band> bands_;
    std::atomic<int> completions_{0};
    bool started_ = false;
    int tid_ = 0;
    unsigned long rendersBefore_ = 0;
};

// The image a render of `view` must leave, computed pixel by pixel.
Pixels referenceImage(SHORT cx, SHORT cy, const ViewRect& view, SHORT colorCount, USHORT limit);

// Where two images of width cx first differ, or "" when they are equal.
std::string firstDifference(const Pixels& actual, const Pixels& expected, int cx);

// The samples a full render of a cx x cy bitmap takes.
unsigned long samplesOfFullRender(int cx, int cy);

}  // namespace rig
