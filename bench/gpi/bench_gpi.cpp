// The render thread's per-sample graphics calls: GpiSetColor and GpiSetPel
// on a memory presentation space, against a plain store of the same pels.
// Compare the per-item times of the cases within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gpi/surface.h"
#include "pm/gpi.h"

namespace {

constexpr LONG kSide = 256;
constexpr ULONG kOptions = PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC;

struct Memory {
    Memory()
    {
        SIZEL page{0, 0};
        hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        hps = GpiCreatePS(0, hdc, &page, kOptions);
        BITMAPINFOHEADER header{12, USHORT(kSide), USHORT(kSide), 1, 32};
        hbm = GpiCreateBitmap(hps, &header, 0, nullptr, nullptr);
        GpiSetBitmap(hps, hbm);
    }
    ~Memory()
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

}  // namespace
