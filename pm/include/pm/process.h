// The run time's thread start: a thread on a caller-supplied stack with one
// pointer argument.
#pragma once

// Returns the new thread's id (2..65535; the main thread is 1), or -1 when no
// thread was started. A stack below the layer's minimum is replaced by one of
// that size.
int _beginthread(void (*start)(void*), void* stack, unsigned stackSize, void* arg);
// Ends the calling thread (a thread also ends by returning from `start`).
[[noreturn]] void _endthread(void);
