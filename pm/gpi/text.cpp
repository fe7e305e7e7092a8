// Text: measurement and output in the layer's one font. The glyphs are drawn
// by the host; the character cells, clipping and observer are handled here.
#include <algorithm>

#include "gpi/objects.h"
#include "gpi/ps.h"
#include "pm/layer.h"
#include "port/port.h"

namespace {

// The longest string one call takes, as on the platform.
constexpr LONG kMaxChars = 512;

bool validText(LONG count, const char* chars) { return count >= 0 && count <= kMaxChars && (count == 0 || chars != nullptr); }

}  // namespace

using namespace pm::gpi;

BOOL GpiQueryTextBox(HPS hps, LONG count, PCH chars, LONG points, PPOINTL box)
{
    if (lookup<PresentationSpace>(hps) == nullptr || !validText(count, chars) || points < 1 ||
        points > TXTBOX_COUNT || box == nullptr)
        return FALSE;
    pm::host::TextExtent extent;
    if (!pm::port::host().measureText(chars, count, &extent))
        return FALSE;
    pm::layer::trace("textbox %ld %ld %ld %ld", static_cast<long>(count), static_cast<long>(extent.ascent),
                     static_cast<long>(extent.descent), static_cast<long>(extent.width));
    const POINTL all[TXTBOX_COUNT] = {
        {0, extent.ascent},              // TXTBOX_TOPLEFT
        {0, -extent.descent},            // TXTBOX_BOTTOMLEFT
        {extent.width, extent.ascent},   // TXTBOX_TOPRIGHT
        {extent.width, -extent.descent}, // TXTBOX_BOTTOMRIGHT
        {extent.width, 0},               // TXTBOX_CONCAT
    };
    std::copy(all, all + points, box);
    return TRUE;
}

LONG GpiCharStringAt(HPS hps, PPOINTL start, LONG count, PCH chars)
{
    const PresentationSpace* ps = lookup<PresentationSpace>(hps);
    if (ps == nullptr || ps->surface == nullptr || start == nullptr || !validText(count, chars))
        return GPI_ERROR;
    if (count == 0)
        return GPI_OK;
    pm::host::TextExtent extent;
    if (!pm::port::host().measureText(chars, count, &extent))
        return GPI_ERROR;
    Surface& s = *ps->surface;
    const std::uint32_t foreground = ps->rgbNow();
    const LONG mix = ps->backMix;

    if (s.observer != nullptr)
        s.observer->lock();
    // The character cells, clipped to the surface: nothing outside them is
    // touched, whatever the glyphs' overhangs.
    const std::int64_t x0 = std::max<std::int64_t>(start->x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(std::int64_t(start->y) - extent.descent, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(start->x) + extent.width, s.cx);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(start->y) + extent.ascent, s.cy);
    bool drawn = true;
    if (x0 < x1 && y0 < y1 && s.bits != nullptr) {
        const RECTL cells{LONG(x0), LONG(y0), LONG(x1), LONG(y1)};
        if (s.observer != nullptr)
            s.observer->prepare(cells);
        if (mix == BM_OVERPAINT || mix == BM_OR) {
            for (std::int64_t y = y0; y < y1; ++y) {
                std::uint32_t* row = s.bits + std::size_t(y) * std::size_t(s.cx);
                for (std::int64_t x = x0; x < x1; ++x)
                    row[x] = mix == BM_OVERPAINT ? kDefaultBackgroundRgb : (row[x] | kDefaultBackgroundRgb);
            }
        }
        // The cells meet the surface, so the start point lies within one
        // text width of it and fits the host's coordinates.
        drawn = pm::port::host().drawText(s.bits, s.cx, s.cy, start->x, start->y, chars, count, foreground, cells);
        if (s.observer != nullptr)
            s.observer->changed(cells);
    }
    if (s.observer != nullptr)
        s.observer->unlock();
    return drawn ? GPI_OK : GPI_ERROR;
}
