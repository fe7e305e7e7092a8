// The headless host: every entry of the port without a display. Frames and
// clients are records in memory, a client's pixels a surface of its own
// size; message boxes are answered at once; nothing waits for host events,
// so the layer's loops wait on their queues alone.
#include "pm/headless.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "port/port.h"

namespace pm::headless {
namespace {

constexpr std::uint32_t kWhite = 0x00FFFFFF;

// A client's pixels. Drawing calls of any thread lock it; the watch hears of
// each change while the lock is held.
class ClientSurface final : public gpi::SurfaceObserver {
public:
    // A negative size counts as 0 before the multiplication, since as std::size_t it would become
    // a huge element count: -5 by 10 gives no pixels.
    ClientSurface(HWND hwnd, LONG cx, LONG cy)
        : hwnd_(hwnd), bits_(std::size_t(std::max<LONG>(cx, 0)) * std::size_t(std::max<LONG>(cy, 0)), kWhite)
    {
        // bits_ is never resized after this, so the pointer stays good for the object's life.
        // Naming this object as observer is what brings drawing calls to lock(), unlock() and
        // changed().
        surface_ = {bits_.empty() ? nullptr : bits_.data(), std::max<LONG>(cx, 0), std::max<LONG>(cy, 0), this};
    }
    // surface_ points into bits_ and back at this object, so a copy would still refer to the
    // original.
    ClientSurface(const ClientSurface&) = delete;
    ClientSurface& operator=(const ClientSurface&) = delete;

    gpi::Surface* surface() { return &surface_; }

    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }
    void changed(const RECTL& rect) override;

    // Returns a copy made under the lock, so no drawing is caught halfway. The mutex is not
    // recursive: a change watch, which runs with it held, must not ask for the same client's
    // pixels.
    Pixels pixels()
    {
        std::lock_guard hold(mutex_);
        return Pixels{surface_.cx, surface_.cy, bits_};
    }

private:
    HWND hwnd_;
    std::mutex mutex_;
    std::vector<std::uint32_t> bits_;
    gpi::Surface surface_{};
};

// A client whose pixels are kept as a real window's.
Pixels composed(gpi::WindowPixels& window)
{
    const gpi::Surface& s = *window.surface();
    Pixels p{s.cx, s.cy, std::vector<std::uint32_t>(std::size_t(s.cx) * std::size_t(s.cy))};
    window.lock();
    // compose() needs the lock held; keeping it for the whole loop makes all rows belong to one
    // moment.
    for (LONG y = 0; y < s.cy; ++y)
        window.compose(y, 0, s.cx, p.bits.data() + std::size_t(y) * std::size_t(s.cx));
    window.unlock();
    // compose() returns opaque 0xFFRRGGBB; without the top byte the values compare equal to those
    // of a ClientSurface, so white is 0x00FFFFFF from either.
    for (std::uint32_t& pel : p.bits)
        pel &= 0x00FFFFFF;
    return p;
}

struct Frame {
    host::FrameSpec spec;
};

// A client is filed in clients or windowClients, depending on windowPixels when it is created.
// watchMutex guards changeWatch alone.
struct State {
    Display display;
    std::map<HWND, Frame> frames;
    std::map<HWND, std::unique_ptr<ClientSurface>> clients;
    std::map<HWND, std::unique_ptr<gpi::WindowPixels>> windowClients;
    std::mutex watchMutex;  // the change watch is read by drawing threads
    ChangeWatch changeWatch;
    MessageBoxWatch boxWatch;
};

State& state()
{
    static State s;
    return s;
}

// The lock order is the surface's mutex, then watchMutex. The watch runs under both, so it must
// not call watchChanges(), and the pixels it is handed are the live ones, not a copy.
void ClientSurface::changed(const RECTL& rect)
{
    State& s = state();
    std::lock_guard hold(s.watchMutex);
    if (s.changeWatch)
        s.changeWatch(hwnd_, rect, surface_.bits, surface_.cx, surface_.cy);
}

}  // namespace

Display plainDisplay(LONG cx, LONG cy, LONG cyText)
{
    Display d;
    d.cxScreen = d.cxWork = d.cxClient = cx;
    d.cyScreen = d.cyWork = d.cyClient = cy;
    d.ascent = cyText;
    d.descent = 0;
    return d;
}

void configure(const Display& display) { state().display = display; }

// Read from the spec that createFrame() stored; an unknown frame gives a default Place.
Place firstPlace(HWND frame)
{
    const auto it = state().frames.find(frame);
    if (it == state().frames.end())
        return Place{};
    const host::Rect& r = it->second.spec.place;
    return Place{r.x, r.y, r.cx, r.cy};
}

Pixels pixels(HWND client)
{
    if (const auto w = state().windowClients.find(client); w != state().windowClients.end())
        return composed(*w->second);
    const auto it = state().clients.find(client);
    return it != state().clients.end() ? it->second->pixels() : Pixels{};
}

// Waits for a watch that is running, so the old one is not called again once this returns. An
// empty watch turns the reports off.
void watchChanges(ChangeWatch watch)
{
    State& s = state();
    std::lock_guard hold(s.watchMutex);
    s.changeWatch = std::move(watch);
}

void watchMessageBoxes(MessageBoxWatch watch) { state().boxWatch = std::move(watch); }

}  // namespace pm::headless

namespace pm::host {

using headless::state;

// There are no host events: the layer waits on its queues.
bool open() { return true; }
bool servesThread() { return false; }
void waitForEvents(int) {}
void forgetWakeFd(int) {}
void close() {}

Screen screen()
{
    const headless::Display& d = state().display;
    Screen s;
    s.cx = d.cxScreen;
    s.cy = d.cyScreen;
    s.xWork = 0;
    s.yWork = 0;
    s.cxWork = d.cxWork;
    s.cyWork = d.cyWork;
    // The title is taken off the work area's height: with cyWork 600 and cyTitle 20 the place
    // starts at 20 and is 580 high.
    s.maximised = host::Rect{0, d.cyTitle, d.cxWork, d.cyWork - d.cyTitle};
    s.decorations = host::Decorations{d.border, d.cyTitle + d.border, d.border, d.border};
    s.cyMenu = d.cyMenu;
    s.depth = d.depth;
    return s;
}

bool createFrame(HWND frame, const FrameSpec& spec)
{
    state().frames[frame] = headless::Frame{spec};
    return true;
}

bool createClient(HWND client, HWND frame)
{
    const auto it = state().frames.find(frame);
    if (it == state().frames.end())
        return false;
    const headless::Display& d = state().display;
    LONG cx = d.cxClient, cy = d.cyClient;
    // Only when both sizes are 0 does the frame decide: a place 300 high with a menu of 20 leaves
    // a client of 280, or 300 without a menu. With just one of them 0, the client has no pixels.
    if (cx == 0 && cy == 0) {
        const FrameSpec& spec = it->second.spec;
        cx = spec.place.cx;
        cy = spec.place.cy - (spec.menu.empty() ? 0 : d.cyMenu);
    }
    const gpi::Surface* s;
    if (d.windowPixels) {
        // Without a presenter WindowPixels reports changes to nobody, so the change watch hears
        // nothing of these clients.
        auto pixels = std::make_unique<gpi::WindowPixels>(nullptr);
        pixels->resize(std::max<LONG>(cx, 0), std::max<LONG>(cy, 0));
        s = pixels->surface();
        state().windowClients[client] = std::move(pixels);
    } else {
        auto surface = std::make_unique<headless::ClientSurface>(client, cx, cy);
        s = surface->surface();
        state().clients[client] = std::move(surface);
    }
    // Called once the client is stored, so that clientSurface() already finds it. The size comes
    // from the surface because it can differ from cx and cy: negatives became 0, and WindowPixels
    // falls back to 0 by 0 when it cannot map its pixels.
    port::sized(client, s->cx, s->cy);
    return true;
}

// The surface stays owned by the state; the pointer is good until destroy() or a second
// createClient() for the same handle.
gpi::Surface* clientSurface(HWND client)
{
    if (const auto w = state().windowClients.find(client); w != state().windowClients.end())
        return w->second->surface();
    const auto it = state().clients.find(client);
    return it != state().clients.end() ? it->second->surface() : nullptr;
}

void finishFrame(HWND, bool) {}
void setCapture(HWND) {}

void hide(HWND) {}

// Takes frames and clients alike, since erasing a handle that a map does not hold does nothing.
void destroy(HWND hwnd)
{
    state().frames.erase(hwnd);
    state().clients.erase(hwnd);
    state().windowClients.erase(hwnd);
}

void beginModal(HWND) {}
void endModal(HWND, HWND) {}

bool showMessageBox(HWND box, HWND, std::string_view text, std::string_view caption, USHORT style)
{
    USHORT answer = MBID_OK;
    if (const headless::MessageBoxWatch& watch = state().boxWatch) {
        // Copied because a string_view need not end in a null character, which the watch's C
        // strings require.
        const std::string t(text), c(caption);
        // An answer of 0 from the watch leaves MBID_OK standing.
        if (const USHORT a = watch(t.c_str(), c.c_str(), style); a != 0)
            answer = a;
    }
    // The answer is delivered before this function returns.
    port::answered(box, answer);
    return true;
}

// No dialogs: WinDlgBox reports that it could not run one.
DialogUnits dialogUnits() { return DialogUnits{state().display.cxChar, state().display.ascent + state().display.descent}; }
bool createDialog(HWND, HWND, LONG, LONG, LONG, LONG) { return false; }
bool createControl(HWND, HWND, const ControlSpec&) { return false; }
void showDialog(HWND, HWND) {}
void hideDialog(HWND) {}
void setControlText(HWND, std::string_view) {}
std::string controlText(HWND) { return std::string(); }
void setTextLimit(HWND, int) {}
void setChecked(HWND, bool) {}
bool isChecked(HWND) { return false; }
void setEnabled(HWND, bool) {}
void setFocus(HWND, bool, bool) {}
void setDefaultButton(HWND, HWND) {}

// Every character is cxChar wide: 5 characters at 8 make 40. A count of 0 is accepted even with
// null chars and gives width 0.
bool measureText(const char* chars, LONG count, TextExtent* extent)
{
    if (count < 0 || (count > 0 && chars == nullptr) || extent == nullptr)
        return false;
    const headless::Display& d = state().display;
    *extent = TextExtent{count * d.cxChar, d.ascent, d.descent};
    return true;
}

// Draws nothing and only checks the arguments, so text never appears in a client's pixels. The
// clip must lie within the bitmap: on a width of 640 an xRight of 640 passes and 641 fails. Unlike
// in measureText(), a count of 0 is refused.
bool drawText(std::uint32_t* bits, LONG cx, LONG cy, LONG, LONG, const char* chars, LONG count, std::uint32_t,
              const RECTL& clip)
{
    return bits != nullptr && cx > 0 && cy > 0 && count > 0 && chars != nullptr && clip.xLeft >= 0 &&
           clip.yBottom >= 0 && clip.xRight <= cx && clip.yTop <= cy;
}

}  // namespace pm::host
