// Device contexts: memory ones for bitmaps, and ones on caller-owned surfaces
// (windows).
#include "gpi/objects.h"
#include "gpi/ps.h"

namespace {
constexpr HDC kDevOk = 1;
}

namespace pm::gpi {

HDC openSurfaceDC(Surface* surface)
{
    if (surface == nullptr)
        return NULLHANDLE;
    auto* dc = new DeviceContext;
    dc->surface = surface;
    return install(dc);
}

bool isMemoryDC(HDC hdc)
{
    const DeviceContext* dc = lookup<DeviceContext>(hdc);
    return dc != nullptr && dc->memory;
}

}  // namespace pm::gpi

using namespace pm::gpi;

HDC DevOpenDC(HAB, LONG type, PCSZ, LONG, PDEVOPENDATA, HDC)
{
    // Only memory contexts are opened here; windows get theirs from the
    // window layer (openSurfaceDC).
    if (type != OD_MEMORY)
        return NULLHANDLE;
    auto* dc = new DeviceContext;
    dc->memory = true;
    return install(dc);
}

HDC DevCloseDC(HDC hdc)
{
    DeviceContext* dc = lookup<DeviceContext>(hdc);
    if (dc == nullptr)
        return NULLHANDLE;
    // Presentation spaces still associated stay valid but draw nowhere, so
    // they can never reach a surface that its owner has freed.
    forEach<PresentationSpace>([dc](PresentationSpace* ps) {
        if (ps->dc != dc)
            return;
        if (ps->bitmap != nullptr)
            ps->bitmap->selectedIn = nullptr;
        ps->bitmap = nullptr;
        ps->drawOn(nullptr);
        ps->dc = nullptr;
    });
    destroy(dc);
    return kDevOk;
}
