// Threads: the run time's thread start and end, and thread priority.
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "dos/critsec.h"
#include "pm/dos.h"
#include "pm/layer.h"
#include "pm/process.h"
#include "port/port.h"

namespace {

// The smallest stack a thread gets. A caller's stack below it is not used;
// the thread runs on one of this size that the thread library allocates and
// frees. Linux's own floor (PTHREAD_STACK_MIN, 16 KiB) only covers the thread
// descriptor and static TLS, which glibc places at the top of a supplied
// stack, and leaves little for the dynamic linker and library calls; the
// program's 8192 bytes are below even that. Sanitizer instrumentation
// inflates frames and the descriptor, so those builds need far more.
#if defined(ZORVINTE_SANITIZED)
constexpr std::size_t minimumStack = 2u << 20;
#else
constexpr std::size_t minimumStack = 256u << 10;
#endif

// Thread ids, as on the platform: 1 is the main thread, started threads get
// 2..65535. The pthread of a live thread stays in the table until the thread
// itself removes it on its way out, under `registryMutex`; so a pthread looked
// up under that mutex is one whose thread has not ended.
constexpr USHORT mainThreadId = 1;
constexpr unsigned idCount = 65536;
std::mutex registryMutex;
std::bitset<idCount> idInUse;
pthread_t threadOf[idCount];
USHORT nextId = 2;
// Static initialisation runs on the main thread.
const pthread_t mainThread = pthread_self();

constinit thread_local USHORT ownId = 0;

// Started threads in the idle-time class, for the critical section; written
// under registryMutex.
std::atomic<bool> idleOf[idCount];
std::atomic<int> idleCount{0};

// Under registryMutex.
void setIdle(USHORT id, bool idle)
{
    if (idleOf[id].exchange(idle) != idle)
        idleCount.fetch_add(idle ? 1 : -1);
}

struct Start {
    void (*start)(void*);
    void* arg;
    USHORT id;
};

void finishThread()
{
    pm::dos::releaseCritSecAtThreadEnd();
    if (ownId != 0) {
        std::lock_guard lock(registryMutex);
        setIdle(ownId, false);
        idInUse.reset(ownId);
        ownId = 0;
    }
}

// The kernel's sched_attr, which this C library does not declare.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
};

// Asks the kernel for a slice of `ns` nanoseconds for the calling thread (0:
// the default), if it keeps one of a thread's own and the thread is of the
// regular class. Linux before 6.12 takes the request and ignores it.
void askForSlice(std::uint64_t ns)
{
    SchedAttr attr{};
    if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.runtime == ns ||
        (ns != 0 && attr.policy != SCHED_OTHER))
        return;
    attr.size = sizeof attr;
    attr.runtime = ns;
    ::syscall(SYS_sched_setattr, 0, &attr, 0);
}

void* runThread(void* p)
{
    const Start s = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    // A started thread computes: it takes the scheduler's default slice,
    // not the short one that the display's thread asked for and passed on
    // to it, which would only switch it more often.
    askForSlice(0);
    ownId = s.id;
    pm::dos::parkCritSec();
    s.start(s.arg);
    finishThread();
    return nullptr;
}

// Under registryMutex. 0 when all ids are taken.
USHORT takeId()
{
    for (unsigned tries = 2; tries < idCount; ++tries) {
        const USHORT id = nextId;
        nextId = nextId == idCount - 1 ? 2 : static_cast<USHORT>(nextId + 1);
        if (!idInUse.test(id)) {
            idInUse.set(id);
            return id;
        }
    }
    return 0;
}

// Under registryMutex: the pthread of thread `*id` (0: the caller, whose id
// `*id` becomes; 0 still for a thread the run time did not start); false
// for an id of no live thread.
bool threadOfId(USHORT* id, pthread_t* thread)
{
    if (*id == 0)
        *id = ownId;
    if (*id == 0)
        *thread = pthread_self();
    else if (*id == mainThreadId)
        *thread = mainThread;
    else if (idInUse.test(*id))
        *thread = threadOf[*id];
    else
        return false;
    return true;
}

}  // namespace

int _beginthread(void (*start)(void*), void* stack, unsigned stackSize, void* arg)
{
    if (start == nullptr || pm::layer::faultActive(pm::layer::Fault::ThreadStart))
        return -1;

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return -1;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack == nullptr || stackSize < minimumStack || pthread_attr_setstack(&attr, stack, stackSize) != 0)
        pthread_attr_setstacksize(&attr, std::max<std::size_t>(minimumStack, stackSize));

    int result = -1;
    {
        // Held until the thread is in the table: it cannot end (and remove
        // itself) before, and a DosSetPrty right after the start finds it.
        std::lock_guard lock(registryMutex);
        const USHORT id = takeId();
        Start* s = id != 0 ? new (std::nothrow) Start{start, arg, id} : nullptr;
        pthread_t thread;
        if (s != nullptr && pthread_create(&thread, &attr, runThread, s) == 0) {
            threadOf[id] = thread;
            result = id;
        } else {
            delete s;
            if (id != 0)
                idInUse.reset(id);
        }
    }
    pthread_attr_destroy(&attr);
    return result;
}

void _endthread(void)
{
    finishThread();
    pthread_exit(nullptr);
}

USHORT DosSetPrty(USHORT scope, USHORT priorityClass, SHORT delta, USHORT id)
{
    // Only single threads are given priorities here. Levels within a class
    // (the delta, -31..31) have no counterpart: SCHED_IDLE has no levels, and
    // nice values would apply to the whole class of regular threads.
    if (scope != PRTYS_THREAD || delta < -31 || delta > 31)
        return ERROR_INVALID_PARAMETER;
    int policy;
    switch (priorityClass) {
    case PRTYC_NOCHANGE: policy = -1; break;
    case PRTYC_IDLETIME: policy = SCHED_IDLE; break;
    case PRTYC_REGULAR: policy = SCHED_OTHER; break;
    default: return ERROR_INVALID_PARAMETER;
    }

    std::lock_guard lock(registryMutex);
    pthread_t thread;
    if (!threadOfId(&id, &thread))
        return ERROR_INVALID_THREADID;
    if (policy == -1)
        return NO_ERROR;

    const sched_param param{0};
    switch (pthread_setschedparam(thread, policy, &param)) {
    case 0:
        if (id != 0 && id != mainThreadId)
            setIdle(id, policy == SCHED_IDLE);
        return NO_ERROR;
    case ESRCH: return ERROR_INVALID_THREADID;
    // Leaving the idle class needs a sufficient RLIMIT_NICE or CAP_SYS_NICE.
    case EPERM: return ERROR_ACCESS_DENIED;
    default: return ERROR_INVALID_PARAMETER;
    }
}

USHORT DosGetPrty(USHORT scope, PUSHORT priority, USHORT id)
{
    if (scope != PRTYS_THREAD || priority == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(registryMutex);
    pthread_t thread;
    if (!threadOfId(&id, &thread))
        return ERROR_INVALID_THREADID;
    int policy;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) != 0)
        return ERROR_INVALID_THREADID;
    *priority = static_cast<USHORT>((policy == SCHED_IDLE ? PRTYC_IDLETIME : PRTYC_REGULAR) << 8);
    return NO_ERROR;
}

USHORT DosSuspendThread(USHORT id)
{
    {
        std::lock_guard lock(registryMutex);
        if (id == 0 || id == mainThreadId || id == ownId || !idInUse.test(id))
            return ERROR_INVALID_THREADID;
    }
    return pm::dos::suspendStarted(id);
}

USHORT DosResumeThread(USHORT id)
{
    {
        std::lock_guard lock(registryMutex);
        if (id == 0 || id == mainThreadId || !idInUse.test(id))
            return ERROR_INVALID_THREADID;
    }
    return pm::dos::resumeStarted(id);
}

namespace pm::port {

void servingDisplay()
{
    // Beside a busy program on the same processor and another runnable
    // thread, such as the render thread, the scheduler lets a thread with a
    // short slice that the display wakes run at once; with the default
    // slice it often waits for the next tick, several times for one answer.
    // Its share of the processor is the same.
    constexpr std::uint64_t kShortestSliceNs = 100'000;  // the shortest Linux takes
    askForSlice(kShortestSliceNs);
}

}  // namespace pm::port

namespace pm::dos {

USHORT currentThreadId() { return ownId; }
bool threadIsIdle(USHORT id) { return idleOf[id].load(std::memory_order_acquire); }
bool anyIdleThread() { return idleCount.load(std::memory_order_acquire) > 0; }

}  // namespace pm::dos
