// Dialog windows on Qt: a top-level widget with a dialog border and no
// title bar, placed from dialog units relative to its owner, modal and
// above the owner's frame. Qt never ends a dialog on its own: Enter,
// Escape and a close request all go to the dialog procedure as messages.
#include "host/dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "host/control.h"
#include "host/cp437.h"
#include "host/frame.h"
#include "host/host.h"
#include "host/modal.h"
#include "pm/layer.h"

namespace pm::host {
namespace {

// The widget that a dialog owned by `owner` is placed against.
QWidget* ownerWidget(HWND owner)
{
    if (QWidget* client = clientWidget(owner))
        return client;
    if (QWidget* dialog = dialogWidget(owner))
        return dialog;
    if (QWidget* control = controlWidget(owner))
        return control->window();
    return nullptr;
}

QRect placeOnScreen(QRect r, const QWidget* near)
{
    QScreen* screen = nullptr;
    if (near != nullptr)
        screen = near->screen();
    if (screen == nullptr)
        screen = QGuiApplication::screenAt(r.center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return r;
    const QRect avail = screen->availableGeometry();
    // Too large a dialog keeps its top-left corner on the screen.
    r.moveLeft(std::max(avail.left(), std::min(r.left(), avail.right() + 1 - r.width())));
    r.moveTop(std::max(avail.top(), std::min(r.top(), avail.bottom() + 1 - r.height())));
    return r;
}

struct KeySpec {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

KeySpec keySpec(USHORT vk)
{
    switch (vk) {
    case VK_NEWLINE:
        return {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
    case VK_ENTER:
        return {Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r")};
    case VK_ESC:
        return {Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B))};
    case VK_TAB:
        return {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")};
    case VK_BACKTAB:
        return {Qt::Key_Backtab, Qt::ShiftModifier, QString()};
    case VK_SPACE:
        return {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")};
    case VK_BACKSPACE:
        return {Qt::Key_Backspace, Qt::NoModifier, QString(QChar(0x08))};
    case VK_DELETE:
        return {Qt::Key_Delete, Qt::NoModifier, QString()};
    case VK_HOME:
        return {Qt::Key_Home, Qt::NoModifier, QString()};
    case VK_END:
        return {Qt::Key_End, Qt::NoModifier, QString()};
    case VK_LEFT:
        return {Qt::Key_Left, Qt::NoModifier, QString()};
    case VK_RIGHT:
        return {Qt::Key_Right, Qt::NoModifier, QString()};
    case VK_UP:
        return {Qt::Key_Up, Qt::NoModifier, QString()};
    case VK_DOWN:
        return {Qt::Key_Down, Qt::NoModifier, QString()};
    default:
        return {Qt::Key_unknown, Qt::NoModifier, QString()};
    }
}

void sendKeyEvents(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Where scripted keys land: the control's widget, else the dialog's.
QWidget* keyTarget(HWND hwnd)
{
    if (QWidget* w = controlWidget(hwnd))
        return w;
    return dialogWidget(hwnd);
}

}  // namespace

DialogWidget::DialogWidget(HWND hwnd, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint), hwnd_(hwnd)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void DialogWidget::paintEvent(QPaintEvent*)
{
    // A dialog border: a dark outer line and a raised edge inside it.
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect r = rect();
    p.setPen(pal.color(QPalette::Shadow));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
    p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
    p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(r.adjusted(kDialogBorder - 1, kDialogBorder - 1, -kDialogBorder, -kDialogBorder));
}

void DialogWidget::closeEvent(QCloseEvent* event)
{
    // Only the dialog procedure ends a dialog.
    event->ignore();
    win::postInput(hwnd_, WM_CLOSE, nullptr, nullptr);
}

// Tab moves the focus through the dialog's own cycle, not Qt's.
bool DialogWidget::focusNextPrevChild(bool) { return false; }

DialogHost::DialogHost() = default;

DialogHost::~DialogHost()
{
    modal.reset();
    delete widget.data();
}

bool dialogsAvailable()
{
    return ensureApplication() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

win::DialogUnits dialogUnits()
{
    const QFontMetrics fm(QApplication::font());
    // The average width of the letters, as the platform measures its font.
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const int cx = static_cast<int>(std::lround(fm.horizontalAdvance(letters) / 52.0));
    return win::DialogUnits{std::max(1, cx), std::max(1, fm.height())};
}

std::unique_ptr<win::HostWindow> makeDialogHost(HWND hwnd, HWND owner, const res::DialogItem& frame)
{
    QWidget* near = ownerWidget(owner);
    auto host = std::make_unique<DialogHost>();
    // A child of the owner's top-level window: the host keeps it above.
    auto* widget = new DialogWidget(hwnd, near != nullptr ? near->window() : nullptr);
    const win::DialogUnits du = dialogUnits();
    const QSize size(du.x(frame.cx), du.y(frame.cy));
    QPoint topLeft;
    if (near != nullptr) {
        // The frame's position is its lower-left corner, from the owner's.
        const QPoint ownerBottomLeft = near->mapToGlobal(QPoint(0, near->height()));
        topLeft = QPoint(ownerBottomLeft.x() + du.x(frame.x), ownerBottomLeft.y() - du.y(frame.y) - size.height());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        topLeft = screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2);
    }
    widget->setGeometry(placeOnScreen(QRect(topLeft, size), near));
    widget->setFixedSize(size);
    widget->setWindowTitle(QApplication::applicationName());
    installDialogKeys(widget);
    host->widget = widget;
    return host;
}

void showDialog(HWND hwndDlg)
{
    DialogHost* host = dialogHost(hwndDlg);
    DialogWidget* widget = host != nullptr ? host->widget.data() : nullptr;
    if (widget == nullptr)
        return;
    widget->show();
    widget->raise();
    widget->activateWindow();
    // Modal the layer's way: the other windows take no input, yet closing
    // the program still reaches it (Qt's modality would swallow that).
    host->modal = std::make_unique<ModalScope>(widget);
    // The focus chosen before the window existed on screen.
    win::Dialog* dialog = win::findDialog(hwndDlg);
    if (QWidget* focus = dialog != nullptr ? controlWidget(dialog->focus) : nullptr)
        focus->setFocus(Qt::OtherFocusReason);
    else
        widget->setFocus(Qt::OtherFocusReason);
    if (pm::layer::tracing()) {
        pm::layer::trace("dialog-window 0x%llx", static_cast<unsigned long long>(widget->winId()));
        // Where each control sits inside the dialog's window, in pixels.
        for (const win::DialogControl& control : dialog != nullptr ? dialog->controls
                                                                  : std::vector<win::DialogControl>{}) {
            const auto c = win::find(control.hwnd);
            const QWidget* cw = controlWidget(control.hwnd);
            if (!c || cw == nullptr)
                continue;
            const QRect r(cw->mapTo(widget, QPoint(0, 0)), cw->size());
            pm::layer::trace("control %u %d %d %d %d", static_cast<unsigned>(c->id), r.x(), r.y(), r.width(),
                             r.height());
        }
    }
}

void hideDialog(HWND hwndDlg)
{
    DialogHost* host = dialogHost(hwndDlg);
    if (host == nullptr)
        return;
    // The owner takes input and its focus back.
    host->modal.reset();
    if (host->widget)
        host->widget->hide();
}

void sendKey(HWND hwnd, USHORT virtualKey)
{
    QWidget* target = keyTarget(hwnd);
    if (target == nullptr)
        return;
    const KeySpec spec = keySpec(virtualKey);
    sendKeyEvents(target, spec.key, spec.modifiers, spec.text);
}

void sendText(HWND hwnd, std::string_view text)
{
    QWidget* target = keyTarget(hwnd);
    for (char c : text) {
        if (target == nullptr)
            return;
        const QString s = fromCp437(std::string_view(&c, 1));
        const QChar ch = s.at(0);
        const int key = ch.unicode() < 0x80 ? static_cast<int>(ch.toUpper().unicode()) : Qt::Key_unknown;
        sendKeyEvents(target, key, Qt::NoModifier, s);
    }
}

void sendClick(HWND hwnd)
{
    QWidget* target = controlWidget(hwnd);
    if (target == nullptr)
        return;
    const QPointF local(target->width() / 2.0, target->height() / 2.0);
    const QPointF global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void processPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace pm::host
