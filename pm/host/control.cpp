// Dialog controls on Qt widgets: static texts and icons, entry fields, push
// and radio buttons. Their own editing and clicking is Qt's; the keys of the
// dialog's keyboard interface and the buttons' effects become messages to
// the dialog, which the program's procedure sees first.
#include "host/control.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>
#include <algorithm>

#include "host/frame.h"
#include "host/host.h"
#include "host/keys.h"
#include "host/strings.h"

namespace pm::host {

// Lets through only what the layer lets through of what the user types or
// pastes into an entry field (port::editing: the text limit, code page 437);
// a text set by the program is the program's.
class EntryLimit final : public QValidator {
public:
    EntryLimit(HWND hwnd, QObject* parent) : QValidator(parent), hwnd_(hwnd) {}

    State validate(QString& input, int& cursor) const override
    {
        if (programmatic_)
            return Acceptable;
        std::string text = input.toStdString();
        int at = cursor;
        if (!port::editing(hwnd_, &text, &at))
            return Invalid;
        input = QString::fromStdString(text);
        cursor = at;
        return Acceptable;
    }

    void setText(QLineEdit* edit, const QString& text)
    {
        programmatic_ = true;
        edit->setText(text);
        programmatic_ = false;
    }

private:
    const HWND hwnd_;
    bool programmatic_ = false;
};

namespace {

ControlHost* controlHost(HWND hwnd) { return hostOf<ControlHost>(hwnd); }

// Watches a dialog's widgets: the dialog's keys go to the dialog as
// WM_CHAR, and a control that the user focuses becomes the dialog's focus.
class DialogKeys final : public QObject {
public:
    DialogKeys(HWND hwndDlg, QObject* parent) : QObject(parent), hwndDlg_(hwndDlg) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            const USHORT vk = virtualKey(key->key());
            if (vk == 0)
                return false;
            const bool release = event->type() == QEvent::KeyRelease;
            USHORT flags = modifierFlags(key->modifiers());
            if (release)
                flags |= KC_KEYUP;
            else if (key->isAutoRepeat())
                flags |= KC_PREVDOWN;
            // A repeat's release is the toolkit's, not the user's.
            return port::dialogKey(watchedHwnd(watched), vk, flags, release && key->isAutoRepeat());
        }
        case QEvent::ShortcutOverride: {
            // The dialog's keys are not anybody's shortcuts.
            auto* key = static_cast<QKeyEvent*>(event);
            if (const USHORT vk = virtualKey(key->key());
                vk != 0 && port::dialogKey(watchedHwnd(watched), vk, modifierFlags(key->modifiers()), true))
                event->accept();
            return false;
        }
        case QEvent::FocusIn:
            if (const HWND hwnd = hwndOf(watched); hwnd != 0 && hwnd != hwndDlg_)
                port::focused(hwnd);
            return false;
        default:
            return false;
        }
    }

private:
    // The dialog's widget or one of its controls'.
    HWND watchedHwnd(const QObject* watched) const
    {
        const HWND hwnd = hwndOf(watched);
        return hwnd != 0 ? hwnd : hwndDlg_;
    }

    HWND hwndDlg_;
};

QLabel* makeIcon(QWidget* parent, const Picture& picture)
{
    auto* label = new QLabel(parent);
    if (const QPixmap pixmap = pixmapOf(picture); !pixmap.isNull())
        label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return label;
}

QRect inflated(const Rect& r, int dx, int dy)
{
    return QRect(r.x - dx, r.y - dy, r.cx + 2 * dx, r.cy + 2 * dy);
}

}  // namespace

ControlHost::~ControlHost() { delete control.data(); }

QWidget* controlWidget(HWND hwnd)
{
    ControlHost* host = controlHost(hwnd);
    return host != nullptr ? host->control.data() : nullptr;
}

bool QtHost::createControl(HWND hwndDlg, HWND hwnd, const ControlSpec& item)
{
    DialogHost* dialogHost = hostOf<DialogHost>(hwndDlg);
    DialogWidget* dialog = dialogWidget(hwndDlg);
    if (dialog == nullptr)
        return false;
    const ControlKind kind = item.kind;
    auto host = std::make_unique<ControlHost>();
    host->hwnd = hwnd;
    host->id = item.id;
    host->kind = kind;
    host->text = item.text;
    const DialogUnits du = item.units;
    const Rect& r = item.rect;
    QRect geometry(r.x, r.y, r.cx, r.cy);
    QWidget* widget = nullptr;

    switch (kind) {
    case ControlKind::Static:
    case ControlKind::Other: {
        auto* label = new QLabel(fromPort(item.text), dialog);
        label->setTextFormat(Qt::PlainText);
        const Qt::Alignment horizontal = (item.style & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
        label->setAlignment(horizontal | Qt::AlignVCenter);
        widget = label;
        break;
    }
    case ControlKind::Icon: {
        QLabel* label = makeIcon(dialog, item.icon);
        // A size of 0 by 0 takes the icon's own, from the lower-left corner.
        if (item.iconOwnSize) {
            const QSize own = label->pixmap().isNull() ? QSize(0, 0) : label->pixmap().size();
            // The units come from the font and the icon's size does not: with
            // a font taller than the platform's, the icon would reach over
            // the dialog border, so it moves down inside it.
            const int top = std::max(r.y + r.cy - own.height(), kDialogBorder);
            geometry = QRect(r.x, top, own.width(), own.height());
        } else {
            label->setScaledContents(true);
        }
        widget = label;
        break;
    }
    case ControlKind::Entry: {
        auto* edit = new QLineEdit(dialog);
        host->limit = new EntryLimit(hwnd, edit);
        edit->setValidator(host->limit);
        host->limit->setText(edit, fromPort(item.text));
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (item.style & ES_MARGIN) {
            // The margin and its border lie around the field's rectangle,
            // so the text has the whole of it.
            geometry = inflated(r, std::max(2, du.cxChar / 2), std::max(2, du.cyChar / 4));
            const int hint = edit->minimumSizeHint().height();
            if (geometry.height() < hint)
                geometry.adjust(0, -(hint - geometry.height()) / 2, 0, (hint - geometry.height() + 1) / 2);
        } else {
            edit->setFrame(false);
        }
        widget = edit;
        break;
    }
    case ControlKind::PushButton: {
        auto* button = new QPushButton(mnemonicText(item.text), dialog);
        button->setAutoDefault(false);
        button->setDefault((item.style & BS_DEFAULT) != 0);
        const USHORT id = item.id;
        QObject::connect(button, &QPushButton::clicked, [hwndDlg, id] {
            port::input(hwndDlg, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        });
        widget = button;
        break;
    }
    case ControlKind::RadioButton: {
        auto* button = new QRadioButton(mnemonicText(item.text), dialog);
        // Groups are the template's, not the parent widget's.
        button->setAutoExclusive(false);
        QObject::connect(button, &QRadioButton::clicked, [hwnd] { port::clicked(hwnd); });
        widget = button;
        break;
    }
    }

    tag(widget, hwnd);
    if (kind == ControlKind::Static || kind == ControlKind::Icon || kind == ControlKind::Other)
        widget->setFocusPolicy(Qt::NoFocus);
    else
        widget->setFocusPolicy(Qt::StrongFocus);
    widget->setGeometry(geometry);
    widget->setEnabled(!(item.style & WS_DISABLED));
    widget->setVisible((item.style & WS_VISIBLE) != 0);
    if (QObject* keys = dialog->findChild<QObject*>(QStringLiteral("pm.dialogkeys"), Qt::FindDirectChildrenOnly))
        widget->installEventFilter(keys);
    host->control = widget;
    remember(hwnd, std::move(host));
    if (dialogHost != nullptr)
        dialogHost->controls.push_back(hwnd);
    return true;
}

void QtHost::setDefaultButton(HWND hwndDlg, HWND button)
{
    const DialogHost* dialog = hostOf<DialogHost>(hwndDlg);
    if (dialog == nullptr)
        return;
    for (HWND control : dialog->controls)
        if (auto* b = qobject_cast<QPushButton*>(controlWidget(control)))
            b->setDefault(control == button);
}

void installDialogKeys(DialogWidget* dialog)
{
    auto* keys = new DialogKeys(dialog->hwnd(), dialog);
    keys->setObjectName(QStringLiteral("pm.dialogkeys"));
    dialog->installEventFilter(keys);
}

void QtHost::setControlText(HWND hwnd, std::string_view text)
{
    ControlHost* host = controlHost(hwnd);
    if (host == nullptr || !host->control)
        return;
    const QString s = fromPort(text);
    if (auto* edit = qobject_cast<QLineEdit*>(host->control.data())) {
        host->limit->setText(edit, s);
        return;
    }
    host->text.assign(text);
    if (auto* button = qobject_cast<QAbstractButton*>(host->control.data()))
        button->setText(mnemonicText(text));
    else if (auto* label = qobject_cast<QLabel*>(host->control.data()); label && host->kind != ControlKind::Icon)
        label->setText(s);
}

std::string QtHost::controlText(HWND hwnd)
{
    ControlHost* host = controlHost(hwnd);
    if (host == nullptr || !host->control)
        return std::string();
    if (auto* edit = qobject_cast<QLineEdit*>(host->control.data()))
        return edit->text().toStdString();
    return host->text;
}

void QtHost::setChecked(HWND hwnd, bool checked)
{
    if (ControlHost* host = controlHost(hwnd); host != nullptr && host->control)
        if (auto* button = qobject_cast<QAbstractButton*>(host->control.data()); button && button->isCheckable())
            button->setChecked(checked);
}

bool QtHost::isChecked(HWND hwnd)
{
    if (ControlHost* host = controlHost(hwnd); host != nullptr && host->control)
        if (auto* button = qobject_cast<QAbstractButton*>(host->control.data()))
            return button->isChecked();
    return false;
}

void QtHost::setEnabled(HWND hwnd, bool enabled)
{
    if (QWidget* w = controlWidget(hwnd))
        w->setEnabled(enabled);
    else if (DialogWidget* d = dialogWidget(hwnd))
        d->setEnabled(enabled);
}

void QtHost::setFocus(HWND hwnd, bool selectText, bool byKeyboard)
{
    QWidget* w = controlWidget(hwnd);
    if (w == nullptr)
        return;
    if (byKeyboard) {
        // From now on the window shows where the focus is (the style's
        // focus frame), as after Tab in any other Qt window.
        w->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        w->setFocus(Qt::TabFocusReason);
        w->update();
    } else {
        w->setFocus(Qt::OtherFocusReason);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w); edit != nullptr && selectText)
        edit->selectAll();
}

}  // namespace pm::host
