// Dialog controls on Qt widgets: static texts and icons, entry fields, push
// and radio buttons. Their own editing and clicking is Qt's; the keys of the
// dialog's keyboard interface and the buttons' effects become messages to
// the dialog, which the program's procedure sees first.
#include "host/control.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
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
#include "host/dialog.h"
#include "host/keys.h"
#include "res/icon.h"

namespace pm::host {

// Refuses what the user types or pastes beyond the text limit, and what
// code page 437 cannot hold. A longer text set by the program stays whole
// (cutting it would change the value it shows); the user can only shorten
// it.
class EntryLimit final : public QValidator {
public:
    explicit EntryLimit(QObject* parent) : QValidator(parent) {}

    State validate(QString& input, int&) const override
    {
        if (!programmatic_) {
            if (!inCp437(input))
                return Invalid;
            if (input.size() > limit_ && input.size() > accepted_)
                return Invalid;
        }
        accepted_ = static_cast<int>(input.size());
        return Acceptable;
    }

    void setLimit(int limit) { limit_ = std::max(0, limit); }
    int limit() const { return limit_; }

    void setText(QLineEdit* edit, const QString& text)
    {
        programmatic_ = true;
        edit->setText(text);
        programmatic_ = false;
        accepted_ = static_cast<int>(edit->text().size());
    }

private:
    int limit_ = kDefaultTextLimit;
    mutable int accepted_ = 0;
    bool programmatic_ = false;
};

namespace {

const char* const kHwndProperty = "pm.hwnd";

HWND hwndOf(const QObject* o)
{
    const QVariant v = o->property(kHwndProperty);
    return v.isValid() ? static_cast<HWND>(v.toULongLong()) : 0;
}

// The keys of the dialog's keyboard interface, as virtual keys; 0 for the
// keys the control itself uses.
USHORT dialogKey(const QKeyEvent* event, win::ControlKind kind)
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
        return kind == win::ControlKind::Entry ? 0 : vk;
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
            const USHORT vk = dialogKey(key, control != nullptr ? control->kind : win::ControlKind::Other);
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
            win::postInput(hwndDlg_, WM_CHAR, MPFROMLONG(flags | (1u << 16)), MPFROM2SHORT(character, vk));
            return true;
        }
        case QEvent::ShortcutOverride: {
            // The dialog's keys are not anybody's shortcuts.
            auto* key = static_cast<QKeyEvent*>(event);
            const ControlHost* control = controlHost(hwndOf(watched));
            if (dialogKey(key, control != nullptr ? control->kind : win::ControlKind::Other) != 0)
                event->accept();
            return false;
        }
        case QEvent::FocusIn:
            if (const HWND hwnd = hwndOf(watched); hwnd != 0) {
                if (win::Dialog* dialog = win::findDialog(hwndDlg_); dialog != nullptr && hwnd != hwndDlg_)
                    dialog->focus = hwnd;
            }
            return false;
        default:
            return false;
        }
    }

private:
    HWND hwndDlg_;
};

QString plainText(std::string_view text) { return fromCp437(text); }

QLabel* makeIcon(QWidget* parent, const res::DialogItem& item, HMODULE module)
{
    auto* label = new QLabel(parent);
    if (item.iconId) {
        if (const auto icon = res::loadIcon(module, *item.iconId)) {
            const QImage image(reinterpret_cast<const uchar*>(icon->argb.data()), icon->width, icon->height,
                               icon->width * 4, QImage::Format_ARGB32);
            label->setPixmap(QPixmap::fromImage(image.copy()));
        }
    }
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return label;
}

QRect inflated(const win::HostRect& r, int dx, int dy)
{
    return QRect(r.x - dx, r.y - dy, r.cx + 2 * dx, r.cy + 2 * dy);
}

}  // namespace

ControlHost::~ControlHost() { delete widget.data(); }

DialogHost* dialogHost(HWND hwnd) { return win::hostOf<DialogHost>(hwnd); }

ControlHost* controlHost(HWND hwnd) { return win::hostOf<ControlHost>(hwnd); }

DialogWidget* dialogWidget(HWND hwnd)
{
    DialogHost* host = dialogHost(hwnd);
    return host != nullptr ? host->widget.data() : nullptr;
}

QWidget* controlWidget(HWND hwnd)
{
    ControlHost* host = controlHost(hwnd);
    return host != nullptr ? host->widget.data() : nullptr;
}

bool inCp437(const QString& text)
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int b = 0x80; b < 0x100; ++b) {
            const char c = static_cast<char>(b);
            t.insert(fromCp437(std::string_view(&c, 1)).at(0).unicode(), c);
        }
        return t;
    }();
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if ((u == 0 || u >= 0x80) && !table.contains(u))
            return false;
    }
    return true;
}

std::string toCp437(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u != 0 && u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        char found = '?';
        for (int b = 0x80; b < 0x100; ++b) {
            const char c = static_cast<char>(b);
            if (fromCp437(std::string_view(&c, 1)).at(0).unicode() == u) {
                found = c;
                break;
            }
        }
        out.push_back(found);
    }
    return out;
}

std::unique_ptr<win::HostWindow> makeControlHost(HWND hwndDlg, HWND hwnd, win::ControlKind kind,
                                                 const res::DialogItem& item, int frameCy, HMODULE module)
{
    DialogWidget* dialog = dialogWidget(hwndDlg);
    if (dialog == nullptr)
        return nullptr;
    auto host = std::make_unique<ControlHost>();
    host->hwnd = hwnd;
    host->kind = kind;
    host->text = item.text;
    const win::DialogUnits du = dialogUnits();
    const win::HostRect r = win::controlRect(du, frameCy, item.x, item.y, item.cx, item.cy);
    QRect geometry(r.x, r.y, r.cx, r.cy);
    QWidget* widget = nullptr;

    switch (kind) {
    case win::ControlKind::Static:
    case win::ControlKind::Other: {
        auto* label = new QLabel(plainText(item.text), dialog);
        label->setTextFormat(Qt::PlainText);
        const Qt::Alignment horizontal = (item.style & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
        label->setAlignment(horizontal | Qt::AlignVCenter);
        widget = label;
        break;
    }
    case win::ControlKind::Icon: {
        QLabel* label = makeIcon(dialog, item, module);
        // A size of 0 by 0 takes the icon's own, from the lower-left corner.
        if (item.cx == 0 && item.cy == 0) {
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
    case win::ControlKind::Entry: {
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
    case win::ControlKind::PushButton: {
        auto* button = new QPushButton(mnemonicText(item.text), dialog);
        button->setAutoDefault(false);
        button->setDefault((item.style & BS_DEFAULT) != 0);
        const USHORT id = item.id;
        QObject::connect(button, &QPushButton::clicked, [hwndDlg, id] {
            win::postInput(hwndDlg, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        });
        widget = button;
        break;
    }
    case win::ControlKind::RadioButton: {
        auto* button = new QRadioButton(mnemonicText(item.text), dialog);
        // Groups are the template's, not the parent widget's.
        button->setAutoExclusive(false);
        QObject::connect(button, &QRadioButton::clicked, [hwndDlg, hwnd] {
            if (win::Dialog* d = win::findDialog(hwndDlg))
                d->focus = hwnd;
            win::chooseRadio(hwnd);
        });
        widget = button;
        break;
    }
    }

    widget->setProperty(kHwndProperty, QVariant::fromValue<qulonglong>(hwnd));
    if (kind == win::ControlKind::Static || kind == win::ControlKind::Icon || kind == win::ControlKind::Other)
        widget->setFocusPolicy(Qt::NoFocus);
    else
        widget->setFocusPolicy(Qt::StrongFocus);
    widget->setGeometry(geometry);
    widget->setEnabled(!(item.style & WS_DISABLED));
    widget->setVisible((item.style & WS_VISIBLE) != 0);
    if (QObject* keys = dialog->findChild<QObject*>(QStringLiteral("pm.dialogkeys"), Qt::FindDirectChildrenOnly))
        widget->installEventFilter(keys);
    host->widget = widget;
    return host;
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
    if (host == nullptr || !host->widget)
        return;
    const QString s = plainText(text);
    if (auto* edit = qobject_cast<QLineEdit*>(host->widget.data())) {
        host->limit->setText(edit, s);
        return;
    }
    host->text.assign(text);
    if (auto* button = qobject_cast<QAbstractButton*>(host->widget.data()))
        button->setText(mnemonicText(text));
    else if (auto* label = qobject_cast<QLabel*>(host->widget.data()); label && host->kind != win::ControlKind::Icon)
        label->setText(s);
}

std::string controlText(HWND hwnd)
{
    ControlHost* host = controlHost(hwnd);
    if (host == nullptr || !host->widget)
        return std::string();
    if (auto* edit = qobject_cast<QLineEdit*>(host->widget.data()))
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
    if (ControlHost* host = controlHost(hwnd); host != nullptr && host->widget)
        if (auto* button = qobject_cast<QAbstractButton*>(host->widget.data()); button && button->isCheckable())
            button->setChecked(checked);
}

bool isChecked(HWND hwnd)
{
    if (ControlHost* host = controlHost(hwnd); host != nullptr && host->widget)
        if (auto* button = qobject_cast<QAbstractButton*>(host->widget.data()))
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

void setFocus(HWND hwnd, bool selectText)
{
    QWidget* w = controlWidget(hwnd);
    if (w == nullptr)
        return;
    w->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(w); edit != nullptr && selectText)
        edit->selectAll();
}

}  // namespace pm::host
