// Dialog windows on Qt: a top-level widget with a dialog border and no
// title bar, placed from dialog units relative to its owner, modal and
// above the owner's frame. Qt never ends a dialog on its own: Enter,
// Escape and a close request all go to the dialog procedure as messages.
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
#include "host/host.h"
#include "host/modal.h"
#include "host/strings.h"

namespace pm::host {
namespace {

// The widget that a dialog owned by `owner` is placed against: a client or
// dialog itself, a control's dialog.
QWidget* ownerWidget(HWND owner)
{
    if (QWidget* control = controlWidget(owner))
        return control->window();
    return widgetOf(owner);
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
    port::closeRequested(hwnd_);
}

// Tab moves the focus through the dialog's own cycle, not Qt's.
bool DialogWidget::focusNextPrevChild(bool) { return false; }

DialogHost::~DialogHost() { delete dialog.data(); }

QWidget* DialogHost::widget() const { return dialog.data(); }

DialogWidget* dialogWidget(HWND hwnd)
{
    DialogHost* host = hostOf<DialogHost>(hwnd);
    return host != nullptr ? host->dialog.data() : nullptr;
}

DialogUnits QtHost::dialogUnits()
{
    const QFontMetrics fm(QApplication::font());
    // The average width of the letters, as the platform measures its font.
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const int cx = static_cast<int>(std::lround(fm.horizontalAdvance(letters) / 52.0));
    return DialogUnits{std::max(1, cx), std::max(1, fm.height())};
}

bool QtHost::createDialog(HWND hwnd, HWND owner, LONG x, LONG y, LONG cx, LONG cy)
{
    QWidget* near = ownerWidget(owner);
    auto host = std::make_unique<DialogHost>();
    // A child of the owner's top-level window: the host keeps it above.
    auto* widget = new DialogWidget(hwnd, near != nullptr ? near->window() : nullptr);
    tag(widget, hwnd);
    const QSize size(static_cast<int>(cx), static_cast<int>(cy));
    QPoint topLeft;
    if (near != nullptr) {
        // The frame's position is its lower-left corner, from the owner's.
        const QPoint ownerBottomLeft = near->mapToGlobal(QPoint(0, near->height()));
        topLeft = QPoint(ownerBottomLeft.x() + static_cast<int>(x),
                         ownerBottomLeft.y() - static_cast<int>(y) - size.height());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        topLeft = screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2);
    }
    widget->setGeometry(placeOnScreen(QRect(topLeft, size), near));
    widget->setFixedSize(size);
    widget->setWindowTitle(QApplication::applicationName());
    installDialogKeys(widget);
    host->dialog = widget;
    remember(hwnd, std::move(host));
    return true;
}

void QtHost::showDialog(HWND hwndDlg, HWND focusHwnd)
{
    DialogHost* host = hostOf<DialogHost>(hwndDlg);
    DialogWidget* widget = host != nullptr ? host->dialog.data() : nullptr;
    if (widget == nullptr)
        return;
    showModal(widget);
    // The focus chosen before the window existed on screen.
    if (QWidget* focus = controlWidget(focusHwnd))
        focus->setFocus(Qt::OtherFocusReason);
    else
        widget->setFocus(Qt::OtherFocusReason);
    if (pm::layer::tracing()) {
        pm::layer::trace("dialog-window 0x%llx", static_cast<unsigned long long>(widget->winId()));
        // Where each control sits inside the dialog's window, in device
        // pixels.
        const qreal ratio = widget->devicePixelRatioF();
        for (HWND control : host->controls) {
            const ControlHost* c = hostOf<ControlHost>(control);
            const QWidget* cw = controlWidget(control);
            if (c == nullptr || cw == nullptr)
                continue;
            const QRectF logical(cw->mapTo(widget, QPoint(0, 0)), cw->size());
            const QRect r(QRectF(logical.topLeft() * ratio, logical.size() * ratio).toRect());
            pm::layer::trace("control %u %d %d %d %d", static_cast<unsigned>(c->id), r.x(), r.y(), r.width(),
                             r.height());
        }
    }
}

void QtHost::hideDialog(HWND hwndDlg)
{
    if (DialogWidget* widget = dialogWidget(hwndDlg))
        widget->hide();
}

}  // namespace pm::host
