// Several orbits of z <- z^2 + c followed at once, in the lanes of the
// processor's vector registers. Each lane makes CountIterations's operations
// in its order, with no fused multiply-add and no wider intermediate, so
// that what it finds is what CountIterations finds, on every processor.
#pragma once

#include <cstdint>

// The instruction sets the lanes are built for, narrowest first. The program
// is built for the x86-64 baseline; the set is chosen when it runs.
enum class InstructionSet { Sse2, Avx2, Avx512 };
inline constexpr InstructionSet kInstructionSets[] = {InstructionSet::Sse2, InstructionSet::Avx2, InstructionSet::Avx512};

// The lanes' work: their orbits, the samples waiting for a lane, and where
// the counts go. Structures of arrays of whole vectors.
struct alignas(64) OrbitWork {
    static constexpr int kMaxLanes = 16;
    static constexpr int kFeed = 64;

    // Each lane's z and c; a lane that follows no orbit holds 0, whose
    // orbit never leaves.
    double zRe[kMaxLanes];
    double zIm[kMaxLanes];
    double cRe[kMaxLanes];
    double cIm[kMaxLanes];
    std::int64_t start[kMaxLanes];  // the clock when the lane's orbit began
    unsigned slot[kMaxLanes];       // where the lane's count goes
    std::uint32_t busy;             // a bit for each lane that follows an orbit

    // The samples waiting for a lane, feedNext to feedEnd - 1.
    double feedRe[kFeed];
    double feedIm[kFeed];
    unsigned feedSlot[kFeed];
    int feedNext;
    int feedEnd;

    // A count goes to counts[slot], and known[slot] is set.
    std::uint16_t* counts;
    bool* known;
    std::int64_t clock;  // the steps made so far
    std::uint16_t limit;
};

// Makes up to `steps` steps of the busy lanes' orbits, an empty lane first
// taking a waiting sample, and advances the clock by the steps made. An
// orbit found outside the disc of radius 2 gives its count (the steps since
// it began) to its slot, and its lane takes the next waiting sample. Returns
// when it has made the steps, when a lane ends with no sample waiting, or
// when no lane is busy. The caller asks for no more steps than the soonest
// busy orbit has left to the limit, and the kernel keeps to that for the
// orbits it begins: none is stepped past the limit.
using PFNORBITS = void (*)(OrbitWork* work, int steps);

struct OrbitKernel {
    InstructionSet set;
    int lanes;  // lanes 0 to lanes - 1 of OrbitWork are followed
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
