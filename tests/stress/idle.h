// Whether the calling thread's loop has nothing to do: no message posted or
// sent to its queue, and none of its windows waiting for a paint.
#pragma once

#include <memory>
#include <mutex>

#include "win/window.h"

inline bool QueueIdle()
{
    const std::shared_ptr<pm::win::Queue> q = pm::win::currentQueue();
    if (!q)
        return true;
    {
        std::lock_guard lock(q->mutex);
        if (!q->posted.empty() || !q->sent.empty())
            return false;
    }
    bool painting = false;
    pm::win::forEachWindow([&](pm::win::Window& w) {
        if (painting || w.queue != q || !w.created)
            return;
        std::lock_guard lock(w.paintMutex);
        painting = w.invalid;
    });
    return !painting;
}
