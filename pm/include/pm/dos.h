// Kernel services: the process-wide critical section, RAM semaphores and
// thread priority.
#pragma once

#include "pm/os2def.h"

inline constexpr USHORT NO_ERROR = 0;
inline constexpr USHORT ERROR_ACCESS_DENIED = 5;
inline constexpr USHORT ERROR_INVALID_PARAMETER = 87;
inline constexpr USHORT ERROR_SEM_TIMEOUT = 121;
inline constexpr USHORT ERROR_NOT_LOCKED = 158;
inline constexpr USHORT ERROR_INVALID_THREADID = 309;

// The critical section nests. A thread may hold it across messages and while
// it blocks; a thread that enters it while another thread holds it waits
// until that thread's count of outstanding entries returns to zero. An exit
// without an entry returns ERROR_NOT_LOCKED. A thread that ends inside the
// section leaves it.
//
// One exception keeps the window responsive on a busy machine: the main
// thread (any thread not started by _beginthread) waits only a moment for a
// started thread of the idle-time class that is inside a region, or between
// two, and then goes on beside it; that thread starts no new region until the
// main thread has left. pm/dos/critsec.cpp says what each part of the design
// guarantees and what a region of such a thread may do.
USHORT DosEnterCritSec(void);
USHORT DosExitCritSec(void);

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
// The priority of thread `id` (0: the calling thread): its class (PRTYC_) in
// the high byte, its level in the class in the low byte (0: see DosSetPrty).
USHORT DosGetPrty(USHORT scope, PUSHORT priority, USHORT id);

// A started thread, suspended, begins no region of the critical section
// until it is resumed; it is stopped at its next entry, and may go on
// meanwhile with whatever it does outside the section. DosSuspendThread
// returns once the thread is in no region: at once, unless the thread is
// inside one, which it then ends first; it never waits for a thread outside
// the section to run. Suspending a suspended thread changes nothing. A
// thread that holds the section should not suspend one whose region it went
// on beside: that region may wait for it (a semaphore call closes it).
// ERROR_INVALID_THREADID for an id that is not a live thread started by
// _beginthread, or (for a suspension) the caller's own.
USHORT DosSuspendThread(USHORT id);
USHORT DosResumeThread(USHORT id);
