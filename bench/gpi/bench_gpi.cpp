// The render thread's per-sample graphics calls: GpiSetColor and GpiSetPel
// on a memory presentation space, against a plain store of the same pels;
// block fills of each size against plain stores; a band copy. Compare the
// per-item times of the cases within one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gpi/surface.h"
#include "pm/gpi.h"

namespace {

constexpr LONG kSide = 256;
constexpr ULONG kOptions = PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC;

// A memory bitmap selected into a presentation space, as the render draws on.
struct MemoryBitmap {
    MemoryBitmap(LONG cx, LONG cy)
    {
        SIZEL page{0, 0};
        hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        hps = GpiCreatePS(0, hdc, &page, kOptions);
        BITMAPINFOHEADER header{12, USHORT(cx), USHORT(cy), 1, 32};
        hbm = GpiCreateBitmap(hps, &header, 0, nullptr, nullptr);
        GpiSetBitmap(hps, hbm);
    }
    ~MemoryBitmap()
    {
        GpiSetBitmap(hps, NULLHANDLE);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
        GpiDeleteBitmap(hbm);
    }
    HDC hdc;
    HPS hps;
    HBITMAP hbm;
};

struct Memory : MemoryBitmap {
    Memory() : MemoryBitmap(kSide, kSide) {}
};

// The reference: resolve an index in a table and store the pel.
void PlainStore(benchmark::State& state)
{
    static const std::uint32_t table[16] = {0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF,
                                            0xFFFF00, 0x000000, 0x808080, 0x000080, 0x800000, 0x800080,
                                            0x008000, 0x008080, 0x808000, 0xC0C0C0};
    std::vector<std::uint32_t> bits(std::size_t(kSide) * kSide);
    for (auto _ : state) {
        for (LONG y = 0; y < kSide; ++y)
            for (LONG x = 0; x < kSide; ++x) {
                const LONG color = (x + y) & 15;
                benchmark::DoNotOptimize(color);
                bits[std::size_t(y) * kSide + std::size_t(x)] = table[color];
            }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(PlainStore);

void SetColorAndPel(benchmark::State& state)
{
    Memory memory;
    for (auto _ : state) {
        for (LONG y = 0; y < kSide; ++y)
            for (LONG x = 0; x < kSide; ++x) {
                GpiSetColor(memory.hps, (x + y) & 15);
                POINTL pel{x, y};
                GpiSetPel(memory.hps, &pel);
            }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(SetColorAndPel);

void SetColorOnly(benchmark::State& state)
{
    Memory memory;
    for (auto _ : state) {
        for (LONG i = 0; i < kSide * kSide; ++i)
            GpiSetColor(memory.hps, i & 15);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(SetColorOnly);

void SetPelOnly(benchmark::State& state)
{
    Memory memory;
    for (auto _ : state) {
        for (LONG y = 0; y < kSide; ++y)
            for (LONG x = 0; x < kSide; ++x) {
                POINTL pel{x, y};
                GpiSetPel(memory.hps, &pel);
            }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(SetPelOnly);

// A 64 x 64 block fill, as the first pass paints it.
void FillBlock(benchmark::State& state)
{
    Memory memory;
    GpiSetColor(memory.hps, CLR_DARKBLUE);
    POINTL pts[2] = {{64, 64}, {128, 128}};
    for (auto _ : state)
        GpiBitBlt(memory.hps, NULLHANDLE, 2, pts, ROP_PATCOPY, BBO_OR);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(FillBlock);

// One pass of the render's block fills over a 1920 x 1080 bitmap, for each
// block size: the time per block against the plain stores of the same pels.
struct Screen : MemoryBitmap {
    static constexpr LONG kCx = 1920, kCy = 1080;
    Screen() : MemoryBitmap(kCx, kCy) {}
};

void FillPass(benchmark::State& state)
{
    const LONG block = LONG(state.range(0));
    Screen screen;
    long blocks = 0;
    for (auto _ : state) {
        for (LONG y = 0; y < Screen::kCy; y += block)
            for (LONG x = 0; x < Screen::kCx; x += block) {
                GpiSetColor(screen.hps, (x + y) & 15);
                POINTL pts[2] = {{x, y}, {std::min(x + block, Screen::kCx), std::min(y + block, Screen::kCy)}};
                GpiBitBlt(screen.hps, NULLHANDLE, 2, pts, ROP_PATCOPY, BBO_OR);
                ++blocks;
            }
    }
    state.SetItemsProcessed(blocks);
}
BENCHMARK(FillPass)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(64);

void PlainFillPass(benchmark::State& state)
{
    const LONG block = LONG(state.range(0));
    static const std::uint32_t table[16] = {0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF,
                                            0xFFFF00, 0x000000, 0x808080, 0x000080, 0x800000, 0x800080,
                                            0x008000, 0x008080, 0x808000, 0xC0C0C0};
    std::vector<std::uint32_t> bits(std::size_t(Screen::kCx) * Screen::kCy);
    long blocks = 0;
    for (auto _ : state) {
        for (LONG y = 0; y < Screen::kCy; y += block)
            for (LONG x = 0; x < Screen::kCx; x += block) {
                const std::uint32_t rgb = table[(x + y) & 15];
                const LONG x1 = std::min(x + block, Screen::kCx), y1 = std::min(y + block, Screen::kCy);
                for (LONG r = y; r < y1; ++r)
                    for (LONG c = x; c < x1; ++c)
                        bits[std::size_t(r) * Screen::kCx + std::size_t(c)] = rgb;
                ++blocks;
            }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(blocks);
}
BENCHMARK(PlainFillPass)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(64);

// A band of the render copied into a window-sized surface: 1920 x 64.
void BandCopy(benchmark::State& state)
{
    Screen screen;
    std::vector<std::uint32_t> windowBits(std::size_t(Screen::kCx) * Screen::kCy);
    pm::gpi::Surface window{windowBits.data(), Screen::kCx, Screen::kCy, nullptr};
    const HDC hdc = pm::gpi::openSurfaceDC(&window);
    SIZEL page{0, 0};
    const HPS hps = GpiCreatePS(0, hdc, &page, kOptions);
    LONG y = 0;
    for (auto _ : state) {
        POINTL pts[3] = {{0, y}, {Screen::kCx, y + 64}, {0, y}};
        GpiBitBlt(hps, screen.hps, 3, pts, ROP_SRCCOPY, BBO_OR);
        y = y + 128 < Screen::kCy ? y + 64 : 0;
    }
    state.SetBytesProcessed(state.iterations() * Screen::kCx * 64 * 4);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
}
BENCHMARK(BandCopy);

}  // namespace
