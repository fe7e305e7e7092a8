// Layer-internal: the graphics objects behind the handles, and the handle
// table. Lookups are made by the render thread for every sample, so they take
// no lock and allocate nothing: a fixed table of atomic slot pointers, each
// handle carrying its slot and a generation so that a stale handle misses.
// Objects are created and destroyed by the thread that owns them (the main
// thread); a handle must not be used while it is being destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "gpi/surface.h"
#include "pm/gpi.h"

namespace pm::gpi {

enum class Kind : std::uint8_t { DeviceContext = 1, PresentationSpace, Bitmap };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Kind kind;
    LHANDLE handle = 0;  // set once before the object becomes visible
};

struct PresentationSpace;

struct DeviceContext final : Object {
    static constexpr Kind kKind = Kind::DeviceContext;
    DeviceContext() : Object(kKind) {}
    bool memory = false;         // OD_MEMORY: draws on the bitmap its PS selects
    Surface* surface = nullptr;  // caller-owned surface otherwise
};

struct Bitmap final : Object {
    static constexpr Kind kKind = Kind::Bitmap;
    Bitmap() : Object(kKind) {}
    ~Bitmap() override { delete[] surface.bits; }
    Surface surface;
    PresentationSpace* selectedIn = nullptr;
};

// The surface, colour mode and colour are in detail::PsCore (pm/gpi.h),
// where the inline calls find them.
struct PresentationSpace final : Object, detail::PsCore {
    static constexpr Kind kKind = Kind::PresentationSpace;
    PresentationSpace() : Object(kKind) {}
    DeviceContext* dc = nullptr;   // null once the device context was closed
    Bitmap* bitmap = nullptr;      // selected bitmap of a memory PS
    LONG backMix = BM_DEFAULT;
};

// Handle layout: low 12 bits the slot (slot 0 is never used, so 0 is never a
// handle), above it a generation below 2^19, so no handle is ever HBM_ERROR.
using detail::kSlotBits;
using detail::kSlotCount;

extern std::atomic<Object*> slots[kSlotCount];

template <class T>
T* lookup(LHANDLE handle)
{
    Object* object = slots[handle & (kSlotCount - 1)].load(std::memory_order_acquire);
    if (object == nullptr || object->handle != handle || object->kind != T::kKind)
        return nullptr;
    return static_cast<T*>(object);
}

// Gives the object a handle and makes it visible (a presentation space also
// in detail::psSlots); 0 (and the object deleted) when the table is full.
LHANDLE install(Object* object);
// Makes the handle invalid and deletes the object.
void destroy(Object* object);

// Runs `visit` on every live object of type T (main thread, rare operations).
template <class T, class F>
void forEach(F visit)
{
    for (auto& slot : slots) {
        Object* object = slot.load(std::memory_order_acquire);
        if (object != nullptr && object->kind == T::kKind)
            visit(static_cast<T*>(object));
    }
}

// Colour resolution shared by the PS calls and the text.
bool resolveColor(bool rgbMode, LONG color, std::uint32_t* rgb);

}  // namespace pm::gpi
