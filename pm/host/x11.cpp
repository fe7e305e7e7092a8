#include "host/x11.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace pm::host::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// A window manager answers at once, busy or not; one that does not is not
// waited for longer than this, and the decorations are estimated instead.
constexpr auto kAnswerTimeout = std::chrono::seconds(2);

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

// A connection of our own, so that the window manager's answer comes to us
// and not to Qt's event handling.
struct Connection {
    Connection() : c(xcb_connect(nullptr, &screenNumber)) {}
    ~Connection() { xcb_disconnect(c); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return xcb_connection_has_error(c) == 0; }

    xcb_window_t root() const
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem > 0; ++i)
            xcb_screen_next(&it);
        return it.rem > 0 ? it.data->root : 0;
    }

    xcb_atom_t atom(const char* name) const
    {
        const auto r = reply(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The 32-bit values of property `property` of `window`, at most `count`.
    std::vector<uint32_t> values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t count) const
    {
        const auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, count), nullptr));
        if (!r || r->format != 32 || r->type != type)
            return {};
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
        return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
    }

    xcb_connection_t* c;
    int screenNumber = 0;
};

// The running window manager's check window, or 0: the root names it, and
// it names itself (a window manager that has gone leaves a stale name).
xcb_window_t managerWindow(const Connection& x, xcb_window_t root)
{
    const xcb_atom_t check = x.atom("_NET_SUPPORTING_WM_CHECK");
    const auto named = [&](xcb_window_t w) -> xcb_window_t {
        const auto v = x.values(w, check, XCB_ATOM_WINDOW, 1);
        return v.size() == 1 ? v[0] : 0;
    };
    const xcb_window_t w = named(root);
    return w != 0 && named(w) == w ? w : 0;
}

bool supported(const Connection& x, xcb_window_t root, xcb_atom_t what)
{
    for (uint32_t a : x.values(root, x.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096))
        if (a == what)
            return true;
    return false;
}

// Waits for a new value of `property` on `window`; false at the deadline or
// when the connection breaks.
bool waitForProperty(const Connection& x, xcb_window_t window, xcb_atom_t property, Clock::time_point deadline)
{
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(x.c)) {
            const auto event = reply(e);
            if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (p->window == window && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE)
                return true;
        }
        if (!x.ok())
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{xcb_get_file_descriptor(x.c), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

// A pointer event as the X server reported it, in device pixels.
struct PointerReport {
    uint32_t time = 0;
    xcb_window_t window = 0;
    double x = 0, y = 0;  // within `window`
};

// XInput 2 device events as xcb lays them out: the full sequence number
// comes after the first 32 bytes, and positions are 16.16 fixed point.
constexpr uint16_t kXiButtonPress = 4, kXiButtonRelease = 5, kXiMotion = 6;
struct XiDeviceEvent {
    uint8_t responseType;
    uint8_t extension;
    uint16_t sequence;
    uint32_t length;
    uint16_t eventType;
    uint16_t deviceId;
    uint32_t time;
    uint32_t detail;
    uint32_t root;
    uint32_t event;
    uint32_t child;
    uint32_t fullSequence;
    int32_t rootX, rootY;
    int32_t eventX, eventY;
};

// Keeps the last few pointer reports of the X server, which the mouse events
// that Qt makes of them follow closely.
class PointerWatch final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        switch (e->response_type & 0x7F) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY: {
            // The three share their layout.
            const auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(e);
            remember(PointerReport{m->time, m->event, double(m->event_x), double(m->event_y)});
            break;
        }
        case XCB_GE_GENERIC: {
            const auto* g = reinterpret_cast<const XiDeviceEvent*>(e);
            if (xiOpcode != 0 && g->extension == xiOpcode &&
                (g->eventType == kXiButtonPress || g->eventType == kXiButtonRelease || g->eventType == kXiMotion))
                remember(PointerReport{g->time, g->event, g->eventX / 65536.0, g->eventY / 65536.0});
            break;
        }
        default:
            break;
        }
        return false;
    }

    std::optional<PointerReport> find(uint32_t time, xcb_window_t window, const QPointF& logical, qreal ratio) const
    {
        for (std::size_t i = 0; i < reports_.size(); ++i) {
            const PointerReport& r = reports_[(next_ + reports_.size() - 1 - i) % reports_.size()];
            // Qt rounds the device position to whole logical pixels; two
            // reports in the same millisecond differ in it.
            if (r.window == window && r.time == time && std::abs(r.x / ratio - logical.x()) <= 0.75 &&
                std::abs(r.y / ratio - logical.y()) <= 0.75)
                return r;
        }
        return std::nullopt;
    }

    uint8_t xiOpcode = 0;

private:
    void remember(const PointerReport& r)
    {
        reports_[next_] = r;
        next_ = (next_ + 1) % reports_.size();
    }

    std::array<PointerReport, 16> reports_{};
    std::size_t next_ = 0;
};

PointerWatch* pointerWatch = nullptr;
const QCoreApplication* pointerWatchedFor = nullptr;

}  // namespace

bool active() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

std::optional<FrameDecorations> askDecorations(QWidget* frame)
{
    if (!active() || frame == nullptr)
        return std::nullopt;
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (native == nullptr || native->connection() == nullptr)
        return std::nullopt;
    const auto window = static_cast<xcb_window_t>(frame->winId());
    // The window exists on the server before another connection names it.
    free(xcb_get_input_focus_reply(native->connection(), xcb_get_input_focus(native->connection()), nullptr));

    const Connection x;
    if (!x.ok())
        return std::nullopt;
    const xcb_window_t root = x.root();
    if (root == 0)
        return std::nullopt;
    if (managerWindow(x, root) == 0)
        return FrameDecorations{};  // nothing decorates a window
    const xcb_atom_t request = x.atom("_NET_REQUEST_FRAME_EXTENTS");
    if (!supported(x, root, request))
        return std::nullopt;
    const xcb_atom_t extents = x.atom("_NET_FRAME_EXTENTS");
    const xcb_atom_t state = x.atom("_NET_WM_STATE");
    const xcb_atom_t maximised[] = {x.atom("_NET_WM_STATE_MAXIMIZED_VERT"), x.atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (const auto error = reply(xcb_request_check(
            x.c, xcb_change_window_attributes_checked(x.c, window, XCB_CW_EVENT_MASK, &events))))
        return std::nullopt;

    const auto deadline = Clock::now() + kAnswerTimeout;
    // The window manager estimates from the window's properties as they are
    // when it is asked: the state decides whether the frame is maximised.
    const auto ask = [&](bool asMaximised) -> std::optional<Decorations> {
        if (asMaximised)
            xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, 2, maximised);
        else
            xcb_delete_property(x.c, window, state);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = request;
        xcb_send_event(x.c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(x.c);
        if (!waitForProperty(x, window, extents, deadline))
            return std::nullopt;
        const auto v = x.values(window, extents, XCB_ATOM_CARDINAL, 4);
        if (v.size() != 4)
            return std::nullopt;
        // Left, right, top, bottom.
        return Decorations{LONG(v[0]), LONG(v[2]), LONG(v[1]), LONG(v[3])};
    };
    const auto normal = ask(false);
    const auto max = normal ? ask(true) : std::nullopt;
    // The window is shown later with the state Qt gives it.
    xcb_delete_property(x.c, window, state);
    xcb_delete_property(x.c, window, extents);
    xcb_flush(x.c);
    if (!normal || !max)
        return std::nullopt;
    return FrameDecorations{*normal, *max};
}

void markModal(QWidget* window)
{
    if (!active() || window == nullptr)
        return;
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (native == nullptr || native->connection() == nullptr)
        return;
    xcb_connection_t* c = native->connection();
    const auto w = static_cast<xcb_window_t>(window->winId());
    static constexpr char kState[] = "_NET_WM_STATE", kModal[] = "_NET_WM_STATE_MODAL";
    // Asked together: one round trip.
    const auto treeAsked = xcb_query_tree(c, w);
    const auto stateAsked = xcb_intern_atom(c, 0, sizeof kState - 1, kState);
    const auto modalAsked = xcb_intern_atom(c, 0, sizeof kModal - 1, kModal);
    const auto tree = reply(xcb_query_tree_reply(c, treeAsked, nullptr));
    const auto stateAtom = reply(xcb_intern_atom_reply(c, stateAsked, nullptr));
    const auto modalAtom = reply(xcb_intern_atom_reply(c, modalAsked, nullptr));
    if (!tree || !stateAtom || !modalAtom)
        return;
    const xcb_atom_t state = stateAtom->atom, modal = modalAtom->atom;
    // Said both ways, since Qt may have sent the window's mapping already: in
    // its property, which a window manager reads as it takes the window on,
    // and as a request to one that has taken it on.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, w, state, XCB_ATOM_ATOM, 32, 1, &modal);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = state;
    message.data.data32[0] = 1;  // add
    message.data.data32[1] = modal;
    message.data.data32[3] = 1;  // from an application
    xcb_send_event(c, 0, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
}

void watchPointer()
{
    if (!active() || pointerWatchedFor == QCoreApplication::instance())
        return;
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (native == nullptr || native->connection() == nullptr)
        return;
    pointerWatchedFor = QCoreApplication::instance();
    // One for the process: the application forgets it when it goes.
    if (pointerWatch == nullptr)
        pointerWatch = new PointerWatch;
    xcb_connection_t* c = native->connection();
    static const char kXi[] = "XInputExtension";
    const auto xi = reply(xcb_query_extension_reply(c, xcb_query_extension(c, sizeof kXi - 1, kXi), nullptr));
    pointerWatch->xiOpcode = xi && xi->present ? xi->major_opcode : 0;
    qApp->installNativeEventFilter(pointerWatch);
}

std::optional<QPoint> devicePosition(const QMouseEvent* event, const QWidget* receiver, const QWidget* widget)
{
    if (pointerWatch == nullptr || pointerWatchedFor != QCoreApplication::instance() || receiver == nullptr ||
        widget == nullptr)
        return std::nullopt;
    // The X server reports the pointer in the top-level window that the
    // event came to: the one under the pointer, or the one that grabbed it.
    const QWidget* top = receiver->window();
    if (widget->window() != top || top->internalWinId() == 0)
        return std::nullopt;
    const auto r = pointerWatch->find(static_cast<uint32_t>(event->timestamp()),
                                      static_cast<xcb_window_t>(top->internalWinId()), event->scenePosition(),
                                      top->devicePixelRatioF());
    if (!r)
        return std::nullopt;
    const qreal ratio = top->devicePixelRatioF();
    const QPoint offset = widget->mapTo(top, QPoint(0, 0));
    return QPoint(static_cast<int>(std::floor(r->x)) - static_cast<int>(std::lround(offset.x() * ratio)),
                  static_cast<int>(std::floor(r->y)) - static_cast<int>(std::lround(offset.y() * ratio)));
}

}  // namespace pm::host::x11
