// Window classes and windows: registration, creation with WM_CREATE,
// destruction with WM_DESTROY, invalidation and painting, capture.
#include <map>
#include <mutex>
#include <string>

#include "gpi/ps.h"
#include "gpi/surface.h"
#include "pm/gpi.h"
#include "port/port.h"
#include "win/modal.h"
#include "win/window.h"

namespace pm::win {
namespace {

struct WindowClass {
    PFNWP proc;
    ULONG style;
};

std::mutex registryMutex;  // guards the two tables and the handle counter

// The tables are never destroyed: what runs inside exit() may still look
// windows up.
std::map<std::string, WindowClass>& classes()
{
    static auto& table = *new std::map<std::string, WindowClass>;
    return table;
}

// Ordered by handle, which is creation order: frames before their clients.
std::map<HWND, std::shared_ptr<Window>>& table()
{
    static auto& windows = *new std::map<HWND, std::shared_ptr<Window>>;
    return windows;
}

// Handles are never reused, so a stale one finds nothing.
HWND nextHandle = 0x00010000;

std::atomic<HWND> captureWindow{0};
// What the host was last asked to route the mouse to and grab the pointer
// for (0: nothing). Main thread.
HWND hostCapture = 0;

void unlink(Window& w)
{
    if (auto parent = find(w.parent)) {
        auto& c = parent->children;
        std::erase(c, w.hwnd);
    }
    std::lock_guard lock(registryMutex);
    table().erase(w.hwnd);
}

// Drops what is still queued for a window that is going away.
void dropQueued(Window& w)
{
    std::lock_guard lock(w.queue->mutex);
    std::erase_if(w.queue->posted, [&](const QMSG& m) { return m.hwnd == w.hwnd; });
}

}  // namespace

std::shared_ptr<Window> find(HWND hwnd)
{
    if (hwnd == 0 || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT)
        return nullptr;
    std::lock_guard lock(registryMutex);
    auto it = table().find(hwnd);
    if (it == table().end() || it->second->destroyed.load())
        return nullptr;
    return it->second;
}

std::vector<std::shared_ptr<Window>> windows()
{
    std::vector<std::shared_ptr<Window>> list;
    std::lock_guard lock(registryMutex);
    list.reserve(table().size());
    for (const auto& [hwnd, w] : table())
        if (!w->destroyed.load())
            list.push_back(w);
    return list;
}

HWND createWith(const CreateParams& params, bool (*attach)(Window&, void*), void* context)
{
    std::shared_ptr<Queue> q = currentQueue();
    if (!q)
        return 0;
    auto w = std::make_shared<Window>();
    {
        std::lock_guard lock(registryMutex);
        if (params.className != nullptr) {
            auto it = classes().find(params.className);
            if (it == classes().end())
                return 0;
            w->proc = it->second.proc;
            w->classStyle = it->second.style;
        } else {
            w->proc = params.proc;
        }
        if (w->proc == nullptr)
            return 0;
        w->hwnd = nextHandle++;
        table()[w->hwnd] = w;
    }
    w->queue = q;
    w->style = params.style;
    w->id = params.id;
    w->parent = params.parent;
    w->owner = params.owner;
    if (auto parent = find(params.parent))
        parent->children.push_back(w->hwnd);
    const bool attached = attach == nullptr || attach(*w, context);
    if (!attached || w->proc(w->hwnd, WM_CREATE, params.controlData, nullptr) != nullptr) {
        // Refused: the window never existed for anyone else.
        w->destroyed = true;
        dropQueued(*w);
        unlink(*w);
        if (HWND(captureWindow.load()) == w->hwnd)
            WinSetCapture(HWND_DESKTOP, 0);
        dropNative(*w);
        return 0;
    }
    w->created = true;
    return w->hwnd;
}

void setSize(Window& window, LONG cx, LONG cy, bool redraw)
{
    std::lock_guard lock(window.paintMutex);
    window.cx = cx;
    window.cy = cy;
    if (redraw) {
        window.invalid = true;
        window.invalidRect = RECTL{0, 0, cx, cy};
    }
}

HWND capture() { return captureWindow.load(); }

void syncHostCapture()
{
    // A modal window that the capture window is not part of keeps the
    // pointer for itself: a grab held meanwhile would take its clicks.
    HWND wanted = capture();
    if (wanted != 0 && blockedByModal(wanted))
        wanted = 0;
    if (wanted == hostCapture)
        return;
    hostCapture = wanted;
    pm::port::host().setCapture(wanted);
}

void dropNative(Window& w)
{
    // The window's device context goes first: what still draws on it then
    // draws nowhere, never on pixels the host has freed.
    if (w.paintPS != 0) {
        GpiDestroyPS(w.paintPS);
        w.paintPS = 0;
    }
    if (w.dc != 0) {
        DevCloseDC(w.dc);
        w.dc = 0;
    }
    if (w.native != Native::None) {
        w.native = Native::None;
        pm::port::host().destroy(w.hwnd);
    }
    // After the host, which presents them until then.
    w.pixels.reset();
}

HWND nativeAncestor(HWND hwnd, std::initializer_list<Native> kinds)
{
    for (HWND h = hwnd; h != 0;) {
        const auto w = find(h);
        if (!w)
            return 0;
        for (Native k : kinds)
            if (w->native == k)
                return h;
        h = w->owner != 0 ? w->owner : w->parent;
    }
    return 0;
}

}  // namespace pm::win

using namespace pm::win;

BOOL WinRegisterClass(HAB hab, PCSZ className, PFNWP proc, ULONG style, USHORT)
{
    if (hab == 0 || className == nullptr || proc == nullptr)
        return FALSE;
    std::lock_guard lock(registryMutex);
    classes()[className] = WindowClass{proc, style};
    return TRUE;
}

HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ, ULONG style, LONG, LONG, LONG, LONG, HWND owner, HWND,
                     USHORT id, PVOID controlData, PVOID)
{
    if (className == nullptr)
        return 0;
    CreateParams params;
    params.parent = parent;
    params.owner = owner;
    params.className = className;
    params.style = style;
    params.id = id;
    params.controlData = controlData;
    return create(params);
}

BOOL WinDestroyWindow(HWND hwnd)
{
    auto w = find(hwnd);
    if (!w || w->queue != currentQueue() || w->destroying)
        return FALSE;
    w->destroying = true;
    // A frame leaves the screen first: what its windows do as they end (the
    // client waiting for its render thread) is not the user's to watch.
    if (w->native == Native::Frame)
        pm::port::host().hide(hwnd);
    // The window still works while it hears of its end, and so do its
    // children, which go after it.
    w->proc(hwnd, WM_DESTROY, nullptr, nullptr);
    const std::vector<HWND> children = w->children;
    for (HWND child : children)
        WinDestroyWindow(child);
    if (capture() == hwnd)
        WinSetCapture(HWND_DESKTOP, 0);
    w->destroyed = true;
    dropQueued(*w);
    unlink(*w);
    dropNative(*w);
    return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd) { return find(hwnd) ? TRUE : FALSE; }

USHORT WinQueryWindowUShort(HWND hwnd, SHORT index)
{
    const auto w = find(hwnd);
    return w && index == QWS_ID ? w->id : 0;
}

PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc)
{
    const auto w = find(hwnd);
    if (!w || proc == nullptr || w->queue != currentQueue())
        return nullptr;
    const PFNWP previous = w->proc;
    w->proc = proc;
    return previous;
}

HWND WinWindowFromID(HWND parent, USHORT id)
{
    auto p = find(parent);
    if (!p)
        return 0;
    for (HWND child : p->children)
        if (auto c = find(child); c && c->id == id)
            return child;
    return 0;
}

BOOL WinInvalidateRect(HWND hwnd, PRECTL rect, BOOL)
{
    auto w = find(hwnd);
    if (!w)
        return FALSE;
    {
        std::lock_guard lock(w->paintMutex);
        RECTL r = rect != nullptr ? *rect : RECTL{0, 0, w->cx, w->cy};
        if (rect != nullptr && (r.xLeft >= r.xRight || r.yBottom >= r.yTop))
            return TRUE;
        if (w->invalid) {
            RECTL& u = w->invalidRect;
            u = RECTL{std::min(u.xLeft, r.xLeft), std::min(u.yBottom, r.yBottom), std::max(u.xRight, r.xRight),
                      std::max(u.yTop, r.yTop)};
        } else {
            w->invalid = true;
            w->invalidRect = r;
        }
    }
    // The queue's thread may be waiting: it has a WM_PAINT to make.
    w->queue->wake();
    return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL update)
{
    auto w = find(hwnd);
    if (!w)
        return 0;
    {
        std::lock_guard lock(w->paintMutex);
        if (update != nullptr)
            *update = w->invalid ? w->invalidRect : RECTL{0, 0, 0, 0};
        w->invalid = false;
    }
    if (hps != 0)
        return hps;
    // None given: one of the window's own on its device context.
    if (w->paintPS == 0) {
        const HDC hdc = WinOpenWindowDC(hwnd);
        if (hdc == 0)
            return 0;
        SIZEL size{0, 0};
        w->paintPS = GpiCreatePS(0, hdc, &size, PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC);
    }
    return w->paintPS;
}

BOOL WinEndPaint(HPS hps) { return hps != 0 ? TRUE : FALSE; }

BOOL WinInvertRect(HPS hps, PRECTL rect) { return rect != nullptr && pm::gpi::invertRect(hps, *rect) ? TRUE : FALSE; }

BOOL WinSetCapture(HWND desktop, HWND hwnd)
{
    if (desktop != HWND_DESKTOP)
        return FALSE;
    if (hwnd != 0 && !find(hwnd))
        return FALSE;
    captureWindow.store(hwnd);
    // The host routes the mouse to it, and grabs the pointer for a client,
    // once no modal window stands in the way.
    if (pm::port::host().servesThread())
        syncHostCapture();
    return TRUE;
}

HWND WinQueryCapture(HWND desktop) { return desktop == HWND_DESKTOP ? capture() : 0; }

HDC WinOpenWindowDC(HWND hwnd)
{
    const auto w = find(hwnd);
    if (!w || w->native != Native::Client || !w->pixels)
        return 0;
    if (w->dc == 0)
        w->dc = pm::gpi::openSurfaceDC(w->pixels->surface());
    return w->dc;
}
