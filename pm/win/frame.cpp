// The standard frame: its creation with the parts the flags name, the menu
// bar and icon from the resources and the client; the frame's procedure;
// and what the host reports of it (the client's size, the close button,
// menu commands).
#include <algorithm>
#include <cstdio>
#include <string>

#include "pm/layer.h"
#include "port/port.h"
#include "res/icon.h"
#include "res/menu.h"
#include "win/cp437.h"
#include "win/loop.h"
#include "win/modal.h"
#include "win/window.h"

extern char* program_invocation_short_name;

namespace pm::win {
namespace {

// The frame's own procedure: what the user does to the frame is the
// client's business.
MRESULT FrameWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    const auto w = find(hwnd);
    const HWND client = w ? w->client : 0;
    switch (msg) {
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
        if (find(client))
            return WinSendMsg(client, msg, mp1, mp2);
        break;
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

SHORT clampShort(LONG v) { return static_cast<SHORT>(std::clamp<LONG>(v, -32768, 32767)); }

MPARAM packSize(LONG cx, LONG cy)
{
    return MPFROM2SHORT(static_cast<USHORT>(clampShort(cx)), static_cast<USHORT>(clampShort(cy)));
}

void warn(const std::string& what) { std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str()); }

std::vector<host::MenuItem> menuItems(const std::vector<res::MenuItem>& items)
{
    std::vector<host::MenuItem> out;
    out.reserve(items.size());
    for (const res::MenuItem& item : items)
        out.push_back({item.style, item.attributes, item.id, utf8FromCp437(item.text), menuItems(item.submenu)});
    return out;
}

// The shell's choice of a new frame's place: the window of a maximised
// frame, the full-screen client area from which programs size what they
// show, but not the maximised state, so that the user can still move and
// size it. With its decorations it is centred on the work area where it
// fits there. Where it does not (a window manager that takes a maximised
// frame's borders away), its window stays inside the work area, as near as
// it can to where a maximised frame's stands, and the borders reach past
// the work area's edges, as a maximised frame's do on the platform. A
// window larger than the work area is centred on it.
LONG shellAxis(LONG full, LONG size, LONG work, LONG extent, LONG before, LONG after)
{
    if (size + before + after <= extent)
        return work + (extent - size - before - after) / 2 + before;
    if (size > extent)
        return work + (extent - size) / 2;
    return std::clamp(full, work, work + extent - size);
}

host::Rect shellPosition(const host::Screen& s)
{
    const host::Rect& full = s.maximised;
    const host::Decorations& d = s.decorations;
    return host::Rect{shellAxis(full.x, full.cx, s.xWork, s.cxWork, d.left, d.right),
                      shellAxis(full.y, full.cy, s.yWork, s.cyWork, d.top, d.bottom), full.cx, full.cy};
}

host::Picture picture(const res::Icon& icon) { return host::Picture{icon.width, icon.height, icon.argb}; }

}  // namespace
}  // namespace pm::win

using namespace pm;
using namespace pm::win;

HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, PULONG createFlags, PCSZ clientClass, PCSZ title,
                        ULONG clientStyle, HMODULE module, USHORT resourceId, PHWND clientWindow)
{
    if (clientWindow != nullptr)
        *clientWindow = 0;
    if (parent != HWND_DESKTOP || !currentQueue())
        return 0;
    // Without a display there is no frame; the host has said what is missing.
    if (!pm::port::host().open())
        return 0;
    const ULONG flags = createFlags != nullptr ? *createFlags : 0;

    host::FrameSpec spec;
    spec.flags = flags;
    // Without a title the frame shows the name of its client's class: a
    // program registers its main window's class under its own name.
    if (title != nullptr && *title != '\0')
        spec.title = utf8FromCp437(title);
    else if (clientClass != nullptr)
        spec.title = utf8FromCp437(clientClass);
    spec.place = shellPosition(pm::port::host().screen());
    // The frame's resources must be there, or there is no frame.
    std::string error;
    if (flags & FCF_MENU) {
        const auto menu = res::loadMenu(module, resourceId, &error);
        if (!menu) {
            warn(error);
            return 0;
        }
        spec.menu = menuItems(menu->items);
    }
    if (flags & FCF_ICON) {
        const auto icon = res::loadIcon(module, resourceId, &error);
        if (!icon) {
            warn(error);
            return 0;
        }
        spec.icon = picture(*icon);
    }

    CreateParams frameParams;
    frameParams.parent = HWND_DESKTOP;
    frameParams.proc = FrameWndProc;
    frameParams.style = frameStyle;
    frameParams.id = resourceId;
    const HWND frame = create(frameParams, [&](Window& w) {
        if (!pm::port::host().createFrame(w.hwnd, spec))
            return false;
        w.native = Native::Frame;
        return true;
    });
    if (frame == 0)
        return 0;

    HWND hwndClient = 0;
    if (clientClass != nullptr) {
        CreateParams clientParams;
        clientParams.parent = frame;
        clientParams.owner = frame;
        clientParams.className = clientClass;
        clientParams.style = clientStyle;
        clientParams.id = 0x8008;  // the frame's client
        hwndClient = create(clientParams, [&](Window& w) {
            w.frame = frame;
            if (auto f = find(frame))
                f->client = w.hwnd;
            // The host asks for the client's pixels and reports its first
            // size before it returns.
            w.native = Native::Client;
            if (pm::port::host().createClient(w.hwnd, frame) && w.pixels)
                return true;
            dropNative(w);
            return false;
        });
        if (hwndClient == 0) {
            WinDestroyWindow(frame);
            return 0;
        }
        // The first size, and the first paint of all of it.
        if (const auto w = find(hwndClient)) {
            setSize(*w, w->cx, w->cy, true);
            WinSendMsg(hwndClient, WM_SIZE, MPFROM2SHORT(0, 0), packSize(w->cx, w->cy));
        }
    }
    if (!find(frame))
        return 0;
    pm::port::host().finishFrame(frame, (frameStyle & WS_VISIBLE) != 0);
    if (clientWindow != nullptr)
        *clientWindow = hwndClient;
    return frame;
}

// --- What the host reports -----------------------------------------------

pm::host::PixelSource* pm::port::makePixels(HWND client, host::PixelKind kind, host::PixelSink* sink)
{
    const auto w = find(client);
    if (!w || w->native != Native::Client || w->created || w->pixels)
        return nullptr;
    w->pixels = gpi::makeClientPixels(kind, sink);
    return w->pixels.get();
}

void pm::port::sized(HWND client, LONG cx, LONG cy)
{
    const auto w = find(client);
    if (!w)
        return;
    if (w->pixels)
        w->pixels->resize(cx, cy);
    const LONG oldCx = w->cx;
    const LONG oldCy = w->cy;
    const bool sizeRedraw = (w->classStyle & CS_SIZEREDRAW) != 0;
    setSize(*w, cx, cy, sizeRedraw && w->created);
    if (!w->created || (cx == oldCx && cy == oldCy))
        return;
    if (!sizeRedraw) {
        // Only what was not there before needs painting.
        RECTL right{oldCx, 0, cx, cy};
        RECTL top{0, oldCy, cx, cy};
        WinInvalidateRect(client, &right, FALSE);
        WinInvalidateRect(client, &top, FALSE);
    }
    postInput(client, WM_SIZE, packSize(oldCx, oldCy), packSize(cx, cy));
}

void pm::port::menuCommand(HWND frame, USHORT id)
{
    const auto w = find(frame);
    if (!w || blockedByModal(frame))
        return;
    postInput(w->client != 0 ? w->client : frame, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

void pm::port::closeRequested(HWND hwnd)
{
    const auto w = find(hwnd);
    if (!w)
        return;
    if (w->native == Native::Frame)
        layer::trace("close-request");
    // Only the program destroys the window: the request is a message.
    postInput(hwnd, WM_CLOSE, nullptr, nullptr);
}
