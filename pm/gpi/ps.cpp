// Micro presentation spaces in pels and their colour attributes.
#include "gpi/objects.h"
#include "gpi/ps.h"

namespace pm::gpi {
namespace {

constexpr ULONG kUnitsMask = 0x000000FC;

}  // namespace

bool defaultTableRgb(LONG index, std::uint32_t* rgb)
{
    if (index < CLR_WHITE || index > CLR_PALEGRAY)
        return false;
    *rgb = detail::kDefaultTable[index - CLR_WHITE];
    return true;
}

bool resolveColor(bool rgbMode, LONG color, std::uint32_t* rgb)
{
    // CLR_DEFAULT, CLR_WHITE and CLR_BLACK keep their meaning in RGB mode.
    if (color == CLR_DEFAULT) {
        *rgb = kDefaultForegroundRgb;
        return true;
    }
    if (rgbMode && color >= 0) {
        if (color > 0xFFFFFF)
            return false;
        *rgb = static_cast<std::uint32_t>(color);
        return true;
    }
    return defaultTableRgb(color, rgb);
}

Surface* surfaceOf(HPS hps)
{
    const PresentationSpace* ps = lookup<PresentationSpace>(hps);
    return ps != nullptr ? ps->surface : nullptr;
}

HDC dcOf(HPS hps)
{
    const PresentationSpace* ps = lookup<PresentationSpace>(hps);
    return ps != nullptr && ps->dc != nullptr ? ps->dc->handle : NULLHANDLE;
}

bool attributesOf(HPS hps, PsAttributes* attributes)
{
    const PresentationSpace* ps = lookup<PresentationSpace>(hps);
    if (ps == nullptr || attributes == nullptr)
        return false;
    *attributes = {ps->rgbModeNow(), ps->colorNow(), ps->rgbNow(), ps->backMix};
    return true;
}

}  // namespace pm::gpi

using namespace pm::gpi;

HPS GpiCreatePS(HAB, HDC hdc, PSIZEL, ULONG options)
{
    // Micro presentation spaces in pels, associated at creation, are all
    // there is.
    if ((options & kUnitsMask) != PU_PELS || (options & GPIT_MICRO) == 0 || (options & GPIA_ASSOC) == 0)
        return NULLHANDLE;
    DeviceContext* dc = lookup<DeviceContext>(hdc);
    if (dc == nullptr)
        return NULLHANDLE;
    auto* ps = new PresentationSpace;
    ps->dc = dc;
    ps->drawOn(dc->memory ? nullptr : dc->surface);
    ps->setColor(CLR_DEFAULT, kDefaultForegroundRgb);
    return install(ps);
}

BOOL GpiDestroyPS(HPS hps)
{
    PresentationSpace* ps = lookup<PresentationSpace>(hps);
    if (ps == nullptr)
        return FALSE;
    if (ps->bitmap != nullptr)
        ps->bitmap->selectedIn = nullptr;
    destroy(ps);
    return TRUE;
}

namespace {

[[gnu::noinline]] BOOL setColorSlowly(HPS hps, LONG color)
{
    PresentationSpace* ps = lookup<PresentationSpace>(hps);
    if (ps == nullptr)
        return FALSE;
    std::uint32_t rgb;
    if (!resolveColor(ps->rgbModeNow(), color, &rgb))
        return FALSE;
    ps->setColor(color, rgb);
    return TRUE;
}

}  // namespace

// The render thread sets a colour for every sample: an RGB value in RGB mode
// or an index of the default table is decided here, CLR_DEFAULT and anything
// out of range out of line.
BOOL GpiSetColor(HPS hps, LONG color)
{
    using namespace pm::gpi::detail;
    PsCore* ps = findPs(hps);
    if (ps != nullptr) [[likely]] {
        if (ps->rgbModeNow()) {
            if (ULONG(color) <= 0xFFFFFF) {
                ps->setColor(color, std::uint32_t(color));
                return TRUE;
            }
        } else if (ULONG(color) - ULONG(CLR_WHITE) <= ULONG(CLR_PALEGRAY - CLR_WHITE)) {
            ps->setColor(color, kDefaultTable[ULONG(color) - ULONG(CLR_WHITE)]);
            return TRUE;
        }
    }
    return setColorSlowly(hps, color);
}

BOOL GpiCreateLogColorTable(HPS hps, ULONG, LONG format, LONG, LONG count, PLONG)
{
    PresentationSpace* ps = lookup<PresentationSpace>(hps);
    if (ps == nullptr)
        return FALSE;
    bool rgbMode;
    switch (format) {
    case LCOLF_RGB:
        rgbMode = true;
        break;
    case LCOLF_DEFAULT:
    case LCOLF_INDRGB:
    case LCOLF_CONSECRGB:
        // Only the default table is kept; loading entries is not offered.
        if (count != 0)
            return FALSE;
        rgbMode = false;
        break;
    default:
        return FALSE;
    }
    ps->rgbMode.store(rgbMode, std::memory_order_relaxed);
    // The current colour keeps its value and is read in the new table; one
    // that means nothing there falls back to the default.
    const LONG color = ps->colorNow();
    std::uint32_t rgb;
    if (resolveColor(rgbMode, color, &rgb))
        ps->setColor(color, rgb);
    else
        ps->setColor(CLR_DEFAULT, kDefaultForegroundRgb);
    return TRUE;
}

BOOL GpiSetBackMix(HPS hps, LONG mix)
{
    PresentationSpace* ps = lookup<PresentationSpace>(hps);
    if (ps == nullptr)
        return FALSE;
    if (mix != BM_DEFAULT && mix != BM_OR && mix != BM_OVERPAINT && mix != BM_LEAVEALONE)
        return FALSE;
    ps->backMix = mix;
    return TRUE;
}
