// The watchdog: a thread of its own that ends a session standing still,
// wherever the session's thread is stuck (a wait in the layer, a loop that
// never returns), so that a hang is reported with its seed and action.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "tests/stress/session.h"

namespace stress {

void Watchdog::start(std::chrono::seconds limit)
{
    thread_ = std::thread([this, limit] {
        long last = -1;
        auto since = Clock::now();
        while (!stop_) {
            std::this_thread::sleep_for(50ms);
            const long now = heartbeat.load();
            if (now != last) {
                last = now;
                since = Clock::now();
            } else if (Clock::now() - since > limit) {
                std::fprintf(stderr, "stress: seed %" PRIu64 ": hang, no progress for %llds in %s\n", seed,
                             static_cast<long long>(limit.count()), currentAction.load());
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    });
}

Watchdog::~Watchdog()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

}  // namespace stress
