// The lanes' loop, built once for each instruction set by a file of its own
// (orbits_sse2.cpp, orbits_avx2.cpp, orbits_avx512.cpp) with that set's
// compiler flags. Everything here is internal to the file that includes it:
// code that the linker could share with files built for the baseline must
// not carry a wider set's instructions into them.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "render/orbits.h"

namespace {

// A vector of doubles, and lanes chosen by a bit mask.
#if defined(__AVX512F__)
constexpr InstructionSet kSet = InstructionSet::Avx512;
using Vector = __m512d;
constexpr int kWidth = 8;
inline Vector Load(const double* p) { return _mm512_load_pd(p); }
inline void Store(double* p, Vector v) { _mm512_store_pd(p, v); }
inline Vector Broadcast(double x) { return _mm512_set1_pd(x); }
inline std::uint32_t AtLeast4(Vector v) { return _mm512_cmp_pd_mask(v, _mm512_set1_pd(4.0), _CMP_GE_OQ); }
inline Vector Blend(Vector v, std::uint32_t lanes, Vector x) { return _mm512_mask_mov_pd(v, __mmask8(lanes), x); }
#else
#if defined(__AVX2__)
constexpr InstructionSet kSet = InstructionSet::Avx2;
using Vector = __m256d;
constexpr int kWidth = 4;
inline Vector Load(const double* p) { return _mm256_load_pd(p); }
inline void Store(double* p, Vector v) { _mm256_store_pd(p, v); }
inline Vector Broadcast(double x) { return _mm256_set1_pd(x); }
inline std::uint32_t AtLeast4(Vector v)
{
    return std::uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(v, _mm256_set1_pd(4.0), _CMP_GE_OQ)));
}
#else
constexpr InstructionSet kSet = InstructionSet::Sse2;
using Vector = __m128d;
constexpr int kWidth = 2;
inline Vector Load(const double* p) { return _mm_load_pd(p); }
inline void Store(double* p, Vector v) { _mm_store_pd(p, v); }
inline Vector Broadcast(double x) { return _mm_set1_pd(x); }
inline std::uint32_t AtLeast4(Vector v) { return std::uint32_t(_mm_movemask_pd(_mm_cmpge_pd(v, _mm_set1_pd(4.0)))); }
#endif
// Without mask registers: the mask of every set of lanes, as a vector.
struct LaneMasks {
    alignas(sizeof(Vector)) std::int64_t of[1 << kWidth][kWidth];
};
constexpr LaneMasks kLaneMasks = [] {
    LaneMasks m{};
    for (int lanes = 0; lanes < (1 << kWidth); ++lanes)
        for (int j = 0; j < kWidth; ++j)
            m.of[lanes][j] = (lanes >> j) & 1 ? -1 : 0;
    return m;
}();
inline Vector Blend(Vector v, std::uint32_t lanes, Vector x)
{
    const Vector mask = Load(reinterpret_cast<const double*>(kLaneMasks.of[lanes]));
#if defined(__AVX2__)
    return _mm256_blendv_pd(v, x, mask);
#else
    return _mm_or_pd(_mm_andnot_pd(mask, v), _mm_and_pd(mask, x));
#endif
}
#endif

// Two vectors side by side: each step of one waits on its own last step
// (a multiply and two adds), and the other's fills that wait. Measured, a
// third gains nothing and a single one runs at half the speed. The loops
// over them are unrolled, so that their state stays in registers.
constexpr int kVectors = 2;
constexpr int kLanes = kVectors * kWidth;
constexpr std::uint32_t kAllLanes = (1u << kLanes) - 1;
static_assert(kLanes <= OrbitWork::kMaxLanes);

struct Lanes {
    Vector zRe[kVectors], zIm[kVectors], cRe[kVectors], cIm[kVectors];

    // z = c = (re, im) in the lanes of `bits`.
    void put(std::uint32_t bits, double re, double im)
    {
        const Vector vRe = Broadcast(re), vIm = Broadcast(im);
#pragma GCC unroll 2
        for (int k = 0; k < kVectors; ++k) {
            const std::uint32_t mine = (bits >> (k * kWidth)) & ((1u << kWidth) - 1);
            zRe[k] = Blend(zRe[k], mine, vRe);
            zIm[k] = Blend(zIm[k], mine, vIm);
            cRe[k] = Blend(cRe[k], mine, vRe);
            cIm[k] = Blend(cIm[k], mine, vIm);
        }
    }
};

// Lane `lane` takes the next waiting sample, its orbit beginning at `now`;
// with none waiting it is emptied, and false is returned.
inline bool Refill(OrbitWork* w, Lanes& lanes, std::uint32_t& busy, int lane, std::int64_t now)
{
    const std::uint32_t bit = 1u << lane;
    if (w->feedNext == w->feedEnd) {
        lanes.put(bit, 0.0, 0.0);
        busy &= ~bit;
        return false;
    }
    const int next = w->feedNext++;
    lanes.put(bit, w->feedRe[next], w->feedIm[next]);
    w->slot[lane] = w->feedSlot[next];
    w->start[lane] = now;
    busy |= bit;
    return true;
}

// The step is CountIterations's: the squares, the escape test on their sum
// (inclusive, false for a NaN), then the new imaginary part from the old
// real part and the new real part from the squares. An orbit found outside
// at step s began `s - start` steps before: that is its count.
inline void Follow(OrbitWork* w, int steps)
{
    Lanes lanes;
#pragma GCC unroll 2
    for (int k = 0; k < kVectors; ++k) {
        lanes.zRe[k] = Load(w->zRe + k * kWidth);
        lanes.zIm[k] = Load(w->zIm + k * kWidth);
        lanes.cRe[k] = Load(w->cRe + k * kWidth);
        lanes.cIm[k] = Load(w->cIm + k * kWidth);
    }
    const std::int64_t clock = w->clock;
    std::uint32_t busy = w->busy;
    bool waiting = true, began = false;
    for (std::uint32_t empty = ~busy & kAllLanes; empty != 0 && waiting; empty &= empty - 1)
        began |= waiting = Refill(w, lanes, busy, __builtin_ctz(empty), clock);
    if (began && steps > w->limit)
        steps = w->limit;

    int s = 0;
    while (s < steps && busy != 0) {
        Vector i2[kVectors], r2[kVectors];
        std::uint32_t outside = 0;
#pragma GCC unroll 2
        for (int k = 0; k < kVectors; ++k) {
            i2[k] = lanes.zIm[k] * lanes.zIm[k];
            r2[k] = lanes.zRe[k] * lanes.zRe[k];
            outside |= AtLeast4(r2[k] + i2[k]) << (k * kWidth);
        }
        if (outside != 0) [[unlikely]] {
            // The ended lanes take new samples, whose step s is made afresh
            // with the rest (their z is their c).
            const std::int64_t now = clock + s;
            waiting = true;
            for (std::uint32_t b = outside; b != 0; b &= b - 1) {
                const int lane = __builtin_ctz(b);
                w->counts[w->slot[lane]] = std::uint16_t(now - w->start[lane]);
                w->known[w->slot[lane]] = true;
                waiting &= Refill(w, lanes, busy, lane, now);
            }
            if (!waiting)
                break;
            if (steps - s > w->limit)
                steps = s + w->limit;
            continue;
        }
#pragma GCC unroll 2
        for (int k = 0; k < kVectors; ++k) {
            lanes.zIm[k] = (lanes.zIm[k] * lanes.zRe[k]) * 2.0 + lanes.cIm[k];
            lanes.zRe[k] = (r2[k] - i2[k]) + lanes.cRe[k];
        }
        ++s;
    }

#pragma GCC unroll 2
    for (int k = 0; k < kVectors; ++k) {
        Store(w->zRe + k * kWidth, lanes.zRe[k]);
        Store(w->zIm + k * kWidth, lanes.zIm[k]);
        Store(w->cRe + k * kWidth, lanes.cRe[k]);
        Store(w->cIm + k * kWidth, lanes.cIm[k]);
    }
    w->busy = busy;
    w->clock = clock + s;
}

}  // namespace
