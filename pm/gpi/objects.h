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
#include "pm/observe.h"

namespace pm::gpi {

namespace detail {

// Set by the main thread while no started thread draws (observeDrawing).
// While it is set every presentation space draws the long way, where the
// observer is told: the render's common case is not slowed by a test for
// it.
extern std::atomic<pm::layer::DrawingObserver*> drawingObserver;

// What the drawing calls read and write of a presentation space for every
// sample of a render. The colour may be set by one thread (the render thread
// setting up a colour table) while another draws text with it, so it is kept
// in relaxed atomics: both threads only ever resolve CLR_DEFAULT there.
struct PsCore {
    LHANDLE psHandle = 0;                  // the space's handle, set before it is published
    std::atomic<bool> rgbMode{false};      // colour values are 0x00RRGGBB, not indexes
    std::atomic<LONG> color{CLR_DEFAULT};  // as set, re-resolved when the table changes
    std::atomic<std::uint32_t> rgb{0};     // `color` resolved, ready for the pixel loops
    // The pixels of `surface` when it has no observer, and so stays as it
    // is (a memory bitmap), and nobody observes drawing; otherwise null and
    // a size of 0 x 0, so that every pel lies outside and drawing takes the
    // long way.
    std::uint32_t* plainBits = nullptr;
    LONG plainCx = 0;
    LONG plainCy = 0;
    Surface* surface = nullptr;  // where drawing goes; null: nowhere

    bool rgbModeNow() const { return rgbMode.load(std::memory_order_relaxed); }
    LONG colorNow() const { return color.load(std::memory_order_relaxed); }
    std::uint32_t rgbNow() const { return rgb.load(std::memory_order_relaxed); }
    void setColor(LONG c, std::uint32_t r)
    {
        color.store(c, std::memory_order_relaxed);
        rgb.store(r, std::memory_order_relaxed);
    }

    void drawOn(Surface* s)
    {
        surface = s;
        const bool plain = s != nullptr && s->observer == nullptr && s->bits != nullptr && s->cx > 0 && s->cy > 0 &&
                           drawingObserver.load(std::memory_order_relaxed) == nullptr;
        plainBits = plain ? s->bits : nullptr;
        plainCx = plain ? s->cx : 0;
        plainCy = plain ? s->cy : 0;
    }
};

// Handles carry their slot in the low bits. A slot holds its presentation
// space here while it is live; otherwise (also when the slot holds an object
// of another kind) a stand-in whose handle is never one of that slot, so
// that a lookup has only the handle to compare. A handle whose generation
// differs misses on psHandle as well.
inline constexpr unsigned kSlotBits = 12;
inline constexpr unsigned kSlotCount = 1u << kSlotBits;
struct PsSlots {
    std::atomic<PsCore*> slot[kSlotCount];
};
extern PsSlots psSlots;

inline PsCore* findPs(HPS hps)
{
    PsCore* ps = psSlots.slot[hps & (kSlotCount - 1)].load(std::memory_order_acquire);
    return ps->psHandle == hps ? ps : nullptr;
}

// The RGB values (VGA-like) of the default logical colour table, CLR_WHITE
// (-2) to CLR_PALEGRAY (15).
inline constexpr std::uint32_t kDefaultTable[18] = {
    0xFFFFFF, 0x000000, 0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00,
    0x000000, 0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xC0C0C0,
};

}  // namespace detail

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
