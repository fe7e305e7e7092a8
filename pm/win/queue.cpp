// Message queues themselves: each thread's, the table that owns them, their
// wake-up descriptor and their time.
#include "win/queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>

namespace pm::win {
namespace {

// The table owns the queues. Neither it nor a thread's pointer into it is
// ever destroyed, so that whatever runs inside exit() still finds them.
constinit thread_local Queue* threadQueue = nullptr;

std::mutex queuesMutex;
std::map<HMQ, std::shared_ptr<Queue>>& queues()
{
    static auto& table = *new std::map<HMQ, std::shared_ptr<Queue>>;
    return table;
}
HMQ nextQueueHandle = 0x00F00001;

const auto layerStart = std::chrono::steady_clock::now();

}  // namespace

Queue::Queue() : wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Queue::~Queue()
{
    if (wakeFd >= 0)
        ::close(wakeFd);
}

void Queue::wake()
{
    const std::uint64_t one = 1;
    while (::write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

std::shared_ptr<Queue> currentQueue() { return threadQueue != nullptr ? threadQueue->shared_from_this() : nullptr; }

void forgetQueue(const Queue& q)
{
    {
        std::lock_guard lock(queuesMutex);
        queues().erase(q.hmq);
    }
    if (threadQueue == &q)
        threadQueue = nullptr;
}

ULONG messageTime()
{
    return static_cast<ULONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - layerStart).count());
}

}  // namespace pm::win

using namespace pm::win;

HMQ WinCreateMsgQueue(HAB hab, SHORT)
{
    if (hab == 0 || threadQueue)
        return 0;
    auto q = std::make_shared<Queue>();
    if (q->wakeFd < 0)
        return 0;
    q->thread = std::this_thread::get_id();
    {
        std::lock_guard lock(queuesMutex);
        q->hmq = nextQueueHandle++;
        queues()[q->hmq] = q;
    }
    threadQueue = q.get();
    // The application object is made when the first call needs the display
    // (a frame, a message box, a system value), so that a thread with only
    // object windows never needs one.
    return q->hmq;
}
