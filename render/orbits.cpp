#include "render/orbits.h"

#include <atomic>

// One file each, built for its instruction set.
OrbitKernel OrbitKernelSse2();
OrbitKernel OrbitKernelAvx2();
OrbitKernel OrbitKernelAvx512();

namespace {

// GCC's test reads the processor's flags and, for the wider sets, whether
// the operating system saves their registers.
bool Runs(InstructionSet set)
{
    // Also before the C library's own start-up has read them.
    __builtin_cpu_init();
    switch (set) {
    case InstructionSet::Sse2:
        return true;
    case InstructionSet::Avx2:
        return __builtin_cpu_supports("avx2");
    case InstructionSet::Avx512:
        return __builtin_cpu_supports("avx512f");
    }
    return false;
}

InstructionSet Widest()
{
    for (const InstructionSet set : {InstructionSet::Avx512, InstructionSet::Avx2})
        if (Runs(set))
            return set;
    return InstructionSet::Sse2;
}

// Read by the render thread when a render starts.
std::atomic<InstructionSet> chosen{Widest()};

}  // namespace

bool IsAvailable(InstructionSet set) { return Runs(set); }

const char* NameOf(InstructionSet set)
{
    switch (set) {
    case InstructionSet::Sse2:
        return "SSE2";
    case InstructionSet::Avx2:
        return "AVX2";
    case InstructionSet::Avx512:
        return "AVX-512";
    }
    return "?";
}

OrbitKernel KernelFor(InstructionSet set)
{
    switch (set) {
    case InstructionSet::Avx512:
        return OrbitKernelAvx512();
    case InstructionSet::Avx2:
        return OrbitKernelAvx2();
    case InstructionSet::Sse2:
        break;
    }
    return OrbitKernelSse2();
}

OrbitKernel RenderKernel() { return KernelFor(chosen.load(std::memory_order_relaxed)); }

bool UseInstructionSet(InstructionSet set)
{
    if (!Runs(set))
        return false;
    chosen.store(set, std::memory_order_relaxed);
    return true;
}
