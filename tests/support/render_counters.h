// What the render thread has done, for tests, counted through the layer's
// drawing observer (pm/observe.h) by every executable that links this
// library.
#pragma once

struct RenderCounters {
    unsigned long renders;             // renders started: the bitmap erased by a started thread
    unsigned long samples;             // samples drawn: pels set and blocks filled by a started thread
    unsigned long renderStartSamples;  // `samples` when the latest render started
};

// Written by the render thread inside its regions of the critical section:
// read them while holding it (through CountersNow when the render thread may
// be of the idle-time class).
extern RenderCounters renderCounters;

namespace support {
RenderCounters CountersNow();
// Back to zero, for a new viewer: counts from an earlier one in the same
// process would otherwise satisfy a wait for this one's samples. Call it
// while no render thread runs.
void resetCounters();
}  // namespace support

namespace support {

// The viewer asks for the idle-time class for its render thread. In tests it
// keeps the regular class unless this is set: its regions then exclude the
// main thread's outright (pm/dos/critsec.cpp, "whole regular regions"), and
// the counts above are exact at the moment
// the main thread enters, even on a loaded machine. Tests of what the
// idle-time class changes set it.
void renderThreadsIdle(bool idle);

// Right after a viewer is made, holding the critical section (so that its
// render thread `tid` has begun no region): the thread goes back to the
// regular class unless renderThreadsIdle(true).
void settleRenderClass(int tid);

}  // namespace support
