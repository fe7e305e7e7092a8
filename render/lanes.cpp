#include "render/lanes.h"

#include <bit>
#include <cstring>

#include "render/iterate.h"

void OrbitLanes::start(const OrbitKernel& kernel, USHORT limit)
{
    std::memset(&work_, 0, sizeof work_);
    work_.counts = counts_;
    work_.known = known_;
    work_.limit = limit;
    kernel_ = kernel.follow;
    soonest_ = kNever;
    for (unsigned n = head_; n != tail_; ++n)
        known_[n % kRing] = false;
    head_ = tail_ = 0;
}

// Samples whose count is clear without iterating wait for no lane: the
// limit 0, the interior shortcuts, and an orbit outside at its first step,
// exactly as CountIterations finds them.
void OrbitLanes::add(double cRe, double cIm)
{
    const unsigned slot = tail_++ % kRing;
    if (work_.limit == 0)
        return settle(slot, 0);
    if (InInteriorShortcut(cRe, cIm))
        return settle(slot, work_.limit);
    const double i2 = cIm * cIm;
    const double r2 = cRe * cRe;
    if (r2 + i2 >= 4.0)
        return settle(slot, 0);
    const int next = work_.feedEnd++;
    work_.feedRe[next] = cRe;
    work_.feedIm[next] = cIm;
    work_.feedSlot[next] = slot;
}

USHORT OrbitLanes::take()
{
    const unsigned slot = head_++ % kRing;
    known_[slot] = false;
    return counts_[slot];
}

// An orbit that reaches the limit gives the limit: the kernel is asked for
// no more steps than the soonest busy orbit has left, and when the clock
// gets there the orbits at the limit end here.
void OrbitLanes::follow()
{
    const std::int64_t until = soonest_ - work_.clock < kStepsAtMost ? soonest_ : work_.clock + kStepsAtMost;
    kernel_(&work_, int(until - work_.clock));

    // The samples still waiting, to the front.
    const int waiting = work_.feedEnd - work_.feedNext;
    if (work_.feedNext > 0 && waiting > 0) {
        std::memmove(work_.feedRe, work_.feedRe + work_.feedNext, sizeof(double) * std::size_t(waiting));
        std::memmove(work_.feedIm, work_.feedIm + work_.feedNext, sizeof(double) * std::size_t(waiting));
        std::memmove(work_.feedSlot, work_.feedSlot + work_.feedNext, sizeof(unsigned) * std::size_t(waiting));
    }
    work_.feedNext = 0;
    work_.feedEnd = waiting;

    soonest_ = kNever;
    for (std::uint32_t b = work_.busy; b != 0; b &= b - 1) {
        const int lane = std::countr_zero(b);
        const std::int64_t deadline = work_.start[lane] + work_.limit;
        if (deadline == work_.clock) {
            settle(work_.slot[lane], work_.limit);
            work_.zRe[lane] = work_.zIm[lane] = work_.cRe[lane] = work_.cIm[lane] = 0;
            work_.busy &= ~(1u << lane);
        } else if (deadline < soonest_) {
            soonest_ = deadline;
        }
    }
}

void OrbitLanes::settle(unsigned slot, USHORT count)
{
    counts_[slot] = count;
    known_[slot] = true;
}
