// The run time's thread start: a thread on a caller-supplied stack with one
// pointer argument.
#pragma once

// Returns the new thread's id (1 and up), or -1 when no thread was started.
int _beginthread(void (*start)(void*), void* stack, unsigned stackSize, void* arg);
// Ends the calling thread (a thread also ends by returning from `start`).
[[noreturn]] void _endthread(void);
