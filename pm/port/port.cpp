// The host the layer asks, and the default one for an entry a host leaves
// out, or for a program that links none.
#include "port/port.h"

#include <atomic>

namespace pm::port {
namespace {

struct NoDisplay final : host::Host {};

constinit NoDisplay noDisplay;
// Set before main by the host's library; constant-initialised, so that an
// installation from any static initialiser finds it ready.
constinit std::atomic<host::Host*> installed{nullptr};

}  // namespace

void install(host::Host* host) { installed.store(host, std::memory_order_release); }

host::Host& host()
{
    host::Host* h = installed.load(std::memory_order_acquire);
    return h != nullptr ? *h : noDisplay;
}

}  // namespace pm::port
