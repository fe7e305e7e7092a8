// The standard frame: a top-level window with the host's title bar, system
// menu, sizing border and buttons, the menu bar and icon the layer gives,
// and the client, whose host events become the platform's messages.
#include "host/frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "host/app.h"
#include "host/host.h"
#include "host/keys.h"
#include "host/strings.h"
#include "host/x11.h"

namespace pm::host {
namespace {

// The client that has the capture (port setCapture), or 0.
HWND captured = 0;

class FrameWidget final : public QMainWindow {
public:
    explicit FrameWidget(HWND hwnd) : hwnd_(hwnd) {}

protected:
    // The close button and the system menu's Close ask the program; only
    // the program destroys the window.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        port::closeRequested(hwnd_);
    }

    // The layout leaves the client as it was when the frame has no room
    // left below the menu bar; the client is then empty, and is made so,
    // so that this size too reaches it.
    void resizeEvent(QResizeEvent* event) override
    {
        QMainWindow::resizeEvent(event);
        QWidget* client = centralWidget();
        if (client == nullptr)
            return;
        QRect area = rect();
        if (const QWidget* bar = menuWidget(); bar != nullptr && !bar->isHidden())
            area.setTop(std::max(area.top(), bar->geometry().bottom() + 1));
        if (!area.isEmpty())
            return;
        const QRect empty(area.topLeft(), area.size().expandedTo(QSize(0, 0)));
        if (client->geometry() != empty)
            client->setGeometry(empty);
    }

private:
    HWND hwnd_;
};

SHORT clampShort(LONG v) { return static_cast<SHORT>(std::clamp<LONG>(v, -32768, 32767)); }

MPARAM packPoint(const POINTL& p)
{
    return MPFROM2SHORT(static_cast<USHORT>(clampShort(p.x)), static_cast<USHORT>(clampShort(p.y)));
}

// Mouse button numbers as the platform counts them: 1 left, 2 right, 3 middle.
int buttonOffset(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton:
        return 0;
    case Qt::RightButton:
        return 3;
    case Qt::MiddleButton:
        return 6;
    default:
        return -1;
    }
}

void addItems(QWidget* menu, const std::vector<MenuItem>& items, HWND frame)
{
    for (const MenuItem& item : items) {
        if (item.style & MIS_SEPARATOR) {
            if (auto* m = qobject_cast<QMenu*>(menu))
                m->addSeparator();
            continue;
        }
        const QString text = mnemonicText(item.text);
        if (item.style & MIS_SUBMENU) {
            auto* sub = new QMenu(text, menu);
            addItems(sub, item.submenu, frame);
            if (auto* bar = qobject_cast<QMenuBar*>(menu))
                bar->addMenu(sub);
            else
                static_cast<QMenu*>(menu)->addMenu(sub);
            sub->menuAction()->setEnabled(!(item.attributes & MIA_DISABLED));
            continue;
        }
        auto* action = new QAction(text, menu);
        action->setEnabled(!(item.attributes & MIA_DISABLED));
        if (item.attributes & MIA_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        const USHORT id = item.id;
        QObject::connect(action, &QAction::triggered, [frame, id] { port::menuCommand(frame, id); });
        menu->addAction(action);
    }
}

// Device pixels of the primary screen to its logical ones, covering the
// same pixels where it can: on a scaled screen a window's edges lie on
// whole logical pixels, and the rectangle keeps all of its pixels.
QRect logical(const Rect& r)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    const int left = static_cast<int>(std::floor(r.x / ratio));
    const int top = static_cast<int>(std::floor(r.y / ratio));
    const int right = static_cast<int>(std::ceil((r.x + r.cx) / ratio));
    const int bottom = static_cast<int>(std::ceil((r.y + r.cy) / ratio));
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace

QPixmap pixmapOf(const Picture& picture)
{
    if (picture.argb.empty())
        return QPixmap();
    const QImage image(reinterpret_cast<const uchar*>(picture.argb.data()), picture.width, picture.height,
                       picture.width * static_cast<int>(sizeof(std::uint32_t)), QImage::Format_ARGB32);
    return QPixmap::fromImage(image.copy());
}

ClientHost::~ClientHost()
{
    if (captured != 0 && client && client->hwnd() == captured)
        captured = 0;
    delete client.data();
}

QWidget* ClientHost::widget() const { return client.data(); }

FrameHost::~FrameHost() { delete frame.data(); }

ClientWidget* clientWidget(HWND hwnd)
{
    ClientHost* host = hostOf<ClientHost>(hwnd);
    return host != nullptr ? host->client.data() : nullptr;
}

ClientWidget::ClientWidget(HWND hwnd) : hwnd_(hwnd)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void ClientWidget::syncSize()
{
    if (surface_ == nullptr)
        return;
    const qreal ratio = devicePixelRatioF();
    const LONG cx = std::lround(width() * ratio);
    const LONG cy = std::lround(height() * ratio);
    if (cx == surface_->cx() && cy == surface_->cy() && ratio == surface_->ratio())
        return;
    if (pm::layer::tracing()) {
        const QPoint inFrame = mapTo(window(), QPoint(0, 0)) * ratio;
        if (onWayland()) {
            // The compositor tells no client where its windows are.
            pm::layer::trace("client %ld %ld in %d %d", static_cast<long>(cx), static_cast<long>(cy), inFrame.x(),
                             inFrame.y());
        } else {
            const QPoint onScreen = mapToGlobal(QPoint(0, 0)) * ratio;
            pm::layer::trace("client %ld %ld at %d %d in %d %d", static_cast<long>(cx), static_cast<long>(cy),
                             onScreen.x(), onScreen.y(), inFrame.x(), inFrame.y());
        }
    }
    surface_->resize(cx, cy, ratio);
}

POINTL ClientWidget::pelsOf(const QMouseEvent* event, const QWidget* receiver) const
{
    const qreal ratio = devicePixelRatioF();
    POINTL p;
    if (const auto device = x11::devicePosition(event, receiver, this)) {
        p = POINTL{device->x(), device->y()};
    } else {
        const QPointF local = mapFromGlobal(event->globalPosition());
        p = POINTL{static_cast<LONG>(std::floor(local.x() * ratio)), static_cast<LONG>(std::floor(local.y() * ratio))};
    }
    const LONG cy = surface_ != nullptr ? surface_->cy() : std::lround(height() * ratio);
    return POINTL{p.x, cy - 1 - p.y};
}

void ClientWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (surface_ == nullptr) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    surface_->paint(painter, event->rect());
    if (devicePixelRatioF() != surface_->ratio()) {
        // Moved to a screen of another scale: one pel is still one device pixel.
        QTimer::singleShot(0, this, [this] { syncSize(); });
    }
}

void ClientWidget::resizeEvent(QResizeEvent*) { syncSize(); }

void ClientWidget::postMouse(QMouseEvent* event, int offset)
{
    static constexpr USHORT kMessages[] = {
        WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK, WM_BUTTON2DOWN, WM_BUTTON2UP,
        WM_BUTTON2DBLCLK, WM_BUTTON3DOWN, WM_BUTTON3UP, WM_BUTTON3DBLCLK,
    };
    // While a window has the capture, every mouse message is its own, in
    // its coordinates, wherever the pointer is.
    HWND target = hwnd_;
    const ClientWidget* frameOfReference = this;
    if (captured != 0) {
        target = captured;
        if (const ClientWidget* c = clientWidget(captured))
            frameOfReference = c;
    }
    const POINTL p = frameOfReference->pelsOf(event, this);
    const MPARAM mp1 = packPoint(p);
    const MPARAM mp2 = MPFROM2SHORT(0, modifierFlags(event->modifiers()));
    if (offset < 0) {
        port::input(target, WM_MOUSEMOVE, mp1, mp2);
        return;
    }
    const int button = buttonOffset(event->button());
    if (button < 0)
        return;
    // The host reports the second press of a double-click as a double-click
    // alone, so the order is the platform's: down, up, double-click, up.
    port::input(target, kMessages[button + offset], mp1, mp2);
}

void ClientWidget::mousePressEvent(QMouseEvent* event) { postMouse(event, 0); }
void ClientWidget::mouseReleaseEvent(QMouseEvent* event) { postMouse(event, 1); }
void ClientWidget::mouseDoubleClickEvent(QMouseEvent* event) { postMouse(event, 2); }
void ClientWidget::mouseMoveEvent(QMouseEvent* event) { postMouse(event, -1); }

void ClientWidget::postKey(QKeyEvent* event, bool release)
{
    // A held key repeats its press; the host's repeated releases are not
    // the user's.
    if (release && event->isAutoRepeat())
        return;
    USHORT flags = modifierFlags(event->modifiers());
    USHORT character = 0;
    const QString text = event->text();
    if (!text.isEmpty()) {
        character = text.at(0).unicode();
        flags |= KC_CHAR;
    }
    const USHORT vk = virtualKey(event->key());
    if (vk != 0)
        flags |= KC_VIRTUALKEY;
    const ULONG scan = scanCode(event->nativeScanCode(), QGuiApplication::platformName());
    if (scan != 0)
        flags |= KC_SCANCODE;
    if (release)
        flags |= KC_KEYUP;
    else if (event->isAutoRepeat())
        flags |= KC_PREVDOWN;
    const ULONG repeat = 1;
    const MPARAM mp1 = MPFROMLONG(flags | (repeat << 16) | (scan << 24));
    port::input(hwnd_, WM_CHAR, mp1, MPFROM2SHORT(character, vk));
}

// The client shows no focus: Qt would repaint all of it whenever it took or
// lost the keyboard, as a box, dialog or menu opens over it and closes.
void ClientWidget::focusInEvent(QFocusEvent*) {}
void ClientWidget::focusOutEvent(QFocusEvent*) {}

void ClientWidget::keyPressEvent(QKeyEvent* event) { postKey(event, false); }
void ClientWidget::keyReleaseEvent(QKeyEvent* event) { postKey(event, true); }

// Tab and Backtab are keys like the others, not focus moves.
bool ClientWidget::focusNextPrevChild(bool) { return false; }

// Where the pointer cannot be grabbed, the capture lasts while the
// program's windows have the keyboard focus: once the user is in another
// program, its clicks and moves are that program's.
void watchActivation()
{
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && captured != 0 && onWayland())
            port::captureLost(captured);
    });
}

void QtHost::setCapture(HWND hwnd)
{
    if (!servesThread())
        return;
    // The host grabs the pointer too, so that moves and the closing press
    // outside the window arrive. A Wayland desktop lets only popups grab it.
    if (ClientWidget* w = clientWidget(captured); w != nullptr && !onWayland())
        w->releaseMouse();
    captured = hwnd;
    if (ClientWidget* w = clientWidget(hwnd); w != nullptr && w->isVisible()) {
        if (onWayland())
            watchActivation();
        else
            w->grabMouse();
    }
}

bool QtHost::createFrame(HWND hwnd, const FrameSpec& spec)
{
    auto host = std::make_unique<FrameHost>();
    auto* frame = new FrameWidget(hwnd);
    tag(frame, hwnd);
    host->frame = frame;
    host->sizeBorder = (spec.flags & FCF_SIZEBORDER) != 0;
    Qt::WindowFlags wf = Qt::Window | Qt::CustomizeWindowHint;
    if (spec.flags & FCF_TITLEBAR)
        wf |= Qt::WindowTitleHint;
    if (spec.flags & FCF_SYSMENU)
        wf |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (spec.flags & FCF_MINBUTTON)
        wf |= Qt::WindowMinimizeButtonHint;
    if (spec.flags & FCF_MAXBUTTON)
        wf |= Qt::WindowMaximizeButtonHint;
    frame->setWindowFlags(wf);
    const QString title = fromPort(spec.title);
    frame->setWindowTitle(title);
    if (spec.flags & FCF_TASKLIST)
        nameApplication(title);
    if (const QPixmap icon = pixmapOf(spec.icon); !icon.isNull())
        frame->setWindowIcon(QIcon(icon));
    if (!spec.menu.empty())
        addItems(frame->menuBar(), spec.menu, hwnd);
    // The window itself at the place, its decorations around it; on Wayland
    // the compositor places it.
    const QRect place = logical(spec.place);
    if (onWayland())
        frame->resize(place.size());
    else
        frame->setGeometry(place);
    remember(hwnd, std::move(host));
    return true;
}

bool QtHost::createClient(HWND hwnd, HWND frameHwnd)
{
    FrameHost* frame = hostOf<FrameHost>(frameHwnd);
    if (frame == nullptr || !frame->frame)
        return false;
    auto host = std::make_unique<ClientHost>();
    auto* client = new ClientWidget(hwnd);
    tag(client, hwnd);
    host->client = client;
    host->surface = std::make_unique<WindowSurface>(client, hwnd);
    if (!host->surface->hasPixels())
        return false;
    client->setSurface(host->surface.get());
    x11::watchPointer();
    frame->frame->setCentralWidget(client);
    frame->frame->layout()->activate();
    remember(hwnd, std::move(host));
    client->syncSize();
    return true;
}

void QtHost::finishFrame(HWND hwnd, bool show)
{
    FrameHost* host = hostOf<FrameHost>(hwnd);
    if (host == nullptr || !host->frame)
        return;
    QMainWindow* frame = host->frame;
    if (!host->sizeBorder)
        frame->setFixedSize(frame->size());
    if (!show)
        return;
    frame->show();
    frame->raise();
    frame->activateWindow();
    if (QWidget* client = frame->centralWidget())
        client->setFocus();
    pm::layer::trace("frame 0x%llx", static_cast<unsigned long long>(frame->winId()));
}

}  // namespace pm::host
