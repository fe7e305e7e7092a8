// Kernel services: the process-wide critical section, RAM semaphores and
// thread priority.
#pragma once

#include <atomic>

#include "pm/os2def.h"

inline constexpr USHORT NO_ERROR = 0;
inline constexpr USHORT ERROR_ACCESS_DENIED = 5;
inline constexpr USHORT ERROR_INVALID_PARAMETER = 87;
inline constexpr USHORT ERROR_SEM_TIMEOUT = 121;
inline constexpr USHORT ERROR_NOT_LOCKED = 158;
inline constexpr USHORT ERROR_INVALID_THREADID = 309;

// The critical section nests. A thread may hold it across messages and while
// it blocks; every other thread that enters it waits until the count of
// outstanding entries returns to zero. An exit without an entry returns
// ERROR_NOT_LOCKED. A thread that ends inside the section leaves it.
//
// The render thread enters the section once per sample, so the common case of
// a thread started by _beginthread, which keeps the lock between its regions,
// is decided here without a call; everything else is pm/dos/critsec.cpp.
namespace pm::dos::detail {
// 1: the thread keeps the lock and is outside the section; 2: it keeps the
// lock and is in the section once; 0: anything else.
extern constinit thread_local unsigned parkedState;
// Threads waiting for the lock; the keeper lets go when it is nonzero.
struct alignas(64) WantedCount {
    std::atomic<unsigned> value;
};
extern WantedCount wanted;
USHORT enterCritSecSlow();
USHORT exitCritSecSlow();
}  // namespace pm::dos::detail

inline USHORT DosEnterCritSec(void)
{
    using namespace pm::dos::detail;
    if (parkedState == 1 && wanted.value.load(std::memory_order_acquire) == 0) [[likely]] {
        parkedState = 2;
        return NO_ERROR;
    }
    return enterCritSecSlow();
}

inline USHORT DosExitCritSec(void)
{
    using namespace pm::dos::detail;
    if (parkedState == 2 && wanted.value.load(std::memory_order_acquire) == 0) [[likely]] {
        parkedState = 1;
        return NO_ERROR;
    }
    return exitCritSecSlow();
}

// RAM semaphores: manual-reset events on a caller-owned 32-bit word.
inline constexpr LONG SEM_INDEFINITE_WAIT = -1;
inline constexpr LONG SEM_IMMEDIATE_RETURN = 0;
USHORT DosSemSet(HSEM hsem);
USHORT DosSemClear(HSEM hsem);
// Blocks until the semaphore is clear, or for at most `timeout` milliseconds
// (ERROR_SEM_TIMEOUT). A null or misaligned handle, or a time-out below
// SEM_INDEFINITE_WAIT, gives ERROR_INVALID_PARAMETER.
USHORT DosSemWait(HSEM hsem, LONG timeout);

inline constexpr USHORT PRTYS_PROCESS = 0;
inline constexpr USHORT PRTYS_PROCESSTREE = 1;
inline constexpr USHORT PRTYS_THREAD = 2;
inline constexpr USHORT PRTYC_NOCHANGE = 0;
inline constexpr USHORT PRTYC_IDLETIME = 1;
inline constexpr USHORT PRTYC_REGULAR = 2;
// Thread scope only; id 0 is the calling thread, 1 the main thread.
// PRTYC_IDLETIME is SCHED_IDLE, PRTYC_REGULAR SCHED_OTHER; the delta is
// checked (-31..31) but has no effect.
USHORT DosSetPrty(USHORT scope, USHORT priorityClass, SHORT delta, USHORT id);
