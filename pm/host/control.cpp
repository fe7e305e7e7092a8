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

#include "host/cp437.h"
#include "host/frame.h"
#include "host/keys.h"

namespace pm::host {

// Keeps what the user types or pastes to the text limit, and refuses what
// code page 437 cannot hold. What goes past the limit is cut from the end of
// what was put in (before the cursor, which follows it), so a paste keeps
// its first characters, as many as fit, and a key past the limit does
// nothing. A longer text set by the program stays whole (cutting it would
// change the value it shows); the user can only shorten it.
class EntryLimit final : public QValidator {
public:
    explicit EntryLimit(QObject* parent) : QValidator(parent) {}

    State validate(QString& input, int& cursor) const override
    {
        if (!programmatic_) {
            if (!inCp437(input))
                return Invalid;
            const qsizetype room = std::max<qsizetype>(limit_, accepted_.size());
            if (input.size() > room) {
                const qsizetype excess = input.size() - room;
                // The text before the change fitted, so at least `excess`
                // characters were put in, and they end at the cursor.
                if (cursor < excess || cursor > input.size())
                    return Invalid;
                input.remove(cursor - excess, excess);
                cursor -= static_cast<int>(excess);
                // Nothing of it fits: refused, and the field stays as it was.
                if (input == accepted_)
                    return Invalid;
            }
        }
        accepted_ = input;
        return Acceptable;
    }

    void setLimit(int limit) { limit_ = std::max(0, limit); }
    int limit() const { return limit_; }

    void setText(QLineEdit* edit, const QString& text)
    {
        programmatic_ = true;
        edit->setText(text);
        programmatic_ = false;
        accepted_ = edit->text();
    }

private:
    int limit_ = kDefaultTextLimit;
    mutable QString accepted_;  // the text as it was last let through
    bool programmatic_ = false;
};

namespace {

ControlHost* controlHost(HWND hwnd) { return madeAs<ControlHost>(hwnd); }

// The keys of the dialog's keyboard interface, as virtual keys; 0 for the
// keys the control itself uses.
USHORT dialogKey(const QKeyEvent* event, ControlKind kind)
{
    USHORT vk = virtualKey(event->key());
    if (vk == VK_TAB && (event->modifiers() & Qt::ShiftModifier))
        vk = VK_BACKTAB;
    switch (vk) {
    case VK_NEWLINE:
    case VK_ENTER:
    case VK_ESC:
    case VK_TAB:
    case VK_BACKTAB:
    case VK_UP:
    case VK_DOWN:
        return vk;
    // An entry field moves its cursor with these.
    case VK_LEFT:
    case VK_RIGHT:
        return kind == ControlKind::Entry ? 0 : vk;
    default:
        return 0;
    }
}

USHORT keyCharacter(USHORT vk)
{
    switch (vk) {
    case VK_NEWLINE:
    case VK_ENTER:
        return '\r';
    case VK_ESC:
        return 0x1B;
    case VK_TAB:
        return '\t';
    default:
        return 0;
    }
}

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
            const ControlHost* control = controlHost(hwndOf(watched));
            const USHORT vk = dialogKey(key, control != nullptr ? control->kind : ControlKind::Other);
            if (vk == 0)
                return false;
            const bool release = event->type() == QEvent::KeyRelease;
            if (release && key->isAutoRepeat())
                return true;
            USHORT flags = modifierFlags(key->modifiers()) | KC_VIRTUALKEY;
            const USHORT character = keyCharacter(vk);
            if (character != 0)
                flags |= KC_CHAR;
            if (release)
                flags |= KC_KEYUP;
            else if (key->isAutoRepeat())
                flags |= KC_PREVDOWN;
            port::input(hwndDlg_, WM_CHAR, MPFROMLONG(flags | (1u << 16)), MPFROM2SHORT(character, vk));
            return true;
        }
        case QEvent::ShortcutOverride: {
            // The dialog's keys are not anybody's shortcuts.
            auto* key = static_cast<QKeyEvent*>(event);
            const ControlHost* control = controlHost(hwndOf(watched));
            if (dialogKey(key, control != nullptr ? control->kind : ControlKind::Other) != 0)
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
    HWND hwndDlg_;
};

QString plainText(std::string_view text) { return fromCp437(text); }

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

bool inCp437(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return cp437Byte(ch.unicode()).has_value(); });
}

std::string toCp437(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar ch : text)
        out.push_back(cp437Byte(ch.unicode()).value_or('?'));
    return out;
}

bool createControl(HWND hwndDlg, HWND hwnd, const ControlSpec& item)
{
    DialogHost* dialogHost = madeAs<DialogHost>(hwndDlg);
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
        auto* label = new QLabel(plainText(item.text), dialog);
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
        host->limit = new EntryLimit(edit);
        edit->setValidator(host->limit);
        host->limit->setText(edit, plainText(item.text));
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
    keep(hwnd, std::move(host));
    if (dialogHost != nullptr)
        dialogHost->controls.push_back(hwnd);
    return true;
}

void setDefaultButton(HWND hwndDlg, HWND button)
{
    const DialogHost* dialog = madeAs<DialogHost>(hwndDlg);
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

void setControlText(HWND hwnd, std::string_view text)
{
    ControlHost* host = controlHost(hwnd);
    if (host == nullptr || !host->control)
        return;
    const QString s = plainText(text);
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

std::string controlText(HWND hwnd)
{
    ControlHost* host = controlHost(hwnd);
    if (host == nullptr || !host->control)
        return std::string();
    if (auto* edit = qobject_cast<QLineEdit*>(host->control.data()))
        return toCp437(edit->text());
    return host->text;
}

void setTextLimit(HWND hwnd, int limit)
{
    if (ControlHost* host = controlHost(hwnd); host != nullptr && host->limit != nullptr)
        host->limit->setLimit(limit);
}

void setChecked(HWND hwnd, bool checked)
{
    if (ControlHost* host = controlHost(hwnd); host != nullptr && host->control)
        if (auto* button = qobject_cast<QAbstractButton*>(host->control.data()); button && button->isCheckable())
            button->setChecked(checked);
}

bool isChecked(HWND hwnd)
{
    if (ControlHost* host = controlHost(hwnd); host != nullptr && host->control)
        if (auto* button = qobject_cast<QAbstractButton*>(host->control.data()))
            return button->isChecked();
    return false;
}

void setEnabled(HWND hwnd, bool enabled)
{
    if (QWidget* w = controlWidget(hwnd))
        w->setEnabled(enabled);
    else if (DialogWidget* d = dialogWidget(hwnd))
        d->setEnabled(enabled);
}

void setFocus(HWND hwnd, bool selectText, bool byKeyboard)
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
