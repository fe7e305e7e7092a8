#include "render/lanes.h"

#include <bit>
#include <cstring>

#include "render/iterate.h"

void OrbitLanes::start(const OrbitKernel& kernel, USHORT limit)
{
    kernel_ = kernel.follow;
    allLanes_ = kernel.lanes >= 32 ? ~0u : (1u << kernel.lanes) - 1;
    free_ = allLanes_;
    limit_ = limit;
    std::memset(&orbits_, 0, sizeof orbits_);
    clock_ = 0;
    soonest_ = kNever;
    for (unsigned n = head_; n != tail_; ++n)
        known_[n % kRing] = false;
    head_ = tail_ = 0;
}

// Samples whose count is clear without iterating take no lane: the limit 0,
// the interior shortcuts, and an orbit outside at its first step, exactly as
// CountIterations finds them.
void OrbitLanes::add(double cRe, double cIm)
{
    const unsigned slot = tail_++ % kRing;
    if (limit_ == 0)
        return settle(slot, 0);
    if (InInteriorShortcut(cRe, cIm))
        return settle(slot, limit_);
    const double i2 = cIm * cIm;
    const double r2 = cRe * cRe;
    if (r2 + i2 >= 4.0)
        return settle(slot, 0);

    const int lane = std::countr_zero(free_);
    free_ &= free_ - 1;
    orbits_.zRe[lane] = orbits_.cRe[lane] = cRe;
    orbits_.zIm[lane] = orbits_.cIm[lane] = cIm;
    slot_[lane] = slot;
    deadline_[lane] = clock_ + limit_;
    if (deadline_[lane] < soonest_)
        soonest_ = deadline_[lane];
}

USHORT OrbitLanes::take()
{
    const unsigned slot = head_++ % kRing;
    known_[slot] = false;
    return counts_[slot];
}

// A lane's count is the steps made since it was filled, when its orbit is
// found outside, or the limit, when the clock reaches its deadline first.
void OrbitLanes::follow()
{
    const std::uint32_t busy = ~free_ & allLanes_;
    const std::int64_t until = soonest_ - clock_ < kStepsAtMost ? soonest_ : clock_ + kStepsAtMost;
    std::uint32_t outside = 0;
    clock_ += kernel_(&orbits_, int(until - clock_), &outside);

    std::uint32_t ended = outside & busy;
    bool soonestEnded = false;
    if (clock_ == soonest_) {
        for (std::uint32_t b = busy; b != 0; b &= b - 1)
            if (const int lane = std::countr_zero(b); deadline_[lane] == clock_)
                ended |= 1u << lane;
        soonestEnded = true;
    }
    for (std::uint32_t b = ended; b != 0; b &= b - 1) {
        const int lane = std::countr_zero(b);
        settle(slot_[lane], USHORT(clock_ - (deadline_[lane] - limit_)));
        soonestEnded |= deadline_[lane] == soonest_;
        orbits_.zRe[lane] = orbits_.zIm[lane] = orbits_.cRe[lane] = orbits_.cIm[lane] = 0;
    }
    free_ |= ended;
    if (soonestEnded) {
        soonest_ = kNever;
        for (std::uint32_t b = ~free_ & allLanes_; b != 0; b &= b - 1)
            if (const int lane = std::countr_zero(b); deadline_[lane] < soonest_)
                soonest_ = deadline_[lane];
    }
}

void OrbitLanes::settle(unsigned slot, USHORT count)
{
    counts_[slot] = count;
    known_[slot] = true;
}
