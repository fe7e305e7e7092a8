// Shared pieces of the kernel-service tests: threads of both kinds and
// bounded waits (generous: the machines are shared).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "pm/dos.h"
#include "pm/process.h"

namespace dostest {

inline constexpr LONG kLongWaitMs = 30000;

// Runs `body` on a thread started by _beginthread (a thread that parks the
// critical section). `done` is cleared when the body has returned.
class LayerThread {
public:
    explicit LayerThread(std::function<void()> body) : body_(std::move(body))
    {
        DosSemSet(&done_);
        tid_ = _beginthread(&LayerThread::run, nullptr, 0, this);
    }
    ~LayerThread() { join(); }
    LayerThread(const LayerThread&) = delete;
    LayerThread& operator=(const LayerThread&) = delete;

    int tid() const { return tid_; }
    bool started() const { return tid_ != -1; }
    // True once the body has returned (or cleared `done` itself).
    bool join(LONG ms = kLongWaitMs) { return tid_ == -1 || DosSemWait(&done_, ms) == NO_ERROR; }
    // The LayerThread whose body runs on the calling thread.
    static LayerThread& current() { return *current_; }
    // For a body that ends its thread itself: counts as returned.
    void markDone() { DosSemClear(&done_); }

private:
    static void run(void* p)
    {
        auto* self = static_cast<LayerThread*>(p);
        current_ = self;
        self->body_();
        DosSemClear(&self->done_);
    }
    static inline thread_local LayerThread* current_ = nullptr;
    std::function<void()> body_;
    alignas(4) ULONG done_ = 0;
    int tid_ = -1;
};

// Spins (yielding) until `pred` holds or `seconds` pass; returns `pred()`.
template <class Pred>
bool eventually(Pred pred, double seconds = 30.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return pred();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A short pause to give a thread that should stay blocked the chance to run
// wrongly. Only ever used before asserting that something did NOT happen.
inline void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// Whether a plain thread (one that never parks) gets into the section and out
// again within `seconds`. A thread that does not is left behind, blocked.
inline bool enterWithin(double seconds = 30.0)
{
    auto got = std::make_shared<std::atomic<bool>>(false);
    std::thread t([got] {
        DosEnterCritSec();
        DosExitCritSec();
        got->store(true);
    });
    const bool ok = eventually([&] { return got->load(); }, seconds);
    if (ok)
        t.join();
    else
        t.detach();
    return ok;
}

}  // namespace dostest
