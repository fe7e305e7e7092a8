// The headless host: every entry of the port without a display. Frames,
// clients, dialogs and controls are records in memory, a client's pixels
// the layer's, of its own size; message boxes are answered at once; nothing
// waits for host events, so the layer's loops wait on their queues alone.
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
    // Only plain pixels get this client as their sink. The layer's pixels are held by a plain
    // pointer that nothing in this class frees, and it may be null, which createClient() checks
    // before it keeps the client.
    Client(HWND hwnd, bool plain)
        : hwnd_(hwnd), pixels_(plain ? port::makePixels(hwnd, host::PixelKind::Plain, this)
                                     : port::makePixels(hwnd, host::PixelKind::Window, nullptr))
    {
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    host::PixelSource* pixels() const { return pixels_; }

    // On the thread that drew, with the pixels locked.
    void changedHere(const RECTL& rect) override;
    // Nothing to do: plain pixels report through changedHere() on whichever thread drew, and
    // pixels of the window kind are made without a sink.
    void changedElsewhere() override {}

    // A copy of the whole client, row 0 at the bottom, composed under one lock so that no locked
    // drawing falls between two rows. The top byte is cleared afterwards because compose() sets it
    // to 0xFF: 0xFF102030 comes out as 0x00102030.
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

// The client stays 0 until createClient() has made one for this frame.
struct FrameRecord {
    host::FrameSpec spec;
    HWND client = 0;
};

struct ControlRecord {
    HWND dialog = 0;
    Control shown;
    std::size_t cursor = 0;  // in characters
};

// The Dialog's own list of controls stays empty here. The handles are kept beside it, and dialog()
// fills the list from the control records, so that a control's state is held in one place only.
struct DialogRecord {
    Dialog shown;
    std::vector<HWND> controls;
};

// One lock guards one member, changeWatch. Everything else here is read and written without it.
struct State {
    Display display;
    std::map<HWND, FrameRecord> frames;
    std::map<HWND, std::unique_ptr<Client>> clients;
    std::map<HWND, DialogRecord> dialogs;
    std::map<HWND, ControlRecord> controls;
    HWND focus = 0;
    HWND capture = 0;
    std::mutex watchMutex;  // the change watch is read by drawing threads
    ChangeWatch changeWatch;
    MessageBoxWatch boxWatch;
};

// Built at first use, so it does not depend on the order in which static objects of the program
// are initialised.
State& state()
{
    static State s;
    return s;
}

// The drawing thread already holds the pixels' lock, so the rows are composed without taking it
// again. The watch runs with watchMutex held too: it must call neither watchChanges() nor pixels()
// for this client, as each would wait for a lock its own thread holds.
void Client::changedHere(const RECTL& rect)
{
    State& s = state();
    std::lock_guard hold(s.watchMutex);
    if (!s.changeWatch)
        return;
    const LONG cx = pixels_->cx(), cy = pixels_->cy();
    // The buffer has the size of the whole client, but only the columns and rows of rect are
    // brought up to date; the rest is left from earlier calls.
    scratch_.resize(std::size_t(cx) * std::size_t(cy));
    for (LONG y = rect.yBottom; y < rect.yTop; ++y) {
        std::uint32_t* row = scratch_.data() + std::size_t(y) * std::size_t(cx);
        // compose() writes its first column to the start of what it is given, hence the offset.
        // With cx 100 and a rect from column 10 on row 5, the first pixel goes to index 510, where
        // the watch expects it.
        pixels_->compose(y, rect.xLeft, rect.xRight, row + rect.xLeft);
        for (LONG x = rect.xLeft; x < rect.xRight; ++x)
            row[x] &= 0x00FFFFFF;
    }
    s.changeWatch(hwnd_, rect, scratch_.data(), cx, cy);
}

}  // namespace

// The whole text height is ascent, so dialogUnits() gives cyText as the height. Members not set
// here keep their defaults.
Display plainDisplay(LONG cx, LONG cy, LONG cyText)
{
    Display d;
    d.cxScreen = d.cxWork = d.cxClient = cx;
    d.cyScreen = d.cyWork = d.cyClient = cy;
    d.ascent = cyText;
    d.descent = 0;
    return d;
}

// Clients that exist already keep their size, as the display's client size is read only in
// createClient().
void configure(const Display& display) { state().display = display; }

// The place, title and flags are those the frame was created with. An unknown handle gives an
// empty Frame.
Frame frame(HWND hwnd)
{
    const auto it = state().frames.find(hwnd);
    if (it == state().frames.end())
        return Frame{};
    const host::FrameSpec& spec = it->second.spec;
    return Frame{hwnd,         spec.title,    spec.flags,    spec.place.x,
                 spec.place.y, spec.place.cx, spec.place.cy, it->second.client};
}

Pixels pixels(HWND client)
{
    const auto it = state().clients.find(client);
    return it != state().clients.end() ? it->second->shown() : Pixels{};
}

// An empty watch ends the reports. Since changedHere() holds the same lock while it calls the
// watch, the old one is no longer running once this returns.
void watchChanges(ChangeWatch watch)
{
    State& s = state();
    std::lock_guard hold(s.watchMutex);
    s.changeWatch = std::move(watch);
}

void watchMessageBoxes(MessageBoxWatch watch) { state().boxWatch = std::move(watch); }

namespace {

// The pointer stays good while other controls come and go, as map entries do not move, but ends
// with its own control's destroy(). Look it up again after a call into the port.
ControlRecord* controlRecord(HWND hwnd)
{
    const auto it = state().controls.find(hwnd);
    return it != state().controls.end() ? &it->second : nullptr;
}

// Characters of UTF-8 text: every byte but a continuation byte starts one.
std::size_t characters(std::string_view text)
{
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
// The byte at which a character starts; an index at or past the end gives the text's size. In
// "aéb", which is four bytes, character 2 starts at byte 3 and character 3 gives 4.
std::size_t byteOf(std::string_view text, std::size_t character)
{
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size(); ++i)
        if ((text[i] & 0xC0) != 0x80 && n++ == character)
            return i;
    return i;
}

// An edit of an entry field by the user, if the layer lets it through.
void edit(ControlRecord& c, std::string text, std::size_t cursor)
{
    int at = static_cast<int>(cursor);
    // A refused edit leaves text, cursor and selection as they were. Otherwise what is stored is
    // what the call left in text and at, not what was passed in.
    if (!port::editing(c.shown.hwnd, &text, &at))
        return;
    c.shown.text = std::move(text);
    c.cursor = std::size_t(std::max(at, 0));
    c.shown.textSelected = false;
}

// What a focused control does with a key that is not the dialog's.
void controlKey(ControlRecord& c, USHORT vk, bool release)
{
    Control& s = c.shown;
    if (!s.enabled)
        return;
    if (s.kind == ControlKind::PushButton || s.kind == ControlKind::RadioButton) {
        // press() sends each key down and then up. Buttons act on the up and entry fields on the
        // down, so one press acts once.
        if (vk == VK_SPACE && release)
            click(s.hwnd);
        return;
    }
    if (s.kind != ControlKind::Entry || release)
        return;
    const std::size_t n = characters(s.text);
    switch (vk) {
    case VK_HOME:
        c.cursor = 0;
        s.textSelected = false;
        break;
    case VK_END:
        c.cursor = n;
        s.textSelected = false;
        break;
    case VK_LEFT:
        c.cursor = c.cursor > 0 ? c.cursor - 1 : 0;
        s.textSelected = false;
        break;
    case VK_RIGHT:
        c.cursor = std::min(c.cursor + 1, n);
        s.textSelected = false;
        break;
    case VK_BACKSPACE:
    case VK_DELETE: {
        // A selection covers the whole text, so either key empties the field.
        if (s.textSelected) {
            edit(c, std::string(), 0);
            break;
        }
        // Backspace at the start picks n, which the next test rejects just like Delete at the end.
        // In "aéb" with the cursor at 2, Backspace takes character 1, erases bytes 1 and 2 and
        // leaves the cursor at 1; Delete takes the "b" and leaves it at 2.
        const std::size_t at = vk == VK_BACKSPACE ? (c.cursor > 0 ? c.cursor - 1 : n) : c.cursor;
        if (at >= n)
            break;
        std::string text = s.text;
        text.erase(byteOf(text, at), byteOf(text, at + 1) - byteOf(text, at));
        edit(c, std::move(text), at);
        break;
    }
    default:
        break;
    }
}

}  // namespace

Dialog dialog(HWND dlg)
{
    const auto it = state().dialogs.find(dlg);
    if (it == state().dialogs.end())
        return Dialog{};
    Dialog d = it->second.shown;
    // Controls appear in the order of their creation.
    for (HWND hwnd : it->second.controls)
        if (const ControlRecord* c = controlRecord(hwnd))
            d.controls.push_back(c->shown);
    return d;
}

HWND focus() { return state().focus; }
HWND capture() { return state().capture; }

void press(USHORT vk, USHORT flags)
{
    const HWND target = state().focus;
    // Only dialogs and controls take keys here; with a client focused, the press is dropped.
    if (target == 0 || (controlRecord(target) == nullptr && !state().dialogs.contains(target)))
        return;
    for (const bool release : {false, true}) {
        // True means the dialog has used the key, and the control does not see it. Down and up
        // both go to the first target, even if the down moves the focus.
        if (port::dialogKey(target, vk, release ? USHORT(flags | KC_KEYUP) : flags, false))
            continue;
        // Looked up for each half, since the call before may have destroyed the control.
        if (ControlRecord* c = controlRecord(target))
            controlKey(*c, vk, release);
    }
}

// Feeds whole UTF-8 characters to edit() one at a time, past the dialog's key handling. The focus
// is read anew for each, so the rest is dropped once it is no longer on an enabled entry field.
void type(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i + 1;
        while (end < text.size() && (text[end] & 0xC0) == 0x80)
            ++end;
        ControlRecord* c = controlRecord(state().focus);
        if (c == nullptr || c->shown.kind != ControlKind::Entry || !c->shown.enabled)
            return;
        // The first character replaces a selected text, and the edit clears the selection. Typing
        // "xy" over a selected "abc" gives "x" with the cursor at 1, then "xy" with it at 2.
        std::string now = c->shown.textSelected ? std::string() : c->shown.text;
        const std::size_t cursor = c->shown.textSelected ? 0 : c->cursor;
        now.insert(byteOf(now, cursor), text.substr(i, end - i));
        edit(*c, std::move(now), cursor + 1);
        i = end;
    }
}

void click(HWND control)
{
    ControlRecord* c = controlRecord(control);
    if (c == nullptr || !c->shown.enabled || !c->shown.visible)
        return;
    switch (c->shown.kind) {
    case ControlKind::PushButton:
        // The focus is recorded and reported before the command goes out, so that its handler
        // finds the button focused.
        state().focus = control;
        port::focused(control);
        port::input(c->dialog, WM_COMMAND, MPFROMSHORT(c->shown.id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        break;
    case ControlKind::RadioButton:
        state().focus = control;
        // The button's mark is not changed here; that happens in setChecked().
        port::clicked(control);
        break;
    case ControlKind::Entry:
        state().focus = control;
        port::focused(control);
        break;
    default:
        break;
    }
}

void requestClose(HWND hwnd) { port::closeRequested(hwnd); }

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
        // The title's height comes off the area: with a work height of 600 and a title of 20, 580
        // remain.
        s.maximised = host::Rect{0, d.cyTitle, d.cxWork, d.cyWork - d.cyTitle};
        s.decorations = host::Decorations{d.border, d.cyTitle + d.border, d.border, d.border};
        s.cyMenu = d.cyMenu;
        s.depth = d.depth;
        return s;
    }

    bool createFrame(HWND frame, const host::FrameSpec& spec) override
    {
        state().frames[frame] = FrameRecord{spec, 0};
        return true;
    }

    bool createClient(HWND client, HWND frame) override
    {
        const auto it = state().frames.find(frame);
        if (it == state().frames.end())
            return false;
        const Display& d = state().display;
        LONG cx = d.cxClient, cy = d.cyClient;
        // A display without a client size lets the client fill its frame, less the menu if there
        // is one: a frame of 640 by 480 with a menu of 20 gives 640 by 460.
        if (cx == 0 && cy == 0) {
            const host::FrameSpec& spec = it->second.spec;
            cx = spec.place.cx;
            cy = spec.place.cy - (spec.menu.empty() ? 0 : d.cyMenu);
        }
        auto made = std::make_unique<Client>(client, !d.windowPixels);
        if (made->pixels() == nullptr)
            return false;
        state().clients[client] = std::move(made);
        it->second.client = client;
        // Reported last, so that whatever runs in this call finds the client through frame() and
        // pixels(). A menu taller than its frame gives height 0 rather than a negative one.
        port::sized(client, std::max<LONG>(cx, 0), std::max<LONG>(cy, 0));
        return true;
    }

    void finishFrame(HWND frame, bool show) override
    {
        if (const auto it = state().frames.find(frame); it != state().frames.end() && show)
            state().focus = it->second.client;
    }

    void setCapture(HWND hwnd) override { state().capture = hwnd; }

    // The handle may name a record of any kind, so every map is tried. A control is also taken off
    // its dialog's list, if the dialog is still there; destroying a dialog leaves the records of
    // its controls to their own calls.
    void destroy(HWND hwnd) override
    {
        State& s = state();
        s.frames.erase(hwnd);
        s.clients.erase(hwnd);
        if (const auto it = s.controls.find(hwnd); it != s.controls.end()) {
            if (const auto d = s.dialogs.find(it->second.dialog); d != s.dialogs.end())
                std::erase(d->second.controls, hwnd);
            s.controls.erase(it);
        }
        s.dialogs.erase(hwnd);
        if (s.focus == hwnd)
            s.focus = 0;
        if (s.capture == hwnd)
            s.capture = 0;
    }

    void endModal(HWND, HWND focus) override { state().focus = focus; }

    bool showMessageBox(HWND box, HWND, std::string_view text, std::string_view caption, USHORT style) override
    {
        // The answer is OK whatever buttons the style asks for, unless the watch returns something
        // other than 0. It is delivered before this function returns.
        USHORT answer = MBID_OK;
        if (const MessageBoxWatch& watch = state().boxWatch) {
            // A string_view need not end in a zero byte, and the watch takes C strings.
            const std::string t(text), c(caption);
            if (const USHORT a = watch(t.c_str(), c.c_str(), style); a != 0)
                answer = a;
        }
        port::answered(box, answer);
        return true;
    }

    host::DialogUnits dialogUnits() override
    {
        return host::DialogUnits{state().display.cxChar, state().display.ascent + state().display.descent};
    }

    bool createDialog(HWND dlg, HWND owner, LONG x, LONG y, LONG cx, LONG cy) override
    {
        state().dialogs[dlg] = DialogRecord{Dialog{dlg, owner, x, y, cx, cy, false, true, {}}, {}};
        return true;
    }

    bool createControl(HWND dlg, HWND control, const host::ControlSpec& spec) override
    {
        const auto d = state().dialogs.find(dlg);
        if (d == state().dialogs.end())
            return false;
        Control c;
        c.hwnd = control;
        c.id = spec.id;
        // The number is carried over as it is, so both ControlKind enumerations must keep the same
        // values.
        c.kind = static_cast<ControlKind>(spec.kind);
        c.style = spec.style;
        c.text = spec.text;
        c.x = spec.rect.x;
        c.y = spec.rect.y;
        c.cx = spec.rect.cx;
        c.cy = spec.rect.cy;
        c.enabled = (spec.style & WS_DISABLED) == 0;
        c.visible = (spec.style & WS_VISIBLE) != 0;
        // The style bits of a control class mean something else in another class, so this one is
        // read for push buttons only.
        c.isDefault = spec.kind == host::ControlKind::PushButton && (spec.style & BS_DEFAULT) != 0;
        state().controls[control] = ControlRecord{dlg, c, characters(c.text)};
        d->second.controls.push_back(control);
        return true;
    }

    void showDialog(HWND dlg, HWND focus) override
    {
        if (const auto d = state().dialogs.find(dlg); d != state().dialogs.end()) {
            d->second.shown.shown = true;
            // With no control to focus, the dialog itself takes the focus, and press() still
            // reaches it.
            state().focus = focus != 0 ? focus : dlg;
        }
    }

    void hideDialog(HWND dlg) override
    {
        if (const auto d = state().dialogs.find(dlg); d != state().dialogs.end())
            d->second.shown.shown = false;
    }

    // The program's own change: it does not pass through port::editing() as the user's edits do.
    void setControlText(HWND control, std::string_view text) override
    {
        if (ControlRecord* c = controlRecord(control)) {
            c->shown.text = text;
            c->cursor = characters(text);
            c->shown.textSelected = false;
        }
    }

    std::string controlText(HWND control) override
    {
        const ControlRecord* c = controlRecord(control);
        return c != nullptr ? c->shown.text : std::string();
    }

    // Other buttons of the group keep their marks; the caller clears them one by one.
    void setChecked(HWND control, bool checked) override
    {
        if (ControlRecord* c = controlRecord(control); c != nullptr && c->shown.kind == ControlKind::RadioButton)
            c->shown.checked = checked;
    }

    bool isChecked(HWND control) override
    {
        const ControlRecord* c = controlRecord(control);
        return c != nullptr && c->shown.checked;
    }

    void setEnabled(HWND hwnd, bool enabled) override
    {
        if (ControlRecord* c = controlRecord(hwnd))
            c->shown.enabled = enabled;
        else if (const auto d = state().dialogs.find(hwnd); d != state().dialogs.end())
            d->second.shown.enabled = enabled;
    }

    void setFocus(HWND control, bool selectText, bool) override
    {
        ControlRecord* c = controlRecord(control);
        if (c == nullptr)
            return;
        state().focus = control;
        if (c->shown.kind == ControlKind::Entry) {
            // An empty text is never marked as selected, as there is nothing to replace.
            c->shown.textSelected = selectText && !c->shown.text.empty();
            c->cursor = characters(c->shown.text);
        }
    }

    // Every push button of the dialog is set, so at most one is left as the default, and none if
    // the handle is not among them.
    void setDefaultButton(HWND dlg, HWND button) override
    {
        if (const auto d = state().dialogs.find(dlg); d != state().dialogs.end())
            for (HWND hwnd : d->second.controls)
                if (ControlRecord* c = controlRecord(hwnd); c != nullptr && c->shown.kind == ControlKind::PushButton)
                    c->shown.isDefault = hwnd == button;
    }

    bool measureText(const char* chars, LONG count, host::TextExtent* extent) override
    {
        // A null pointer is accepted for no characters, which measure 0 wide.
        if (count < 0 || (count > 0 && chars == nullptr) || extent == nullptr)
            return false;
        const Display& d = state().display;
        *extent = host::TextExtent{count * d.cxChar, d.ascent, d.descent};
        return true;
    }

    // Draws nothing and writes no pixels. The result tells whether there was text to draw and
    // whether the clip lies within the bitmap.
    bool drawText(std::uint32_t* bits, LONG cx, LONG cy, LONG, LONG, const char* chars, LONG count, std::uint32_t,
                  const RECTL& clip) override
    {
        return bits != nullptr && cx > 0 && cy > 0 && count > 0 && chars != nullptr && clip.xLeft >= 0 &&
               clip.yBottom >= 0 && clip.xRight <= cx && clip.yTop <= cy;
    }
};

// Holds no data, as all records are in state(). It stands before the line that installs it because
// objects in one source file are initialised in order.
HeadlessHost headlessHost;
// The executable that links this host runs on it.
[[maybe_unused]] const bool installed = (port::install(&headlessHost), true);

}  // namespace

}  // namespace pm::headless
