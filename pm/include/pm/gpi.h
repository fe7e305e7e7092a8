// Graphics: device contexts, micro presentation spaces in pels, bitmaps,
// colours, bit-block transfer and text.
//
// Every pixel surface is a block of 32-bit 0x00RRGGBB values, origin at the
// lower-left, y growing upwards. Rectangles include their lower-left corner
// and exclude their upper-right corner.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pm/os2def.h"

inline constexpr LONG GPI_ERROR = 0;
inline constexpr LONG GPI_OK = 1;
inline constexpr HBITMAP HBM_ERROR = static_cast<HBITMAP>(-1);

// Device contexts.
inline constexpr LONG OD_QUEUED = 2;
inline constexpr LONG OD_DIRECT = 5;
inline constexpr LONG OD_INFO = 6;
inline constexpr LONG OD_METAFILE = 7;
inline constexpr LONG OD_MEMORY = 8;
typedef PSZ* PDEVOPENDATA;
HDC DevOpenDC(HAB hab, LONG type, PCSZ token, LONG count, PDEVOPENDATA data, HDC hdcCompatible);
HDC DevCloseDC(HDC hdc);

inline constexpr LONG CAPS_FAMILY = 0;
inline constexpr LONG CAPS_COLORS = 14;
BOOL DevQueryCaps(HDC hdc, LONG start, LONG count, PLONG array);

// Presentation spaces.
inline constexpr ULONG PU_PELS = 0x00000008;
inline constexpr ULONG GPIF_DEFAULT = 0x00000000;
inline constexpr ULONG GPIT_MICRO = 0x00001000;
inline constexpr ULONG GPIA_ASSOC = 0x00004000;
HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL size, ULONG options);
BOOL GpiDestroyPS(HPS hps);
// Clears the whole drawing surface to the reset colour.
BOOL GpiErase(HPS hps);

// Colours: indexes of the default logical colour table, or RGB values once a
// presentation space is in RGB mode.
inline constexpr LONG CLR_ERROR = -255;
inline constexpr LONG CLR_DEFAULT = -3;
inline constexpr LONG CLR_WHITE = -2;
inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_BACKGROUND = 0;
inline constexpr LONG CLR_BLUE = 1;
inline constexpr LONG CLR_RED = 2;
inline constexpr LONG CLR_PINK = 3;
inline constexpr LONG CLR_GREEN = 4;
inline constexpr LONG CLR_CYAN = 5;
inline constexpr LONG CLR_YELLOW = 6;
inline constexpr LONG CLR_NEUTRAL = 7;
inline constexpr LONG CLR_DARKGRAY = 8;
inline constexpr LONG CLR_DARKBLUE = 9;
inline constexpr LONG CLR_DARKRED = 10;
inline constexpr LONG CLR_DARKPINK = 11;
inline constexpr LONG CLR_DARKGREEN = 12;
inline constexpr LONG CLR_DARKCYAN = 13;
inline constexpr LONG CLR_BROWN = 14;
inline constexpr LONG CLR_PALEGRAY = 15;
inline BOOL GpiSetColor(HPS hps, LONG color);

inline constexpr ULONG LCOL_RESET = 0x0001;
inline constexpr ULONG LCOL_REALIZABLE = 0x0002;
inline constexpr ULONG LCOL_PURECOLOR = 0x0004;
inline constexpr LONG LCOLF_DEFAULT = 0;
inline constexpr LONG LCOLF_INDRGB = 1;
inline constexpr LONG LCOLF_CONSECRGB = 2;
inline constexpr LONG LCOLF_RGB = 3;
BOOL GpiCreateLogColorTable(HPS hps, ULONG options, LONG format, LONG start, LONG count, PLONG table);

// Mixes.
inline constexpr LONG BM_DEFAULT = 0;
inline constexpr LONG BM_OR = 1;
inline constexpr LONG BM_OVERPAINT = 2;
inline constexpr LONG BM_LEAVEALONE = 5;
BOOL GpiSetBackMix(HPS hps, LONG mix);

// Bitmaps.
struct BITMAPINFOHEADER {
    ULONG cbFix;
    USHORT cx;
    USHORT cy;
    USHORT cPlanes;
    USHORT cBitCount;
};
typedef BITMAPINFOHEADER* PBITMAPINFOHEADER;
struct RGB {
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
};
struct BITMAPINFO {
    ULONG cbFix;
    USHORT cx;
    USHORT cy;
    USHORT cPlanes;
    USHORT cBitCount;
    RGB argbColor[1];
};
typedef BITMAPINFO* PBITMAPINFO;
inline constexpr ULONG CBM_INIT = 0x0004;
HBITMAP GpiCreateBitmap(HPS hps, PBITMAPINFOHEADER header, ULONG options, PBYTE initData, PBITMAPINFO info);
// Selects a bitmap (or none, with 0) into a memory presentation space; returns
// the one selected before, or HBM_ERROR.
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
BOOL GpiDeleteBitmap(HBITMAP hbm);
BOOL GpiQueryDeviceBitmapFormats(HPS hps, LONG count, PLONG array);

// Pels and bit-block transfer.
inline LONG GpiSetPel(HPS hps, PPOINTL point);
inline constexpr LONG ROP_SRCCOPY = 0x00CC;
inline constexpr LONG ROP_PATCOPY = 0x00F0;
inline constexpr LONG ROP_DSTINVERT = 0x0055;
inline constexpr ULONG BBO_OR = 0;
inline constexpr ULONG BBO_AND = 1;
inline constexpr ULONG BBO_IGNORE = 2;
// Without a source (hpsSource 0, 2 points) the target rectangle is filled with
// the current colour; with one (3 points) the source is copied, clipped to
// both surfaces.
inline LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG count, PPOINTL points, LONG rop, ULONG options);

// Text.
inline constexpr LONG TXTBOX_TOPLEFT = 0;
inline constexpr LONG TXTBOX_BOTTOMLEFT = 1;
inline constexpr LONG TXTBOX_TOPRIGHT = 2;
inline constexpr LONG TXTBOX_BOTTOMRIGHT = 3;
inline constexpr LONG TXTBOX_CONCAT = 4;
inline constexpr LONG TXTBOX_COUNT = 5;
BOOL GpiQueryTextBox(HPS hps, LONG count, PCH chars, LONG points, PPOINTL box);
LONG GpiCharStringAt(HPS hps, PPOINTL start, LONG count, PCH chars);

// The render thread sets a colour and a pel or fills a block for every
// sample, so the common cases of those calls are decided here without a call:
// a presentation space in a lock-free table of slots, a memory bitmap without
// an observer, a colour that is in range, a block inside the bitmap.
// Everything else (windows, whose surfaces are locked and report changes;
// clipping; errors) is pm/gpi/.
namespace pm::gpi {

class SurfaceObserver;

// 32-bit 0x00RRGGBB pixels, row 0 at the bottom, rows of `cx` pixels.
// The owner may replace `bits`, `cx` and `cy` (a window being resized) while
// it holds the observer's lock; without an observer they stay as they are.
struct Surface {
    std::uint32_t* bits = nullptr;
    LONG cx = 0;
    LONG cy = 0;
    SurfaceObserver* observer = nullptr;
};

namespace detail {

// What the inline calls read and write of a presentation space.
struct PsCore {
    LHANDLE psHandle = 0;          // the space's handle, set before it is published
    bool rgbMode = false;          // colour values are 0x00RRGGBB, not indexes
    LONG color = CLR_DEFAULT;      // as set, re-resolved when the table changes
    std::uint32_t rgb = 0;         // `color` resolved, ready for the pixel loops
    // The pixels of `surface` when it has no observer, and so stays as it
    // is (a memory bitmap); otherwise null and a size of 0 x 0, so that
    // every pel lies outside and drawing takes the long way.
    std::uint32_t* plainBits = nullptr;
    LONG plainCx = 0;
    LONG plainCy = 0;
    Surface* surface = nullptr;    // where drawing goes; null: nowhere

    void drawOn(Surface* s)
    {
        surface = s;
        const bool plain = s != nullptr && s->observer == nullptr && s->bits != nullptr && s->cx > 0 && s->cy > 0;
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

[[gnu::always_inline]] inline PsCore* findPs(HPS hps)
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

// The out-of-line rest of each call.
BOOL setColor(HPS hps, LONG color);
LONG setPel(HPS hps, PPOINTL point);
LONG bitBlt(HPS hpsTarget, HPS hpsSource, LONG count, PPOINTL points, LONG rop, ULONG options);

// Fills `rows` rows of `width` pels (both above 0) from `p`, rows `stride`
// pels apart, 16 bytes a store where it can. Most of the render's blocks are
// 2, 4 or 8 pels wide; they get loops of straight stores.
[[gnu::always_inline]] inline void fillBlock(std::uint32_t* p, std::size_t stride, std::size_t width, std::size_t rows, std::uint32_t rgb)
{
    typedef std::uint32_t Quad __attribute__((vector_size(16)));
    const Quad quad = {rgb, rgb, rgb, rgb};
    const std::uint64_t pair = rgb * 0x0000000100000001ull;
    if (width == 2) {
        for (; rows > 0; --rows, p += stride)
            __builtin_memcpy(p, &pair, sizeof pair);
        return;
    }
    if (width == 4) {
        for (; rows > 0; --rows, p += stride)
            __builtin_memcpy(p, &quad, sizeof quad);
        return;
    }
    if (width == 8) {
        for (; rows > 0; --rows, p += stride) {
            __builtin_memcpy(p, &quad, sizeof quad);
            __builtin_memcpy(p + 4, &quad, sizeof quad);
        }
        return;
    }
    for (; rows > 0; --rows, p += stride) {
        std::size_t i = 0;
        for (; i + 4 <= width; i += 4)
            __builtin_memcpy(p + i, &quad, sizeof quad);
        if (i + 2 <= width) {
            __builtin_memcpy(p + i, &pair, sizeof pair);
            i += 2;
        }
        if (i < width)
            p[i] = rgb;
    }
}

}  // namespace detail
}  // namespace pm::gpi

[[gnu::always_inline]] inline BOOL GpiSetColor(HPS hps, LONG color)
{
    using namespace pm::gpi::detail;
    PsCore* ps = findPs(hps);
    if (ps != nullptr) [[likely]] {
        // An RGB value in RGB mode, an index of the default table otherwise;
        // CLR_DEFAULT and anything out of range are decided out of line.
        if (ps->rgbMode) {
            if (ULONG(color) <= 0xFFFFFF) {
                ps->color = color;
                ps->rgb = std::uint32_t(color);
                return TRUE;
            }
        } else if (ULONG(color) - ULONG(CLR_WHITE) <= ULONG(CLR_PALEGRAY - CLR_WHITE)) {
            ps->color = color;
            ps->rgb = kDefaultTable[ULONG(color) - ULONG(CLR_WHITE)];
            return TRUE;
        }
    }
    return setColor(hps, color);
}

[[gnu::always_inline]] inline LONG GpiSetPel(HPS hps, PPOINTL point)
{
    using namespace pm::gpi::detail;
    if (point != nullptr) [[likely]] {
        const LONG x = point->x, y = point->y;
        const PsCore* ps = findPs(hps);
        // A pel outside the surface is not drawn, out of line.
        if (ps != nullptr && ULONG(x) < ULONG(ps->plainCx) && ULONG(y) < ULONG(ps->plainCy)) [[likely]] {
            ps->plainBits[std::size_t(y) * std::size_t(ps->plainCx) + std::size_t(x)] = ps->rgb;
            return GPI_OK;
        }
    }
    return setPel(hps, point);
}

[[gnu::always_inline]] inline LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG count, PPOINTL points, LONG rop, ULONG options)
{
    using namespace pm::gpi::detail;
    if (rop == ROP_PATCOPY && count == 2 && points != nullptr && options <= BBO_IGNORE) {
        const LONG x0 = points[0].x, y0 = points[0].y, x1 = points[1].x, y1 = points[1].y;
        const PsCore* ps = findPs(hpsTarget);
        // Inside the surface (0 <= x0 < x1 <= cx, the same for y) and not
        // empty: nothing to clip.
        if (ps != nullptr && ULONG(x0) < ULONG(x1) && ULONG(x1) <= ULONG(ps->plainCx) &&
            ULONG(y0) < ULONG(y1) && ULONG(y1) <= ULONG(ps->plainCy)) [[likely]] {
            const std::size_t stride = std::size_t(ps->plainCx);
            fillBlock(ps->plainBits + std::size_t(y0) * stride + std::size_t(x0), stride, std::size_t(x1 - x0),
                      std::size_t(y1 - y0), ps->rgb);
            return GPI_OK;
        }
    }
    return bitBlt(hpsTarget, hpsSource, count, points, rop, options);
}
