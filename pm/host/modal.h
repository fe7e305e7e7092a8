// Host-internal: modality for message boxes and dialogs (port beginModal).
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace pm::host {

// While it lives, no other window of the program takes mouse or keyboard
// input, but their close buttons still reach the program, so that closing
// the program at any moment ends it. (Qt's own modality would swallow the
// close request of a blocked window.)
class ModalScope {
public:
    explicit ModalScope(QWidget* modal);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    std::vector<QPointer<QWidget>> disabled_;
};

}  // namespace pm::host
