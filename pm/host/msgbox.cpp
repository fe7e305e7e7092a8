// Message boxes: application-modal, run by the same WinGetMsg/WinDispatchMsg
// loop as the program's, so painting and posted messages go on meanwhile.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "host/cp437.h"
#include "host/frame.h"
#include "host/host.h"
#include "host/modal.h"
#include "pm/layer.h"
#include "win/window.h"

namespace pm::host {
namespace {

// The box is a window of the layer: the host's answer reaches the loop as
// a message to it.
constexpr USHORT WM_BOXDONE = 0x0FF0;

struct BoxState {
    bool done = false;
    USHORT result = MBID_OK;
};

MRESULT MessageBoxWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_BOXDONE) {
        auto* state = static_cast<BoxState*>(PVOIDFROMMP(mp2));
        state->result = SHORT1FROMMP(mp1);
        state->done = true;
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

QWidget* ownerWidget(HWND owner)
{
    // The owner's top-level window, so that the box is centred on it.
    for (HWND h = owner; h != 0;) {
        const auto w = win::find(h);
        if (!w)
            break;
        if (auto* client = dynamic_cast<ClientHost*>(w->host.get()); client && client->widget)
            return client->widget->window();
        if (auto* frame = dynamic_cast<FrameHost*>(w->host.get()); frame && frame->widget)
            return frame->widget;
        h = w->owner != 0 ? w->owner : w->parent;
    }
    return nullptr;
}

QMessageBox::Icon boxIcon(USHORT style)
{
    switch (style & 0x00F0) {
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    case MB_ICONHAND:
        return QMessageBox::Critical;
    default:
        return QMessageBox::NoIcon;
    }
}

MessageBoxAnswer answerHook = nullptr;

}  // namespace

void setMessageBoxAnswer(MessageBoxAnswer answer) { answerHook = answer; }

}  // namespace pm::host

using namespace pm;
using namespace pm::host;

USHORT WinMessageBox(HWND, HWND owner, PCSZ text, PCSZ caption, USHORT, USHORT style)
{
    if (!win::currentQueue() || !ensureApplication() ||
        qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return MBID_ERROR;
    if (answerHook != nullptr)
        return answerHook(owner, text, caption, style);

    BoxState state;
    win::CreateParams params;
    params.parent = HWND_DESKTOP;
    params.owner = owner;
    params.proc = MessageBoxWndProc;
    const HWND hwndBox = win::create(params, [](win::Window&) {});
    if (hwndBox == 0)
        return MBID_ERROR;

    auto* box = new QMessageBox(ownerWidget(owner));
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    // Modality is the layer's (see ModalScope), not Qt's.
    box->setWindowModality(Qt::NonModal);
    // A title bar with the caption and a close button, which answers as
    // the escape button does.
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
    box->setIcon(boxIcon(style));
    box->setWindowTitle(caption != nullptr ? fromCp437(caption) : QString());
    box->setText(text != nullptr ? fromCp437(text) : QString());
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    QPushButton* cancel = nullptr;
    if ((style & 0x000F) == MB_OKCANCEL)
        cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(ok);
    box->setEscapeButton(cancel != nullptr ? cancel : ok);
    QObject::connect(box, &QMessageBox::finished, [box, cancel, hwndBox, &state] {
        const USHORT result = (cancel != nullptr && box->clickedButton() == cancel) ? MBID_CANCEL : MBID_OK;
        WinPostMsg(hwndBox, WM_BOXDONE, MPFROMSHORT(result), MPFROMP(&state));
    });
    box->show();
    box->raise();
    box->activateWindow();
    pm::layer::trace("msgbox 0x%llx %s", static_cast<unsigned long long>(box->winId()),
                     text != nullptr ? text : "");

    QMSG qmsg;
    // Application-modal: the rest of the program takes no input meanwhile.
    auto modal = std::make_unique<ModalScope>(box);
    while (!state.done) {
        if (!WinGetMsg(0, &qmsg, NULLHANDLE, 0, 0)) {
            // Closing while the box is up ends the box and then the
            // program's own loop.
            if (!WinPostMsg(qmsg.hwnd, WM_QUIT, qmsg.mp1, qmsg.mp2))
                WinPostMsg(NULLHANDLE, WM_QUIT, qmsg.mp1, qmsg.mp2);
            break;
        }
        WinDispatchMsg(0, &qmsg);
    }
    QObject::disconnect(box, nullptr, nullptr, nullptr);
    modal.reset();
    box->hide();
    delete box;
    WinDestroyWindow(hwndBox);
    pm::layer::trace("msgbox-end %u", static_cast<unsigned>(state.result));
    return state.result;
}
