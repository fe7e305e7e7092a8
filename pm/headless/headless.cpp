// The headless host: every entry of the port without a display. Frames and
// clients are records in memory, a client's pixels the layer's, of its own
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

// A client: the layer's pixels and, for plain ones, what watches them; those
// kept as a window's are watched by nobody, as nobody presents them.
class Client final : public host::PixelSink {
public:
    Client(HWND hwnd, bool plain)
        : hwnd_(hwnd),
          pixels_(plain ? port::makePixels(hwnd, host::PixelKind::Plain, this)
                        : port::makePixels(hwnd, host::PixelKind::Window, nullptr))
    {
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    host::PixelSource* pixels() const { return pixels_; }

    // On the thread that drew, with the pixels locked.
    void changedHere(const RECTL& rect) override;
    void changedElsewhere() override {}

    Pixels shown()
    {
        const LONG cx = pixels_->cx(), cy = pixels_->cy();
        Pixels p{cx, cy, std::vector<std::uint32_t>(std::size_t(cx) * std::size_t(cy))};
        pixels_->lock();
        for (LONG y = 0; y < cy; ++y)
            pixels_->compose(y, 0, cx, p.bits.data() + std::size_t(y) * std::size_t(cx));
        pixels_->unlock();
        for (std::uint32_t& pel : p.bits)
            pel &= 0x00FFFFFF;
        return p;
    }

private:
    const HWND hwnd_;
    host::PixelSource* const pixels_;
    std::vector<std::uint32_t> scratch_;  // what a change watch is shown, with the pixels locked
};

struct Frame {
    host::FrameSpec spec;
};

struct State {
    Display display;
    std::map<HWND, Frame> frames;
    std::map<HWND, std::unique_ptr<Client>> clients;
    std::mutex watchMutex;  // the change watch is read by drawing threads
    ChangeWatch changeWatch;
    MessageBoxWatch boxWatch;
};

State& state()
{
    static State s;
    return s;
}

void Client::changedHere(const RECTL& rect)
{
    State& s = state();
    std::lock_guard hold(s.watchMutex);
    if (!s.changeWatch)
        return;
    const LONG cx = pixels_->cx(), cy = pixels_->cy();
    scratch_.resize(std::size_t(cx) * std::size_t(cy));
    for (LONG y = rect.yBottom; y < rect.yTop; ++y) {
        std::uint32_t* row = scratch_.data() + std::size_t(y) * std::size_t(cx);
        pixels_->compose(y, rect.xLeft, rect.xRight, row + rect.xLeft);
        for (LONG x = rect.xLeft; x < rect.xRight; ++x)
            row[x] &= 0x00FFFFFF;
    }
    s.changeWatch(hwnd_, rect, scratch_.data(), cx, cy);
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
    const auto it = state().clients.find(client);
    return it != state().clients.end() ? it->second->shown() : Pixels{};
}

void watchChanges(ChangeWatch watch)
{
    State& s = state();
    std::lock_guard hold(s.watchMutex);
    s.changeWatch = std::move(watch);
}

void watchMessageBoxes(MessageBoxWatch watch) { state().boxWatch = std::move(watch); }

namespace {

// There are no host events: the layer waits on its queues.
class HeadlessHost final : public host::Host {
public:
    bool open() override { return true; }

    host::Screen screen() override
    {
        const Display& d = state().display;
        host::Screen s;
        s.cx = d.cxScreen;
        s.cy = d.cyScreen;
        s.xWork = 0;
        s.yWork = 0;
        s.cxWork = d.cxWork;
        s.cyWork = d.cyWork;
        s.maximised = host::Rect{0, d.cyTitle, d.cxWork, d.cyWork - d.cyTitle};
        s.decorations = host::Decorations{d.border, d.cyTitle + d.border, d.border, d.border};
        s.cyMenu = d.cyMenu;
        s.depth = d.depth;
        return s;
    }

    bool createFrame(HWND frame, const host::FrameSpec& spec) override
    {
        state().frames[frame] = Frame{spec};
        return true;
    }

    bool createClient(HWND client, HWND frame) override
    {
        const auto it = state().frames.find(frame);
        if (it == state().frames.end())
            return false;
        const Display& d = state().display;
        LONG cx = d.cxClient, cy = d.cyClient;
        if (cx == 0 && cy == 0) {
            const host::FrameSpec& spec = it->second.spec;
            cx = spec.place.cx;
            cy = spec.place.cy - (spec.menu.empty() ? 0 : d.cyMenu);
        }
        auto made = std::make_unique<Client>(client, !d.windowPixels);
        if (made->pixels() == nullptr)
            return false;
        state().clients[client] = std::move(made);
        port::sized(client, std::max<LONG>(cx, 0), std::max<LONG>(cy, 0));
        return true;
    }

    void destroy(HWND hwnd) override
    {
        state().frames.erase(hwnd);
        state().clients.erase(hwnd);
    }

    bool showMessageBox(HWND box, HWND, std::string_view text, std::string_view caption, USHORT style) override
    {
        USHORT answer = MBID_OK;
        if (const MessageBoxWatch& watch = state().boxWatch) {
            const std::string t(text), c(caption);
            if (const USHORT a = watch(t.c_str(), c.c_str(), style); a != 0)
                answer = a;
        }
        port::answered(box, answer);
        return true;
    }

    // No dialogs: WinDlgBox reports that it could not run one.
    host::DialogUnits dialogUnits() override
    {
        return host::DialogUnits{state().display.cxChar, state().display.ascent + state().display.descent};
    }

    bool measureText(const char* chars, LONG count, host::TextExtent* extent) override
    {
        if (count < 0 || (count > 0 && chars == nullptr) || extent == nullptr)
            return false;
        const Display& d = state().display;
        *extent = host::TextExtent{count * d.cxChar, d.ascent, d.descent};
        return true;
    }

    bool drawText(std::uint32_t* bits, LONG cx, LONG cy, LONG, LONG, const char* chars, LONG count, std::uint32_t,
                  const RECTL& clip) override
    {
        return bits != nullptr && cx > 0 && cy > 0 && count > 0 && chars != nullptr && clip.xLeft >= 0 &&
               clip.yBottom >= 0 && clip.xRight <= cx && clip.yTop <= cy;
    }
};

HeadlessHost headlessHost;
// The executable that links this host runs on it.
[[maybe_unused]] const bool installed = (port::install(&headlessHost), true);

}  // namespace

}  // namespace pm::headless
