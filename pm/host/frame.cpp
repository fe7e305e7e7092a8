// The standard frame: a top-level window with the host's title bar, system
// menu, sizing border and buttons, the menu bar and icon from the resources,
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
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "gpi/surface.h"
#include "host/cp437.h"
#include "host/host.h"
#include "host/keys.h"
#include "pm/gpi.h"
#include "pm/layer.h"
#include "res/icon.h"
#include "res/menu.h"

namespace pm::host {
namespace {

using win::Window;

// The frame's own procedure: what the user does to the frame is the
// client's business.
MRESULT FrameWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    const auto w = win::find(hwnd);
    const HWND client = w ? w->client : 0;
    switch (msg) {
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
        if (win::find(client))
            return WinSendMsg(client, msg, mp1, mp2);
        break;
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class FrameWidget final : public QMainWindow {
public:
    explicit FrameWidget(HWND hwnd) : hwnd_(hwnd) {}

protected:
    // The close button and the system menu's Close ask the program; only
    // the program destroys the window.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        pm::layer::trace("close-request");
        win::postInput(hwnd_, WM_CLOSE, nullptr, nullptr);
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

void addItems(QWidget* menu, const std::vector<res::MenuItem>& items, HWND client)
{
    for (const res::MenuItem& item : items) {
        if (item.style & MIS_SEPARATOR) {
            if (auto* m = qobject_cast<QMenu*>(menu))
                m->addSeparator();
            continue;
        }
        const QString text = mnemonicText(item.text);
        if (item.style & MIS_SUBMENU) {
            auto* sub = new QMenu(text, menu);
            addItems(sub, item.submenu, client);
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
        QObject::connect(action, &QAction::triggered, [client, id] {
            win::postInput(client, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        });
        menu->addAction(action);
    }
}

QIcon toIcon(const res::Icon& icon)
{
    QImage image(reinterpret_cast<const uchar*>(icon.argb.data()), icon.width, icon.height,
                 icon.width * static_cast<int>(sizeof(std::uint32_t)), QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(image.copy()));
}

// The shell's choice of the first position and size: two thirds of the
// available screen, centred.
void placeFrame(QWidget* frame)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect avail = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize size = QSize(avail.width() * 2 / 3, avail.height() * 2 / 3).expandedTo(QSize(320, 240)).boundedTo(avail.size());
    frame->resize(size);
    frame->move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
}

}  // namespace

ClientHost::~ClientHost()
{
    // The window's device context goes with the window.
    if (dc != 0)
        DevCloseDC(dc);
    delete widget.data();
}

FrameHost::~FrameHost() { delete widget.data(); }

ClientHost* clientHost(HWND hwnd) { return win::hostOf<ClientHost>(hwnd); }

ClientWidget* clientWidget(HWND hwnd)
{
    ClientHost* host = clientHost(hwnd);
    return host != nullptr ? host->widget.data() : nullptr;
}

ClientWidget::ClientWidget(HWND hwnd, bool sizeRedraw) : hwnd_(hwnd), sizeRedraw_(sizeRedraw)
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
    const LONG oldCx = surface_->cx();
    const LONG oldCy = surface_->cy();
    if (cx == oldCx && cy == oldCy && ratio == surface_->ratio())
        return;
    surface_->resize(cx, cy, ratio);
    if (pm::layer::tracing()) {
        const QPoint onScreen = mapToGlobal(QPoint(0, 0)) * ratio;
        const QPoint inFrame = mapTo(window(), QPoint(0, 0)) * ratio;
        pm::layer::trace("client %ld %ld at %d %d in %d %d", static_cast<long>(cx), static_cast<long>(cy),
                         onScreen.x(), onScreen.y(), inFrame.x(), inFrame.y());
    }
    const auto w = win::find(hwnd_);
    if (!w)
        return;
    win::setSize(*w, cx, cy, sizeRedraw_ && w->created);
    if (!w->created || (cx == oldCx && cy == oldCy))
        return;
    if (!sizeRedraw_) {
        // Only what was not there before needs painting.
        RECTL right{oldCx, 0, cx, cy};
        RECTL top{0, oldCy, cx, cy};
        WinInvalidateRect(hwnd_, &right, FALSE);
        WinInvalidateRect(hwnd_, &top, FALSE);
    }
    win::postInput(hwnd_, WM_SIZE,
                   MPFROM2SHORT(static_cast<USHORT>(clampShort(oldCx)), static_cast<USHORT>(clampShort(oldCy))),
                   MPFROM2SHORT(static_cast<USHORT>(clampShort(cx)), static_cast<USHORT>(clampShort(cy))));
}

POINTL ClientWidget::toPels(const QPointF& local) const
{
    const qreal ratio = devicePixelRatioF();
    const LONG x = static_cast<LONG>(std::floor(local.x() * ratio));
    const LONG y = static_cast<LONG>(std::floor(local.y() * ratio));
    const LONG cy = surface_ != nullptr ? surface_->cy() : std::lround(height() * ratio);
    return POINTL{x, cy - 1 - y};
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
    if (const HWND captured = win::capture(); captured != 0) {
        target = captured;
        if (const ClientWidget* c = clientWidget(captured))
            frameOfReference = c;
    }
    const POINTL p = frameOfReference->toPels(frameOfReference->mapFromGlobal(event->globalPosition()));
    const MPARAM mp1 = packPoint(p);
    const MPARAM mp2 = MPFROM2SHORT(0, modifierFlags(event->modifiers()));
    if (offset < 0) {
        win::postInput(target, WM_MOUSEMOVE, mp1, mp2);
        return;
    }
    const int button = buttonOffset(event->button());
    if (button < 0)
        return;
    // The host reports the second press of a double-click as a double-click
    // alone, so the order is the platform's: down, up, double-click, up.
    win::postInput(target, kMessages[button + offset], mp1, mp2);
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
    ULONG scan = event->nativeScanCode();
    // X11 key codes are the hardware scan codes plus 8.
    if (scan >= 8 && QGuiApplication::platformName() == QLatin1String("xcb"))
        scan -= 8;
    scan &= 0xFF;
    if (scan != 0)
        flags |= KC_SCANCODE;
    if (release)
        flags |= KC_KEYUP;
    else if (event->isAutoRepeat())
        flags |= KC_PREVDOWN;
    const ULONG repeat = 1;
    const MPARAM mp1 = MPFROMLONG(flags | (repeat << 16) | (scan << 24));
    win::postInput(hwnd_, WM_CHAR, mp1, MPFROM2SHORT(character, vk));
}

void ClientWidget::keyPressEvent(QKeyEvent* event) { postKey(event, false); }
void ClientWidget::keyReleaseEvent(QKeyEvent* event) { postKey(event, true); }

// Tab and Backtab are keys like the others, not focus moves.
bool ClientWidget::focusNextPrevChild(bool) { return false; }

namespace {

void captureChanged(HWND previous, HWND now)
{
    if (!servesThread())
        return;
    // The host grabs the pointer too, so that moves and the closing press
    // outside the window arrive.
    if (ClientWidget* w = clientWidget(previous))
        w->releaseMouse();
    if (ClientWidget* w = clientWidget(now); w != nullptr && w->isVisible())
        w->grabMouse();
}

}  // namespace

}  // namespace pm::host

using namespace pm;
using namespace pm::host;

HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, PULONG createFlags, PCSZ clientClass, PCSZ title,
                        ULONG clientStyle, HMODULE module, USHORT resourceId, PHWND clientWindow)
{
    if (clientWindow != nullptr)
        *clientWindow = 0;
    if (parent != HWND_DESKTOP || !win::currentQueue())
        return 0;
    if (!ensureApplication() || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        qWarning("Zorvinte: no display to open a window on");
        return 0;
    }
    const ULONG flags = createFlags != nullptr ? *createFlags : 0;

    // The frame's resources must be there, or there is no frame.
    std::optional<res::MenuTemplate> menu;
    std::string error;
    if (flags & FCF_MENU) {
        menu = res::loadMenu(module, resourceId, &error);
        if (!menu) {
            qWarning("Zorvinte: %s", error.c_str());
            return 0;
        }
    }
    QIcon icon;
    if (flags & FCF_ICON) {
        const auto loaded = res::loadIcon(module, resourceId, &error);
        if (!loaded) {
            qWarning("Zorvinte: %s", error.c_str());
            return 0;
        }
        icon = toIcon(*loaded);
    }

    QMainWindow* frameWidget = nullptr;
    win::CreateParams frameParams;
    frameParams.parent = HWND_DESKTOP;
    frameParams.proc = FrameWndProc;
    frameParams.style = frameStyle;
    frameParams.id = resourceId;
    const HWND frame = win::create(frameParams, [&](win::Window& w) {
        auto host = std::make_unique<FrameHost>();
        frameWidget = new FrameWidget(w.hwnd);
        host->widget = frameWidget;
        Qt::WindowFlags wf = Qt::Window | Qt::CustomizeWindowHint;
        if (flags & FCF_TITLEBAR)
            wf |= Qt::WindowTitleHint;
        if (flags & FCF_SYSMENU)
            wf |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (flags & FCF_MINBUTTON)
            wf |= Qt::WindowMinimizeButtonHint;
        if (flags & FCF_MAXBUTTON)
            wf |= Qt::WindowMaximizeButtonHint;
        frameWidget->setWindowFlags(wf);
        // The program names no title; the frame shows the program's name.
        frameWidget->setWindowTitle(title != nullptr && *title != '\0' ? fromCp437(title)
                                                                      : QStringLiteral("Zorvinte"));
        if (!icon.isNull())
            frameWidget->setWindowIcon(icon);
        placeFrame(frameWidget);
        w.host = std::move(host);
    });
    if (frame == 0)
        return 0;

    ClientWidget* client = nullptr;
    HWND hwndClient = 0;
    if (clientClass != nullptr) {
        win::CreateParams clientParams;
        clientParams.parent = frame;
        clientParams.owner = frame;
        clientParams.className = clientClass;
        clientParams.style = clientStyle;
        clientParams.id = 0x8008;  // the frame's client
        win::captureHook = captureChanged;
        hwndClient = win::create(clientParams, [&](win::Window& w) {
            w.frame = frame;
            if (auto f = win::find(frame))
                f->client = w.hwnd;
            auto host = std::make_unique<ClientHost>();
            client = new ClientWidget(w.hwnd, (w.classStyle & CS_SIZEREDRAW) != 0);
            host->widget = client;
            host->surface = std::make_unique<WindowSurface>(client);
            client->setSurface(host->surface.get());
            if (menu) {
                addItems(frameWidget->menuBar(), menu->items, w.hwnd);
            }
            frameWidget->setCentralWidget(client);
            frameWidget->layout()->activate();
            w.host = std::move(host);
            client->syncSize();
        });
        if (hwndClient == 0) {
            WinDestroyWindow(frame);
            return 0;
        }
        // The first size, and the first paint of all of it.
        const auto w = win::find(hwndClient);
        const LONG cx = client->surface()->cx();
        const LONG cy = client->surface()->cy();
        win::setSize(*w, cx, cy, true);
        WinSendMsg(hwndClient, WM_SIZE, MPFROM2SHORT(0, 0),
                   MPFROM2SHORT(static_cast<USHORT>(clampShort(cx)), static_cast<USHORT>(clampShort(cy))));
    }
    if (!(flags & FCF_SIZEBORDER))
        frameWidget->setFixedSize(frameWidget->size());
    if (!win::find(frame))
        return 0;
    if (frameStyle & WS_VISIBLE) {
        frameWidget->show();
        frameWidget->raise();
        frameWidget->activateWindow();
        if (client != nullptr)
            client->setFocus();
        pm::layer::trace("frame 0x%llx", static_cast<unsigned long long>(frameWidget->winId()));
    }
    if (clientWindow != nullptr)
        *clientWindow = hwndClient;
    return frame;
}

HDC WinOpenWindowDC(HWND hwnd)
{
    ClientHost* host = clientHost(hwnd);
    if (host == nullptr || !host->surface)
        return 0;
    if (host->dc == 0)
        host->dc = gpi::openSurfaceDC(host->surface->surface());
    return host->dc;
}
