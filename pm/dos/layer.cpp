// The layer's own settings: fault switches and the trace.
#include "pm/layer.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pm::layer {
namespace {

// The enumerator's value is the bit position, so it must stay below the width of unsigned.
constexpr unsigned bit(Fault fault) { return 1u << static_cast<unsigned>(fault); }

unsigned faultsFromEnvironment()
{
    const char* text = std::getenv("ZORVINTE_FAULT");
    if (text == nullptr)
        return 0;
    unsigned faults = 0;
    // Names separated by commas; unknown names are ignored.
    for (const char* p = text; *p != '\0';) {
        const char* end = std::strchr(p, ',');
        const std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        // The length must match too, so "bitmaps" sets nothing. Spaces count: in "bitmap, thread"
        // the second name is seven characters long and matches nothing.
        if (n == 6 && std::strncmp(p, "bitmap", n) == 0)
            faults |= bit(Fault::BitmapCreation);
        else if (n == 6 && std::strncmp(p, "thread", n) == 0)
            faults |= bit(Fault::ThreadStart);
        else if (n == 7 && std::strncmp(p, "barrier", n) == 0)
            faults |= bit(Fault::NoBarrier);
        p += n;
        // At the end of the text p stays on the terminator, which ends the loop.
        if (*p == ',')
            ++p;
    }
    return faults;
}

// The environment is read once, at the first use from whichever thread; later changes come only
// through setFault.
std::atomic<unsigned>& faults()
{
    static std::atomic<unsigned> value{faultsFromEnvironment()};
    return value;
}

}  // namespace

void setFault(Fault fault, bool on)
{
    // Atomic updates keep two threads switching different faults from losing each other's change.
    if (on)
        faults().fetch_or(bit(fault));
    else
        faults().fetch_and(~bit(fault));
}

bool faultActive(Fault fault) { return (faults().load() & bit(fault)) != 0; }

bool tracing()
{
    // Any non-empty value turns tracing on, even "0".
    static const bool on = [] {
        const char* text = std::getenv("ZORVINTE_TRACE");
        return text != nullptr && *text != '\0';
    }();
    return on;
}

void trace(const char* format, ...)
{
    if (!tracing())
        return;
    // Longer messages are cut to 511 characters.
    char line[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // One write per line, so that lines of two threads never mix.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "zorvinte-trace: %s\n", line);
    std::fflush(stderr);
}

}  // namespace pm::layer
