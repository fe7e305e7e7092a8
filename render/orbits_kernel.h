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

#if defined(__AVX512F__)
constexpr InstructionSet kSet = InstructionSet::Avx512;
using Vector = __m512d;
constexpr int kWidth = 8;
inline Vector Load(const double* p) { return _mm512_load_pd(p); }
inline void Store(double* p, Vector v) { _mm512_store_pd(p, v); }
inline std::uint32_t OutsideMask(Vector m2) { return _mm512_cmp_pd_mask(m2, _mm512_set1_pd(4.0), _CMP_GE_OQ); }
#elif defined(__AVX2__)
constexpr InstructionSet kSet = InstructionSet::Avx2;
using Vector = __m256d;
constexpr int kWidth = 4;
inline Vector Load(const double* p) { return _mm256_load_pd(p); }
inline void Store(double* p, Vector v) { _mm256_store_pd(p, v); }
inline std::uint32_t OutsideMask(Vector m2)
{
    return std::uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(m2, _mm256_set1_pd(4.0), _CMP_GE_OQ)));
}
#else
constexpr InstructionSet kSet = InstructionSet::Sse2;
using Vector = __m128d;
constexpr int kWidth = 2;
inline Vector Load(const double* p) { return _mm_load_pd(p); }
inline void Store(double* p, Vector v) { _mm_store_pd(p, v); }
inline std::uint32_t OutsideMask(Vector m2) { return std::uint32_t(_mm_movemask_pd(_mm_cmpge_pd(m2, _mm_set1_pd(4.0)))); }
#endif

// Two vectors side by side: each step of one waits on its own last step
// (a multiply and two adds), and the other's fills that wait. Measured, a
// third gains nothing and a single one runs at half the speed.
constexpr int kVectors = 2;
constexpr int kLanes = kVectors * kWidth;
static_assert(kLanes <= Orbits::kMaxLanes);

// The step is CountIterations's: the squares, the escape test on their sum
// (inclusive, false for a NaN), then the new imaginary part from the old
// real part and the new real part from the squares.
inline int Follow(Orbits* o, int steps, std::uint32_t* escaped)
{
    Vector zRe[kVectors], zIm[kVectors], cRe[kVectors], cIm[kVectors];
    for (int k = 0; k < kVectors; ++k) {
        zRe[k] = Load(o->zRe + k * kWidth);
        zIm[k] = Load(o->zIm + k * kWidth);
        cRe[k] = Load(o->cRe + k * kWidth);
        cIm[k] = Load(o->cIm + k * kWidth);
    }
    std::uint32_t outside = 0;
    int s = 0;
    for (; s < steps; ++s) {
        Vector i2[kVectors], r2[kVectors];
        for (int k = 0; k < kVectors; ++k) {
            i2[k] = zIm[k] * zIm[k];
            r2[k] = zRe[k] * zRe[k];
            outside |= OutsideMask(r2[k] + i2[k]) << (k * kWidth);
        }
        if (outside != 0)
            break;
        for (int k = 0; k < kVectors; ++k) {
            zIm[k] = (zIm[k] * zRe[k]) * 2.0 + cIm[k];
            zRe[k] = (r2[k] - i2[k]) + cRe[k];
        }
    }
    for (int k = 0; k < kVectors; ++k) {
        Store(o->zRe + k * kWidth, zRe[k]);
        Store(o->zIm + k * kWidth, zIm[k]);
    }
    *escaped = outside;
    return s;
}

}  // namespace
