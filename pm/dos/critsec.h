// The critical section's hooks for the rest of the layer.
#pragma once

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

}  // namespace pm::dos
