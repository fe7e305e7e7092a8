// Graphics: device contexts, micro presentation spaces in pels, bitmaps,
// colours, bit-block transfer and text.
//
// Every pixel surface is a block of 32-bit 0x00RRGGBB values, origin at the
// lower-left, y growing upwards. Rectangles include their lower-left corner
// and exclude their upper-right corner.
#pragma once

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
BOOL GpiSetColor(HPS hps, LONG color);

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
LONG GpiSetPel(HPS hps, PPOINTL point);
inline constexpr LONG ROP_SRCCOPY = 0x00CC;
inline constexpr LONG ROP_PATCOPY = 0x00F0;
inline constexpr LONG ROP_DSTINVERT = 0x0055;
inline constexpr ULONG BBO_OR = 0;
inline constexpr ULONG BBO_AND = 1;
inline constexpr ULONG BBO_IGNORE = 2;
// Without a source (hpsSource 0, 2 points) the target rectangle is filled with
// the current colour; with one (3 points) the source is copied, clipped to
// both surfaces.
LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG count, PPOINTL points, LONG rop, ULONG options);

// Text.
inline constexpr LONG TXTBOX_TOPLEFT = 0;
inline constexpr LONG TXTBOX_BOTTOMLEFT = 1;
inline constexpr LONG TXTBOX_TOPRIGHT = 2;
inline constexpr LONG TXTBOX_BOTTOMRIGHT = 3;
inline constexpr LONG TXTBOX_CONCAT = 4;
inline constexpr LONG TXTBOX_COUNT = 5;
BOOL GpiQueryTextBox(HPS hps, LONG count, PCH chars, LONG points, PPOINTL box);
LONG GpiCharStringAt(HPS hps, PPOINTL start, LONG count, PCH chars);
