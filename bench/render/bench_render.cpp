// A full render through the real render thread, with each instruction set
// the processor runs, against the bare scalar iteration over exactly the
// same samples, measured alternately in one run.
//
// The bare loop is the fastest scalar one there is: the iteration inlined
// or called, the coordinates made as the render makes them, nothing else.
// The render thread keeps the normal priority here: under the idle-time
// class any other process on the machine would take its time and the ratio
// would measure the machine, not the renderer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "gpi/ps.h"
#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/headless.h"
#include "pm/process.h"
#include "pm/win.h"
#include "render/colors.h"
#include "render/iterate.h"
#include "render/orbits.h"
#include "render/params.h"
#include "render/thread.h"
#include "shell/shell.h"

namespace {

using Clock = std::chrono::steady_clock;

bool completed = false;

// The viewer on the headless host with a bitmap and a client of the given
// size and no status line, its render thread waiting for requests once its
// first render is done; and a plain stand-in of the window's size. The
// client's pixels are a plain surface that band copies copy into, or
// (`asWindow`) a window's pixels as the layer keeps them for a real window,
// nobody presenting them.
struct Target {
    RenderParams& params = renderParams;
    std::vector<std::uint32_t> windowBits;
    pm::gpi::Surface window{};
    HWND frame = 0;

    Target(SHORT cx, SHORT cy, bool asWindow = false)
    {
        windowBits.assign(std::size_t(cx) * std::size_t(cy), 0);
        window = {windowBits.data(), cx, cy, nullptr};
        pm::headless::Display display = pm::headless::plainDisplay(cx, cy, 0);
        display.windowPixels = asWindow;
        pm::headless::configure(display);
        pm::headless::watchMessageBoxes([](PCSZ text, PCSZ, USHORT) -> USHORT {
            completed = completed || std::strcmp(text, "The image is completed.") == 0;
            return MBID_OK;
        });
        completed = false;
        HWND client = 0;
        frame = OpenViewer(&client);
        if (frame == NULLHANDLE) {
            std::fprintf(stderr, "bench_render: the viewer could not start\n");
            std::exit(1);
        }
        DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<USHORT>(tidRender));
        QMSG qmsg{};
        while (!completed && WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
    }

    ~Target()
    {
        const int tid = tidRender;
        CloseViewer(frame);
        // The render thread may still be on its way out when the window has
        // gone (the viewer's process would end here); the next viewer's
        // record must not meet it.
        while (DosSetPrty(PRTYS_THREAD, PRTYC_NOCHANGE, 0, static_cast<USHORT>(tid)) == NO_ERROR)
            std::this_thread::yield();
    }

    // One render of `view` from the request to the completion message.
    double render(const ViewRect& view, USHORT limit)
    {
        const auto start = Clock::now();
        DosEnterCritSec();
        params.view = view;
        params.maxIterations = limit;
        ParamsChanged(params);
        params.restartRequested = 1;
        DosSemClear(&params.semStart);
        DosExitCritSec();
        completed = false;
        QMSG qmsg{};
        while (!completed && WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    // The same samples with nothing but the iteration: seven passes, the
    // same coordinates, bit for bit. Two loops, the faster of which counts:
    // one with the iteration inlined, one calling it as the render thread
    // does (the compiler gives the iteration's own loop better registers
    // there, which at high limits outweighs the call).
    double bare(USHORT limit)
    {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(bareSum<false>(params.view, params.cxBitmap, params.cyBitmap, limit));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(bareSum<true>(params.view, params.cxBitmap, params.cyBitmap, limit));
        const auto t2 = Clock::now();
        return std::min(std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count());
    }

    [[gnu::noinline]] static USHORT Iterate(double cRe, double cIm, USHORT limit)
    {
        return CountIterations(cRe, cIm, limit);
    }

    template <bool Call>
    [[gnu::noinline]] static unsigned long bareSum(const ViewRect& v, SHORT cx, SHORT cy, USHORT limit)
    {
        const double stepRe = (v.realMax - v.realMin) / cx, stepIm = (v.imagMax - v.imagMin) / cy;
        unsigned long sum = 0;
        for (int block = kFirstBlockSize; block > 0; block /= 2)
            for (int y = 0; y < cy; y += block) {
                const double cIm = stepIm * y + v.imagMin;
                for (int x = 0; x < cx; x += block)
                    sum += Call ? Iterate(stepRe * x + v.realMin, cIm, limit)
                                : CountIterations(stepRe * x + v.realMin, cIm, limit);
            }
        return sum;
    }
};

std::map<std::tuple<int, int, bool>, std::unique_ptr<Target>> targets;

// The viewer has one window at a time: a target of another kind closes the
// one before.
Target& target(SHORT cx, SHORT cy, bool asWindow = false)
{
    auto& t = targets[{cx, cy, asWindow}];
    if (!t) {
        targets.clear();
        auto& fresh = targets[{cx, cy, asWindow}];
        fresh = std::make_unique<Target>(cx, cy, asWindow);
        return *fresh;
    }
    return *t;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The views: the start view, and a deep one on the boundary in the seahorse
// valley, 1e-6 wide, whose orbits run long and end at every length.
ViewRect View(int which, SHORT cx, SHORT cy)
{
    if (which == 0)
        return kInitialView;
    constexpr double re = -0.7436447860, im = 0.1318252536, width = 1e-6;
    const double height = width * cy / cx;
    return ViewRect{re - width / 2, re + width / 2, im - height / 2, im + height / 2};
}

const char* ViewName(int which) { return which == 0 ? "start view" : "deep view"; }

// The steps the scalar loop makes over the render's samples (those the
// interior shortcuts answer make none).
double Steps(const ViewRect& v, SHORT cx, SHORT cy, USHORT limit)
{
    const double stepRe = (v.realMax - v.realMin) / cx, stepIm = (v.imagMax - v.imagMin) / cy;
    double steps = 0;
    for (int block = kFirstBlockSize; block > 0; block /= 2)
        for (int y = 0; y < cy; y += block)
            for (int x = 0; x < cx; x += block) {
                const double cRe = stepRe * x + v.realMin, cIm = stepIm * y + v.imagMin;
                if (!InInteriorShortcut(cRe, cIm))
                    steps += CountIterations(cRe, cIm, limit);
            }
    return steps;
}

struct Ratio {
    int view, cx, cy, limit;
    bool asWindow;
    InstructionSet set;
    double ratio;
    double floorNsPerStep;
};

// Ratios measured, in the order run.
std::vector<Ratio> ratios;

std::vector<InstructionSet> AvailableSets()
{
    std::vector<InstructionSet> sets;
    for (const InstructionSet set : kInstructionSets)
        if (IsAvailable(set))
            sets.push_back(set);
    return sets;
}

// Each iteration times the bare loop once and one render with each
// instruction set, their order turned from one iteration to the next; a
// set's ratio is the median of its renders' against the bare loop of the
// same iteration.
// Arguments: width, height, limit, view (0 the start view, 1 the deep one),
// and 1 for a render into a window's pixels (as into a real window, where
// band copies show the bitmap's rows), 0 for one into a plain surface.
void BM_FullRenderVsBare(benchmark::State& state)
{
    const auto cx = SHORT(state.range(0)), cy = SHORT(state.range(1));
    const auto limit = USHORT(state.range(2));
    const int which = int(state.range(3));
    const bool asWindow = state.range(4) != 0;
    const ViewRect view = View(which, cx, cy);
    const std::vector<InstructionSet> sets = AvailableSets();
    Target& t = target(cx, cy, asWindow);
    t.render(view, limit);  // warm up: pages touched, caches filled
    std::vector<double> bare;
    std::vector<std::vector<double>> pairs(sets.size());
    bool renderFirst = false;
    for (auto _ : state) {
        double b = 0;
        if (!renderFirst)
            b = t.bare(limit);
        std::vector<double> r(sets.size());
        for (std::size_t i = 0; i < sets.size(); ++i) {
            const std::size_t k = renderFirst ? sets.size() - 1 - i : i;
            UseInstructionSet(sets[k]);
            r[k] = t.render(view, limit);
        }
        if (renderFirst)
            b = t.bare(limit);
        renderFirst = !renderFirst;
        bare.push_back(b);
        for (std::size_t k = 0; k < sets.size(); ++k)
            pairs[k].push_back(r[k] / b);
        state.SetIterationTime(b);
    }
    UseInstructionSet(sets.back());
    const double steps = Steps(view, cx, cy, limit);
    state.counters["bare_ms"] = median(bare) * 1e3;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const double ratio = median(pairs[k]);
        state.counters[NameOf(sets[k])] = ratio;
        ratios.push_back(Ratio{which, cx, cy, limit, asWindow, sets[k], ratio, median(bare) / steps * 1e9});
    }
}

// Where a render's time goes beyond the iteration: the render's per-sample
// work added one part at a time, in the render thread's order (the iteration
// outside the section, then a region that draws the sample), on a thread
// started as the render thread is (so that the critical section is kept
// between regions as there); the same with plain stores and copies in place
// of the drawing calls, the least that drawing the image can cost in this
// loop; and the drawing and band copies alone, without the iteration, the
// memory traffic that the passes need. Each step's time is reported against
// the bare iteration.
namespace breakdown {

enum Work : unsigned {
    kIterate = 1,  // CountIterations for each sample
    kLock = 2,     // a region of the critical section per sample and band, and the restart tests
    kDraw = 4,     // the sample's colour, GpiSetColor and GpiSetPel or the GpiBitBlt fill
    kBands = 8,    // the band copies into the window stand-in
    kPlain = 16,   // drawing and bands as plain stores and memcpy, no calls
};

struct Step {
    const char* name;
    unsigned work;
};
constexpr Step kSteps[] = {
    {"bare", kIterate},
    {"+lock", kIterate | kLock},
    {"+draw", kIterate | kLock | kDraw},
    {"+bands", kIterate | kLock | kDraw | kBands},
    {"plain+bands", kIterate | kLock | kDraw | kBands | kPlain},
    {"draw_bands_alone", kLock | kDraw | kBands},
    {"plain_draw_bands_alone", kDraw | kBands | kPlain},
};
constexpr int kStepCount = int(std::size(kSteps));

void plainFill(std::uint32_t* p, std::size_t stride, int width, int rows, std::uint32_t rgb)
{
    for (; rows > 0; --rows, p += stride)
        for (int i = 0; i < width; ++i)
            p[i] = rgb;
}

template <unsigned W>
double run(RenderParams& p, const pm::gpi::Surface& bitmap, const pm::gpi::Surface& window)
{
    const auto start = Clock::now();
    const ViewRect v = p.view;
    const double stepRe = (v.realMax - v.realMin) / p.cxBitmap, stepIm = (v.imagMax - v.imagMin) / p.cyBitmap;
    unsigned long sum = 0;
    for (int block = kFirstBlockSize; block > 0; block /= 2)
        for (int y = 0; y < p.cyBitmap; y += block) {
            const double cIm = stepIm * y + v.imagMin;
            for (int x = 0; x < p.cxBitmap; x += block) {
                USHORT count;
                if (W & kIterate)
                    count = CountIterations(stepRe * x + v.realMin, cIm, p.maxIterations);
                else
                    count = USHORT((x ^ y) & 511);
                sum += count;
                if (W & kLock) {
                    DosEnterCritSec();
                    if (p.restartRequested)
                        sum += 1;
                }
                const LONG color = SampleColor(count, p.maxIterations, p.colors.colorCount);
                const int x1 = std::min(x + block, int{p.cxBitmap}), y1 = std::min(y + block, int{p.cyBitmap});
                if ((W & kDraw) && !(W & kPlain)) {
                    GpiSetColor(p.hpsMemory, color);
                    POINTL points[2] = {{x, y}, {x1, y1}};
                    if (block <= 1)
                        GpiSetPel(p.hpsMemory, points);
                    else
                        GpiBitBlt(p.hpsMemory, NULLHANDLE, 2, points, ROP_PATCOPY, BBO_OR);
                }
                if ((W & kDraw) && (W & kPlain)) {
                    // 256 colours: the colour value is the pel's.
                    std::uint32_t* const at = bitmap.bits + std::size_t(y) * std::size_t(bitmap.cx) + std::size_t(x);
                    if (block <= 1)
                        *at = std::uint32_t(color);
                    else
                        plainFill(at, std::size_t(bitmap.cx), x1 - x, y1 - y, std::uint32_t(color));
                }
                if (W & kLock) {
                    DosExitCritSec();
                    if (p.restartRequested)
                        sum += 1;
                }
            }
            const int top = std::min(int{p.cyClient}, y + block);
            if ((W & kBands) && !(W & kPlain)) {
                DosEnterCritSec();
                POINTL points[3] = {{0, y}, {p.cxClient, top}, {0, y}};
                GpiBitBlt(p.hpsWindow, p.hpsMemory, 3, points, ROP_SRCCOPY, BBO_OR);
                DosExitCritSec();
            }
            if ((W & kBands) && (W & kPlain))
                for (int r = y; r < top; ++r)
                    std::memcpy(window.bits + std::size_t(r) * std::size_t(window.cx),
                                bitmap.bits + std::size_t(r) * std::size_t(bitmap.cx),
                                std::size_t(p.cxClient) * sizeof(std::uint32_t));
        }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Job {
    RenderParams* params;
    const pm::gpi::Surface* bitmap;
    const pm::gpi::Surface* window;
    int repetitions;
    std::vector<double> times[kStepCount];
    ULONG semDone;
};

template <int... I>
void runAll(Job& job, std::integer_sequence<int, I...>)
{
    ((job.times[I].push_back(run<kSteps[I].work>(*job.params, *job.bitmap, *job.window))), ...);
}

void Thread(void* arg)
{
    Job& job = *static_cast<Job*>(arg);
    for (int r = 0; r < job.repetitions; ++r)
        runAll(job, std::make_integer_sequence<int, kStepCount>());
    DosSemClear(&job.semDone);
}

}  // namespace breakdown

void BM_SampleWorkBreakdown(benchmark::State& state)
{
    const auto cx = SHORT(state.range(0)), cy = SHORT(state.range(1));
    Target& t = target(cx, cy);
    // The target's own render thread sleeps meanwhile; this thread draws
    // into the same bitmap and window stand-in.
    GpiCreateLogColorTable(t.params.hpsMemory, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    const pm::gpi::Surface& bitmap = *pm::gpi::surfaceOf(t.params.hpsMemory);
    alignas(16) static char stack[8192];
    for (auto _ : state) {
        breakdown::Job job{&t.params, &bitmap, &t.window, 9, {}, 1};
        _beginthread(breakdown::Thread, stack, sizeof stack, &job);
        DosSemWait(&job.semDone, SEM_INDEFINITE_WAIT);
        const double bare = median(job.times[0]);
        for (int i = 1; i < breakdown::kStepCount; ++i)
            state.counters[breakdown::kSteps[i].name] = median(job.times[i]) / bare;
        state.counters["bare_ms"] = bare * 1e3;
        state.SetIterationTime(bare);
    }
}

BENCHMARK(BM_SampleWorkBreakdown)->Args({1920, 1080})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Into a window's pixels; the plain surface at the start view's limit for
// comparison. The deep view at smaller sizes: its scalar loop takes seconds.
BENCHMARK(BM_FullRenderVsBare)
    ->Args({1920, 1080, 65535, 0, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRenderVsBare)
    ->Args({3840, 2160, 500, 0, 1})
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRenderVsBare)
    ->Args({640, 360, 5000, 1, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRenderVsBare)
    ->Args({320, 180, 65535, 1, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Last, so that its ratio is the last line printed.
BENCHMARK(BM_FullRenderVsBare)
    ->Args({1920, 1080, 500, 0, 0})
    ->Args({1920, 1080, 500, 0, 1})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    targets.clear();
    std::fflush(stdout);
    double main = -1;
    for (const Ratio& r : ratios) {
        std::printf("%s, %d x %d, limit %d, %s, %s: render / scalar floor: %.3f (floor %.2f ns a step)\n",
                    ViewName(r.view), r.cx, r.cy, r.limit, r.asWindow ? "into a window's pixels" : "into a plain surface",
                    NameOf(r.set), r.ratio, r.floorNsPerStep);
        if (r.view == 0 && r.cx == 1920 && r.cy == 1080 && r.limit == 500 && r.asWindow && r.set == RenderKernel().set)
            main = r.ratio;
    }
    if (main >= 0)
        std::printf("full render / bare iteration: %.3f\n", main);
    return 0;
}
