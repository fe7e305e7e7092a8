// Layer-internal: message queues, below the windows: each window belongs to
// one, and the loop (queue.cpp) works on both.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "pm/win.h"

namespace pm::win {

// A message sent from another thread, waiting to be processed by the queue's
// own thread.
struct SentMessage {
    HWND hwnd;
    USHORT msg;
    MPARAM mp1;
    MPARAM mp2;
    MRESULT result = nullptr;
    bool done = false;
};

struct Queue : std::enable_shared_from_this<Queue> {
    Queue();
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    HMQ hmq = 0;
    std::thread::id thread;
    int wakeFd = -1;  // eventfd: written by anyone who gives the thread work

    std::mutex mutex;  // guards everything below
    std::condition_variable sentDone;
    std::deque<QMSG> posted;
    std::deque<SentMessage*> sent;
    bool alive = true;

    void wake();
};

// The calling thread's queue, or null.
std::shared_ptr<Queue> currentQueue();

// Forgets the calling thread's queue `q`, which is being destroyed.
void forgetQueue(const Queue& q);

// Milliseconds since the layer started: the time stamp of messages.
ULONG messageTime();

}  // namespace pm::win
