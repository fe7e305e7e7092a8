#include "gpi/objects.h"

#include <mutex>

namespace pm::gpi {

std::atomic<Object*> slots[kSlotCount];
std::atomic<detail::PsCore*> detail::psSlots[kSlotCount];

namespace {

constexpr ULONG kGenerationLimit = 1u << 19;

std::mutex& tableLock()
{
    static std::mutex lock;
    return lock;
}

// Last generation handed out per slot; guarded by tableLock().
ULONG generations[kSlotCount];
unsigned nextSlot = 1;

}  // namespace

LHANDLE install(Object* object)
{
    std::lock_guard<std::mutex> hold(tableLock());
    // Round-robin from the last slot used, so that a freed slot (and with it a
    // stale handle's number) comes back as late as possible.
    for (unsigned tried = 0; tried < kSlotCount; ++tried) {
        const unsigned slot = nextSlot;
        nextSlot = nextSlot + 1 < kSlotCount ? nextSlot + 1 : 1;
        if (slot == 0 || slots[slot].load(std::memory_order_relaxed) != nullptr)
            continue;
        ULONG generation = generations[slot] + 1;
        if (generation >= kGenerationLimit)
            generation = 1;
        generations[slot] = generation;
        object->handle = (generation << kSlotBits) | slot;
        if (object->kind == Kind::PresentationSpace) {
            auto* ps = static_cast<PresentationSpace*>(object);
            ps->psHandle = object->handle;
            detail::psSlots[slot].store(ps, std::memory_order_release);
        }
        slots[slot].store(object, std::memory_order_release);
        return object->handle;
    }
    delete object;
    return 0;
}

void destroy(Object* object)
{
    {
        std::lock_guard<std::mutex> hold(tableLock());
        const unsigned slot = object->handle & (kSlotCount - 1);
        slots[slot].store(nullptr, std::memory_order_release);
        detail::psSlots[slot].store(nullptr, std::memory_order_release);
    }
    delete object;
}

}  // namespace pm::gpi
