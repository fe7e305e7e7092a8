/*
 * Keeps a process-wide set of fault switches, one bit each in an atomic word, seeded from the
 * environment on first use and then changed or tested from any thread.
 */
#include "pm/layer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace pm::layer {
namespace {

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
        // The length test keeps a mere prefix such as "bit" (n = 3) from matching.
        if (n == 6 && std::strncmp(p, "bitmap", n) == 0)
            faults |= bit(Fault::BitmapCreation);
        else if (n == 6 && std::strncmp(p, "thread", n) == 0)
            faults |= bit(Fault::ThreadStart);
        p += n;
        // At the terminator nothing is skipped, so the loop ends there.
        if (*p == ',')
            ++p;
    }
    return faults;
}

std::atomic<unsigned>& faults()
{
    static std::atomic<unsigned> value{faultsFromEnvironment()};
    return value;
}

}  // namespace

void setFault(Fault fault, bool on)
{
    // Atomic updates, so concurrent calls for different faults keep each other's bits.
    if (on)
        faults().fetch_or(bit(fault));
    else
        faults().fetch_and(~bit(fault));
}

bool faultActive(Fault fault) { return (faults().load() & bit(fault)) != 0; }

}  // namespace pm::layer
