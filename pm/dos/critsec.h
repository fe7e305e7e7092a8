// The critical section's hooks for the rest of the layer.
#pragma once

#include <cstdint>

#include "pm/os2def.h"

namespace pm::dos {

// Threads started by _beginthread keep the section's lock between their
// regions ("parked") and hand it over when another thread asks for it. Called
// once by such a thread before it runs its start function.
void parkCritSec();

// Gives up a lock the calling thread keeps between regions, so that it is not
// kept while the thread blocks. A section the thread has entered stays
// entered. Every layer call that may block a thread started by _beginthread
// calls this first.
void unparkCritSec();

// At a thread's end: gives up the lock whether the thread is between regions
// or still inside one, so that a finished thread cannot freeze the others.
void releaseCritSecAtThreadEnd();

// DosSuspendThread and DosResumeThread of a started thread (not the caller),
// after pm/dos/thread.cpp has checked the id. Suspended, a thread begins no
// region; the suspension returns once it is in none. ERROR_INVALID_THREADID
// for a thread that has ended or is the caller.
USHORT suspendStarted(USHORT id);
USHORT resumeStarted(USHORT id);

// Called by every semaphore call. Inside a region of a started thread it
// closes the rest of that region to the main thread: a main thread that went
// on beside the region is waited for first, and one that comes later waits
// for the region's end. Elsewhere it does nothing.
void closeRegion();

// Orders drawing on a window against the section. Inside a region of a
// started thread: the section's sequence when the region began; anywhere
// else: the sequence now. The sequence advances when the main thread enters
// and leaves, so what a region of a started thread draws with the sizes it
// read at its start never covers what the main thread drew after that start
// (see WindowPixels). Compare with stampNewer, which allows for wrapping.
std::uint32_t drawingStamp();
inline bool stampNewer(std::uint32_t a, std::uint32_t b) { return std::int32_t(a - b) > 0; }

// From pm/dos/thread.cpp: the calling thread's id (0 for a thread the run
// time did not start), whether the started thread of an id is in the
// idle-time class, and whether any is.
USHORT currentThreadId();
bool threadIsIdle(USHORT id);
bool anyIdleThread();

}  // namespace pm::dos
