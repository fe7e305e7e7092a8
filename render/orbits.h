// Several orbits of z <- z^2 + c followed at once, in the lanes of the
// processor's vector registers. Each lane makes CountIterations's operations
// in its order, with no fused multiply-add and no wider intermediate, so
// that what it finds is what CountIterations finds, on every processor.
#pragma once

#include <cstdint>

// The instruction sets the lanes are built for, narrowest first. The program
// is built for the x86-64 baseline; the set is chosen when it runs.
enum class InstructionSet { Sse2, Avx2, Avx512 };

// The lanes' state, a structure of arrays of whole vectors. A lane that
// follows no orbit holds z = c = 0, whose orbit never leaves.
struct alignas(64) Orbits {
    static constexpr int kMaxLanes = 16;
    double zRe[kMaxLanes];
    double zIm[kMaxLanes];
    double cRe[kMaxLanes];
    double cIm[kMaxLanes];
};

// Makes up to `steps` steps of every lane's orbit, and stops before the step
// in which it finds some orbit outside the disc of radius 2: returns the
// steps made, and sets in *escaped a bit for each lane whose z it found
// outside (none when it made all the steps).
using PFNORBITS = int (*)(Orbits* orbits, int steps, std::uint32_t* escaped);

struct OrbitKernel {
    InstructionSet set;
    int lanes;  // lanes 0 to lanes - 1 of Orbits are followed
    PFNORBITS follow;
};

// Whether this processor, with its operating system, runs `set`.
bool IsAvailable(InstructionSet set);
const char* NameOf(InstructionSet set);
// The kernel for `set`, which must be available.
OrbitKernel KernelFor(InstructionSet set);

// The kernel the render thread uses: the widest set the processor runs,
// unless UseInstructionSet chose another (for benchmarks and tests, before a
// render thread starts). False, and nothing changed, for a set the processor
// does not run.
OrbitKernel RenderKernel();
bool UseInstructionSet(InstructionSet set);
