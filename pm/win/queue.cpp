// Message queues and the loop: posting from any thread, sending, fetching
// (posted messages first, then WM_PAINT for invalid windows, then waiting
// for the host or the wake-up descriptor), dispatching and the defaults.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>

#include "pm/dos.h"
#include "pm/layer.h"
#include "port/port.h"
#include "win/modal.h"
#include "win/window.h"

extern char* program_invocation_short_name;

namespace pm::win {
namespace {

// A queue never holds more than this; posting to a full queue fails, as it
// does on the platform, instead of growing without bound.
constexpr std::size_t kQueueLimit = 65536;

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

void drain(int fd)
{
    std::uint64_t count;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

// Runs every message sent to this thread from another one.
void processSent(Queue& q)
{
    for (;;) {
        SentMessage* sent;
        {
            std::lock_guard lock(q.mutex);
            if (q.sent.empty())
                return;
            sent = q.sent.front();
            q.sent.pop_front();
        }
        MRESULT result = nullptr;
        if (auto w = find(sent->hwnd))
            result = w->proc(sent->hwnd, sent->msg, sent->mp1, sent->mp2);
        {
            std::lock_guard lock(q.mutex);
            sent->result = result;
            sent->done = true;
        }
        q.sentDone.notify_all();
    }
}

// The first invalid window of the queue, in creation order.
HWND invalidWindow(const Queue& q)
{
    HWND found = 0;
    forEachWindow([&](Window& w) {
        if (found != 0 || w.queue.get() != &q || !w.created)
            return;
        std::lock_guard lock(w.paintMutex);
        if (w.invalid)
            found = w.hwnd;
    });
    return found;
}

void wait(Queue& q)
{
    if (host::servesThread()) {
        host::waitForEvents(q.wakeFd);
        return;
    }
    pollfd pfd{q.wakeFd, POLLIN, 0};
    if (::poll(&pfd, 1, -1) > 0)
        drain(q.wakeFd);
}

BOOL post(Queue& q, const QMSG& m)
{
    {
        std::lock_guard lock(q.mutex);
        if (!q.alive || q.posted.size() >= kQueueLimit)
            return FALSE;
        q.posted.push_back(m);
    }
    q.wake();
    return TRUE;
}

QMSG makeMessage(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    return QMSG{hwnd, msg, mp1, mp2, messageTime(), POINTL{0, 0}};
}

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

ULONG messageTime()
{
    return static_cast<ULONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - layerStart).count());
}

BOOL postInput(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    auto w = find(hwnd);
    if (!w)
        return FALSE;
    Queue& q = *w->queue;
    if (msg == WM_MOUSEMOVE) {
        std::lock_guard lock(q.mutex);
        if (!q.posted.empty() && q.posted.back().hwnd == hwnd && q.posted.back().msg == WM_MOUSEMOVE) {
            q.posted.back() = makeMessage(hwnd, msg, mp1, mp2);
            return TRUE;
        }
    }
    return post(q, makeMessage(hwnd, msg, mp1, mp2));
}

}  // namespace pm::win

void pm::port::input(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    // A window that a modal window holds takes none of the user's input.
    if (!pm::win::blockedByModal(hwnd))
        pm::win::postInput(hwnd, msg, mp1, mp2);
}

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

namespace {

// Windows die with their queue; top-level ones take their children along.
void destroyWindowsOf(const std::shared_ptr<Queue>& q)
{
    for (;;) {
        HWND victim = 0;
        forEachWindow([&](Window& w) {
            if (victim == 0 && w.queue == q && !w.destroying && find(w.parent) == nullptr)
                victim = w.hwnd;
        });
        if (victim == 0)
            break;
        WinDestroyWindow(victim);
    }
}

}  // namespace

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    std::shared_ptr<Queue> q = currentQueue();
    if (!q || q->hmq != hmq)
        return FALSE;
    destroyWindowsOf(q);
    {
        std::lock_guard lock(q->mutex);
        q->alive = false;
        q->posted.clear();
        // Senders waiting on this queue get 0.
        for (SentMessage* s : q->sent)
            s->done = true;
        q->sent.clear();
    }
    q->sentDone.notify_all();
    pm::host::forgetWakeFd(q->wakeFd);
    {
        std::lock_guard lock(queuesMutex);
        queues().erase(hmq);
    }
    threadQueue = nullptr;
    return TRUE;
}

void pm::port::displayLost(std::string_view why)
{
    pm::layer::trace("display-lost");
    if (const std::shared_ptr<Queue> q = currentQueue()) {
        // What called the host on this thread (a dialog, a selection) never
        // returns: the critical section it entered is given up here, or the
        // render thread could not reach the end that WM_DESTROY waits for.
        while (DosExitCritSec() == NO_ERROR) {
        }
        destroyWindowsOf(q);
    }
    std::fprintf(stderr, "%s: %.*s\n", program_invocation_short_name, static_cast<int>(why.size()), why.data());
    std::fflush(stderr);
    // No exit handlers and no static destructors: they would tear down what
    // was made for a display that is gone.
    ::_exit(1);
}

namespace {

// The next message for the thread's loop without waiting: a posted one
// (taken off the queue with `remove`), else WM_PAINT for an invalid window.
bool nextMessage(Queue& q, QMSG* qmsg, bool remove)
{
    processSent(q);
    {
        std::lock_guard lock(q.mutex);
        if (!q.posted.empty()) {
            *qmsg = q.posted.front();
            if (remove)
                q.posted.pop_front();
            return true;
        }
    }
    if (HWND hwnd = invalidWindow(q)) {
        *qmsg = makeMessage(hwnd, WM_PAINT, nullptr, nullptr);
        return true;
    }
    return false;
}

}  // namespace

BOOL WinGetMsg(HAB, PQMSG qmsg, HWND, USHORT, USHORT)
{
    std::shared_ptr<Queue> q = currentQueue();
    if (!q || qmsg == nullptr)
        return FALSE;
    while (!nextMessage(*q, qmsg, true))
        wait(*q);
    return qmsg->msg == WM_QUIT ? FALSE : TRUE;
}

BOOL WinPeekMsg(HAB, PQMSG qmsg, HWND, USHORT, USHORT, USHORT options)
{
    std::shared_ptr<Queue> q = currentQueue();
    if (!q || qmsg == nullptr)
        return FALSE;
    return nextMessage(*q, qmsg, (options & PM_REMOVE) != 0) ? TRUE : FALSE;
}

MRESULT WinDispatchMsg(HAB, PQMSG qmsg)
{
    if (qmsg == nullptr)
        return nullptr;
    auto w = find(qmsg->hwnd);
    if (!w || w->queue.get() != threadQueue)
        return nullptr;
    return w->proc(qmsg->hwnd, qmsg->msg, qmsg->mp1, qmsg->mp2);
}

BOOL WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (hwnd == 0) {
        // A message for the calling thread's queue itself.
        return threadQueue != nullptr ? post(*threadQueue, makeMessage(0, msg, mp1, mp2)) : FALSE;
    }
    auto w = find(hwnd);
    if (!w)
        return FALSE;
    return post(*w->queue, makeMessage(hwnd, msg, mp1, mp2));
}

MRESULT WinSendMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    auto w = find(hwnd);
    if (!w)
        return nullptr;
    std::shared_ptr<Queue> q = w->queue;
    if (q->thread == std::this_thread::get_id())
        return w->proc(hwnd, msg, mp1, mp2);
    // Another thread's window: its own thread runs the procedure while the
    // sender waits.
    SentMessage sent{hwnd, msg, mp1, mp2};
    {
        std::unique_lock lock(q->mutex);
        if (!q->alive)
            return nullptr;
        q->sent.push_back(&sent);
        q->wake();
        q->sentDone.wait(lock, [&] { return sent.done; });
    }
    return sent.result;
}

namespace {

MRESULT defaultProcessing(HWND hwnd, USHORT msg)
{
    switch (msg) {
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return nullptr;
    case WM_PAINT: {
        // A window that does not paint is made valid, or it would be asked
        // again and again.
        if (auto w = find(hwnd)) {
            std::lock_guard lock(w->paintMutex);
            w->invalid = false;
        }
        return nullptr;
    }
    default:
        return nullptr;
    }
}

}  // namespace

MRESULT WinDefWindowProc(HWND hwnd, USHORT msg, MPARAM, MPARAM) { return defaultProcessing(hwnd, msg); }
