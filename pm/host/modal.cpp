#include "host/modal.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

namespace pm::host {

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
        if (QWidget* f = top->focusWidget())
            focus_.emplace_back(f);
        if (auto* frame = qobject_cast<QMainWindow*>(top)) {
            // The frame itself stays enabled: its close request must arrive.
            disable(frame->centralWidget());
            disable(frame->menuWidget());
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
    for (const QPointer<QWidget>& w : focus_)
        if (w)
            w->setFocus();
}

}  // namespace pm::host
