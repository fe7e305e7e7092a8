#include "host/modal.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <memory>
#include <utility>

#include "host/host.h"
#include "host/windows.h"

namespace pm::host {
namespace {

// The scopes begun and not yet ended, innermost last. Never destroyed, as
// the windows' table.
std::vector<std::pair<HWND, std::unique_ptr<ModalScope>>>& scopes()
{
    static auto& list = *new std::vector<std::pair<HWND, std::unique_ptr<ModalScope>>>;
    return list;
}

}  // namespace

void QtHost::beginModal(HWND modal)
{
    if (!servesThread())
        return;
    scopes().emplace_back(modal, std::make_unique<ModalScope>(widgetOf(modal)));
}

void QtHost::endModal(HWND modal, HWND focus)
{
    auto& list = scopes();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->first == modal) {
            std::unique_ptr<ModalScope> ending = std::move(it->second);
            list.erase(std::next(it).base());
            break;
        }
    }
    // Asked for, not left to a window manager: without one, the focus of a
    // window that goes away goes to the screen's root.
    QWidget* w = widgetOf(focus);
    if (w == nullptr || !w->isEnabled() || !w->window()->isVisible())
        return;
    w->window()->activateWindow();
    w->setFocus(Qt::ActiveWindowFocusReason);
}

ModalScope::ModalScope(QWidget* modal)
{
    auto disable = [this](QWidget* w) {
        if (w != nullptr && w->isEnabled()) {
            w->setEnabled(false);
            disabled_.emplace_back(w);
        }
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == modal || !top->isVisible())
            continue;
        bool parentOfModal = false;
        for (QWidget* p = modal != nullptr ? modal->parentWidget() : nullptr; p != nullptr; p = p->parentWidget())
            parentOfModal = parentOfModal || p == top;
        if (auto* frame = qobject_cast<QMainWindow*>(top)) {
            // The frame itself stays enabled: its close request must arrive.
            disable(frame->centralWidget());
            disable(frame->menuWidget());
        } else if (parentOfModal) {
            // A dialog that a box belongs to: disabling the window would
            // disable the box in it too, so its controls are disabled.
            for (QObject* child : top->children())
                if (auto* w = qobject_cast<QWidget*>(child); w != nullptr && !w->isWindow())
                    disable(w);
        } else {
            disable(top);
        }
    }
}

ModalScope::~ModalScope()
{
    for (const QPointer<QWidget>& w : disabled_)
        if (w)
            w->setEnabled(true);
}

}  // namespace pm::host
