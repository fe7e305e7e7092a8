// RAM semaphores: manual-reset events on the caller's 32-bit word (set is
// nonzero). Waiters sleep on the word itself with a futex, so a semaphore
// needs no memory of the layer's.
//
// Every access to the word is sequentially consistent: the shutdown handshake
// stores a flag and then waits for a semaphore while the other thread sets the
// semaphore and then reads the flag, and at least one of them must see the
// other's store.
//
// A semaphore call inside a region of a started thread closes that region to
// the main thread (pm/dos/critsec.cpp, "closed regions").
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

#include "dos/critsec.h"
#include "pm/dos.h"

namespace {

ULONG* wordOf(HSEM hsem)
{
    const auto address = reinterpret_cast<std::uintptr_t>(hsem);
    if (address == 0 || address % std::atomic_ref<ULONG>::required_alignment != 0)
        return nullptr;
    return static_cast<ULONG*>(hsem);
}

long futex(ULONG* word, int op, ULONG value, const timespec* timeout, unsigned bitset)
{
    return syscall(SYS_futex, word, op, value, timeout, nullptr, bitset);
}

}  // namespace

USHORT DosSemSet(HSEM hsem)
{
    pm::dos::closeRegion();
    ULONG* word = wordOf(hsem);
    if (word == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::atomic_ref<ULONG>(*word).store(1);
    return NO_ERROR;
}

USHORT DosSemClear(HSEM hsem)
{
    pm::dos::closeRegion();
    ULONG* word = wordOf(hsem);
    if (word == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::atomic_ref<ULONG>(*word).store(0);
    futex(word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, 0);
    return NO_ERROR;
}

USHORT DosSemWait(HSEM hsem, LONG timeout)
{
    pm::dos::closeRegion();
    ULONG* word = wordOf(hsem);
    // Negative time-outs other than "indefinite" are refused rather than
    // taken as one: a typo must not turn into a wait for ever.
    if (word == nullptr || timeout < SEM_INDEFINITE_WAIT)
        return ERROR_INVALID_PARAMETER;
    std::atomic_ref<ULONG> state(*word);
    ULONG value = state.load();
    if (value == 0)
        return NO_ERROR;
    if (timeout == SEM_IMMEDIATE_RETURN)
        return ERROR_SEM_TIMEOUT;

    pm::dos::unparkCritSec();

    timespec deadline{};
    if (timeout > 0) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeout / 1000;
        deadline.tv_nsec += static_cast<long>(timeout % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
    }
    // The bitset form takes an absolute CLOCK_MONOTONIC deadline, so
    // interruptions and spurious wake-ups do not stretch the wait.
    const timespec* limit = timeout > 0 ? &deadline : nullptr;
    while ((value = state.load()) != 0) {
        if (futex(word, FUTEX_WAIT_BITSET_PRIVATE, value, limit, FUTEX_BITSET_MATCH_ANY) == -1 && errno == ETIMEDOUT)
            return state.load() == 0 ? NO_ERROR : ERROR_SEM_TIMEOUT;
    }
    return NO_ERROR;
}
