#include "gpi/objects.h"

#include <cstddef>
#include <mutex>
#include <utility>

namespace pm::gpi {

std::atomic<Object*> slots[kSlotCount];
constinit std::atomic<pm::layer::DrawingObserver*> detail::drawingObserver{nullptr};

namespace {

// The stand-ins of free slots: handle 0 lies in slot 0, so it stands in for
// every other slot; slot 0 itself never holds an object and gets one whose
// handle lies in slot 1. Both have no surface to draw on.
constinit detail::PsCore freeSlot{};
constinit detail::PsCore freeSlotZero{.psHandle = 1};
static_assert((0u & (kSlotCount - 1)) == 0 && (1u & (kSlotCount - 1)) == 1);

detail::PsCore* standIn(unsigned slot) { return slot == 0 ? &freeSlotZero : &freeSlot; }

template <std::size_t... I>
constexpr detail::PsSlots freeSlots(std::index_sequence<I...>)
{
    return {{(I == 0 ? &freeSlotZero : &freeSlot)...}};
}

}  // namespace

// Constant-initialised, so that objects made during static initialisation
// elsewhere find the table ready.
constinit detail::PsSlots detail::psSlots = freeSlots(std::make_index_sequence<kSlotCount>());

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
            detail::psSlots.slot[slot].store(ps, std::memory_order_release);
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
        detail::psSlots.slot[slot].store(standIn(slot), std::memory_order_release);
    }
    delete object;
}

}  // namespace pm::gpi
