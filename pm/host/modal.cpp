// Modality on Qt. While a message box or dialog is modal, the program's
// other windows keep their look but take no input: the host swallows it, and
// a click on one of them, or its activation by the window manager, brings
// the modal window forward with the keyboard, as the platform does. Their
// widgets are not disabled, since Qt repaints a widget whose enabled state
// changes (for the frame, the whole image), and Qt's own modality is not
// used, since it would swallow the close requests of the windows it blocks:
// those still arrive, so that closing the program works at any moment.
#include "host/modal.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/windows.h"
#include "host/x11.h"

namespace pm::host {
namespace {

// The scopes begun and not yet ended, innermost last. Never destroyed, as
// the windows' table.
std::vector<std::pair<HWND, QPointer<QWidget>>>& scopes()
{
    static auto& list = *new std::vector<std::pair<HWND, QPointer<QWidget>>>;
    return list;
}

QWidget* innermost() { return scopes().empty() ? nullptr : scopes().back().second.data(); }

// Whether the input of `widget` goes nowhere: it is not part of the
// innermost modal window (the window itself, its controls, their popups).
bool blocked(const QWidget* widget)
{
    const QWidget* modal = innermost();
    if (modal == nullptr)
        return false;
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (w == modal)
            return false;
    return true;
}

// `why`: "press" or "activation".
void bringForward(const char* why)
{
    QWidget* modal = innermost();
    if (modal == nullptr)
        return;
    modal->raise();
    modal->activateWindow();
    pm::layer::trace("modal-forward 0x%llx %s", static_cast<unsigned long long>(modal->winId()), why);
}

// What the user does: a press also asks for a window, and a key belongs to
// the window that has the keyboard.
enum class Input { None, Press, Key, Other };

Input inputOf(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return Input::Press;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return Input::Key;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
        return Input::Other;
    default:
        return Input::None;
    }
}

// Watches the application's events while a scope is open.
class Blocker final : public QObject {
public:
    explicit Blocker(QObject* parent) : QObject(parent)
    {
        qApp->installEventFilter(this);
        // A window manager activates what the user clicks (a title bar, a
        // task list); without one, Qt activates the window clicked.
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [](QWindow* focus) {
            for (const QWidget* top : QApplication::topLevelWidgets())
                if (top->windowHandle() == focus && focus != nullptr && blocked(top))
                    bringForward("activation");
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const Input input = inputOf(event->type());
        if (input == Input::None || !watched->isWidgetType() || !blocked(static_cast<QWidget*>(watched)))
            return false;
        if (input == Input::Press)
            bringForward("press");
        // The modal window has the keyboard, whichever window the desktop
        // gave it to: on the way there (the window manager still giving
        // the focus to the window clicked), or where a program cannot take
        // it back (Wayland).
        if (QWidget* modal = innermost(); input == Input::Key && modal != nullptr)
            QCoreApplication::sendEvent(modal->focusWidget() != nullptr ? modal->focusWidget() : modal, event);
        // Accepted, so that it goes to no parent; a key taken as the
        // widget's own is nobody's shortcut either.
        event->accept();
        return true;
    }
};

QPointer<Blocker>& blocker()
{
    static auto& b = *new QPointer<Blocker>;
    return b;
}

}  // namespace

void showModal(QWidget* window)
{
    window->show();
    x11::markModal(window);
    window->raise();
    window->activateWindow();
}

void QtHost::beginModal(HWND modal)
{
    if (!servesThread())
        return;
    scopes().emplace_back(modal, widgetOf(modal));
    if (!blocker())
        blocker() = new Blocker(qApp);
    // A popup still open on another window would keep the mouse and the
    // keyboard for itself and then take none of them.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!blocked(popup))
            break;
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
}

void QtHost::endModal(HWND modal, HWND focus)
{
    auto& list = scopes();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->first == modal) {
            list.erase(std::next(it).base());
            break;
        }
    }
    if (list.empty())
        delete blocker().data();
    // Asked for, not left to a window manager: without one, the focus of a
    // window that goes away goes to the screen's root.
    QWidget* w = widgetOf(focus);
    if (w == nullptr || !w->isEnabled() || !w->window()->isVisible())
        return;
    w->window()->activateWindow();
    w->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace pm::host
