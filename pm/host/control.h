// Host-internal: the widgets of dialogs and their controls. What the user
// does to them becomes the platform's messages to the dialog: WM_CHAR for
// the keys of the dialog's keyboard interface, WM_COMMAND for a push
// button, WM_CONTROL for a radio button.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "host/windows.h"

class QLineEdit;

namespace pm::host {

class EntryLimit;

// The width of the border drawn inside a dialog's rectangle, in pixels.
inline constexpr int kDialogBorder = 4;

// The top-level widget of a dialog with a dialog border (no title bar).
class DialogWidget final : public QWidget {
public:
    DialogWidget(HWND hwnd, QWidget* parent);
    HWND hwnd() const { return hwnd_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    HWND hwnd_;
};

struct DialogHost final : WindowHost {
    ~DialogHost() override;
    QWidget* widget() const override;
    QPointer<DialogWidget> dialog;
    std::vector<HWND> controls;  // in the order of their creation
};

struct ControlHost final : WindowHost {
    ~ControlHost() override;
    QWidget* widget() const override { return control.data(); }
    HWND hwnd = 0;
    USHORT id = 0;
    ControlKind kind = ControlKind::Other;
    QPointer<QWidget> control;
    EntryLimit* limit = nullptr;  // entry fields: owned by the widget
    std::string text;             // entry fields keep theirs in the widget
};

// Sends the dialog's keys from its widget and its controls' to the dialog.
void installDialogKeys(DialogWidget* dialog);

// The widgets of a live dialog or control, or null.
DialogWidget* dialogWidget(HWND hwnd);
QWidget* controlWidget(HWND hwnd);

}  // namespace pm::host
