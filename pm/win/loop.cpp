// The message loop: posting from any thread, sending, fetching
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
#include "pm/observe.h"
#include "port/port.h"
#include "win/loop.h"
#include "win/modal.h"
#include "win/window.h"

extern char* program_invocation_short_name;

namespace pm::win {
namespace {

// A queue never holds more than this; posting to a full queue fails, as it
// does on the platform, instead of growing without bound.
constexpr std::size_t kQueueLimit = 65536;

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
    if (pm::port::host().servesThread()) {
        pm::port::host().waitForEvents(q.wakeFd);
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


bool queueIdle(const Queue& q)
{
    {
        std::lock_guard lock(const_cast<Queue&>(q).mutex);
        if (!q.posted.empty() || !q.sent.empty())
            return false;
    }
    bool painting = false;
    forEachWindow([&](Window& w) {
        if (painting || w.queue.get() != &q || !w.created)
            return;
        std::lock_guard lock(w.paintMutex);
        painting = w.invalid;
    });
    return !painting;
}

}  // namespace pm::win

void pm::port::input(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    // A window that a modal window holds takes none of the user's input.
    if (!pm::win::blockedByModal(hwnd))
        pm::win::postInput(hwnd, msg, mp1, mp2);
}

void pm::port::captureLost(HWND hwnd)
{
    if (hwnd == 0 || pm::win::capture() != hwnd)
        return;
    WinSetCapture(HWND_DESKTOP, 0);
    // The focus left the program's windows (mp1: none of them has it now).
    pm::win::postInput(hwnd, WM_SETFOCUS, nullptr, MPFROMSHORT(FALSE));
}

using namespace pm::win;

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
    pm::port::host().forgetWakeFd(q->wakeFd);
    forgetQueue(*q);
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
    if (!w || w->queue != currentQueue())
        return nullptr;
    return w->proc(qmsg->hwnd, qmsg->msg, qmsg->mp1, qmsg->mp2);
}

BOOL WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (hwnd == 0) {
        // A message for the calling thread's queue itself.
        const std::shared_ptr<Queue> q = currentQueue();
        return q ? post(*q, makeMessage(0, msg, mp1, mp2)) : FALSE;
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

namespace {
pm::layer::DefaultProcessingObserver* defaultObserver = nullptr;
}

void pm::layer::observeDefaultProcessing(DefaultProcessingObserver* observer) { defaultObserver = observer; }

MRESULT WinDefWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    const MRESULT result = defaultProcessing(hwnd, msg);
    if (defaultObserver != nullptr)
        defaultObserver->processed(hwnd, msg, mp1, mp2, result);
    return result;
}
