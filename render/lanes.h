// The counts of a sequence of samples, taken in the order the samples were
// added: their orbits followed several at once (render/orbits.h), a lane
// refilled as soon as its orbit ends, and the counts kept in a small ring
// until they are taken.
#pragma once

#include <cstdint>

#include "pm/os2def.h"
#include "render/orbits.h"

class OrbitLanes {
public:
    // Forgets every sample added; the next ones are counted up to `limit`
    // with `kernel`.
    void start(const OrbitKernel& kernel, USHORT limit);

    // Whether another sample may be added.
    bool hasRoom() const { return work_.feedEnd < OrbitWork::kFeed && tail_ - head_ < kRing; }
    void add(double cRe, double cIm);

    // Whether the count of the oldest sample not yet taken is known, and
    // that count.
    bool ready() const { return head_ != tail_ && known_[head_ % kRing]; }
    USHORT take();

    // Whether some sample waits for its count in a lane or for a lane, and
    // steps the orbits until the waiting samples have a lane each, or a
    // bounded number of steps is made.
    bool following() const { return work_.busy != 0 || work_.feedNext != work_.feedEnd; }
    void follow();

private:
    void settle(unsigned slot, USHORT count);

    // Enough for the lanes to go on while the oldest sample's orbit runs to
    // the limit beside short ones; a restart drops what it holds.
    static constexpr unsigned kRing = 1024;
    static_assert((kRing & (kRing - 1)) == 0, "sample numbers wrap around in whole rings");
    // Steps between two looks at the lanes, however long the orbits run: so
    // that the caller sees a restart request within microseconds.
    static constexpr int kStepsAtMost = 4096;
    static constexpr std::int64_t kNever = INT64_MAX;

    OrbitWork work_;
    PFNORBITS kernel_ = nullptr;
    // The clock at which the soonest busy orbit reaches the limit.
    std::int64_t soonest_ = kNever;
    // Samples head_ to tail_ - 1 (counted since start(), modulo 2^32) are in
    // the ring, at their number modulo kRing.
    unsigned head_ = 0;
    unsigned tail_ = 0;
    USHORT counts_[kRing] = {};
    bool known_[kRing] = {};
};
