// Message boxes: the host's own, shown at once, application-modal through
// the layer's modal loop; the answer goes back through the port.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <utility>

#include "host/host.h"
#include "host/modal.h"
#include "host/strings.h"
#include "host/windows.h"

namespace pm::host {
namespace {

struct BoxHost final : WindowHost {
    ~BoxHost() override
    {
        if (box) {
            QObject::disconnect(box, nullptr, nullptr, nullptr);
            box->hide();
            delete box.data();
        }
    }
    QWidget* widget() const override { return box.data(); }
    QPointer<QMessageBox> box;
};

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

}  // namespace

bool QtHost::showMessageBox(HWND hwnd, HWND near, std::string_view text, std::string_view caption, USHORT style)
{
    // A child of the owner's window (its frame, or the dialog): centred on
    // it, and its transient parent, which desktops keep the box above.
    QWidget* nearWidget = widgetOf(near);
    auto* box = new QMessageBox(nearWidget != nullptr ? nearWidget->window() : nullptr);
    tag(box, hwnd);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    // Modality is the layer's (beginModal), not Qt's.
    box->setWindowModality(Qt::NonModal);
    // A title bar with the caption and a close button, which answers as
    // the escape button does.
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
    box->setIcon(boxIcon(style));
    box->setWindowTitle(fromPort(caption));
    box->setText(fromPort(text));
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    QPushButton* cancel = nullptr;
    if ((style & 0x000F) == MB_OKCANCEL)
        cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(ok);
    box->setEscapeButton(cancel != nullptr ? cancel : ok);
    QObject::connect(box, &QMessageBox::finished, [box, cancel, hwnd] {
        port::answered(hwnd, (cancel != nullptr && box->clickedButton() == cancel) ? MBID_CANCEL : MBID_OK);
    });
    auto host = std::make_unique<BoxHost>();
    host->box = box;
    remember(hwnd, std::move(host));
    showModal(box);
    if (pm::layer::tracing()) {
        pm::layer::trace("msgbox 0x%llx %.*s", static_cast<unsigned long long>(box->winId()),
                         static_cast<int>(text.size()), text.data());
        // Where each button sits inside the box's window, in pixels.
        for (const auto& [button, id] : {std::pair{ok, MBID_OK}, std::pair{cancel, MBID_CANCEL}}) {
            if (button == nullptr)
                continue;
            const QRect r(button->mapTo(box, QPoint(0, 0)), button->size());
            pm::layer::trace("button %u %d %d %d %d", static_cast<unsigned>(id), r.x(), r.y(), r.width(), r.height());
        }
    }
    return true;
}

}  // namespace pm::host
