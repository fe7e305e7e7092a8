#include "tests/support/support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariant>
#include <QWidget>
#include <deque>
#include <string>
#include <variant>

#include "gpi/ps.h"
#include "gpi/surface.h"
#include "pm/observe.h"
#include "win/cp437.h"

namespace support {
namespace {

MessageBoxAnswer boxAnswer = nullptr;
DefaultWatch defaultWatch = nullptr;

struct Answerer final : pm::layer::MessageBoxObserver {
    USHORT showing(HWND owner, PCSZ text, PCSZ caption, USHORT style) override
    {
        return boxAnswer != nullptr ? boxAnswer(owner, text, caption, style) : 0;
    }
} answerer;

struct DefaultWatcher final : pm::layer::DefaultProcessingObserver {
    void processed(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2, MRESULT result) override
    {
        if (defaultWatch != nullptr)
            defaultWatch(hwnd, msg, mp1, mp2, result);
    }
} defaultWatcher;

}  // namespace

void answerMessageBoxes(MessageBoxAnswer answer)
{
    boxAnswer = answer;
    pm::layer::observeMessageBoxes(answer != nullptr ? &answerer : nullptr);
}


const pm::gpi::Surface* surfaceOf(HPS hps) { return pm::gpi::surfaceOf(hps); }
HDC openSurfaceDC(pm::gpi::Surface* surface) { return pm::gpi::openSurfaceDC(surface); }
void watchDefaultProcessing(DefaultWatch watch)
{
    defaultWatch = watch;
    pm::layer::observeDefaultProcessing(watch != nullptr ? &defaultWatcher : nullptr);
}

QWidget* widgetOf(HWND hwnd)
{
    if (hwnd == 0 || QCoreApplication::instance() == nullptr)
        return nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        const QVariant v = w->property("pm.hwnd");
        if (v.isValid() && static_cast<HWND>(v.toULongLong()) == hwnd)
            return w;
    }
    return nullptr;
}

namespace script {
namespace {

struct KeyStep {
    USHORT vk;
};
struct TextStep {
    std::string text;
};
struct ClickStep {
    USHORT id;
};
struct CallStep {
    std::function<void(HWND)> action;
};
using Step = std::variant<KeyStep, TextStep, ClickStep, CallStep>;

std::deque<Step>& steps()
{
    static std::deque<Step> queue;
    return queue;
}

struct KeySpec {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

KeySpec keySpec(USHORT vk)
{
    switch (vk) {
    case VK_NEWLINE:
        return {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
    case VK_ENTER:
        return {Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r")};
    case VK_ESC:
        return {Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B))};
    case VK_TAB:
        return {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")};
    case VK_BACKTAB:
        return {Qt::Key_Backtab, Qt::ShiftModifier, QString()};
    case VK_SPACE:
        return {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")};
    case VK_BACKSPACE:
        return {Qt::Key_Backspace, Qt::NoModifier, QString(QChar(0x08))};
    case VK_DELETE:
        return {Qt::Key_Delete, Qt::NoModifier, QString()};
    case VK_HOME:
        return {Qt::Key_Home, Qt::NoModifier, QString()};
    case VK_END:
        return {Qt::Key_End, Qt::NoModifier, QString()};
    case VK_LEFT:
        return {Qt::Key_Left, Qt::NoModifier, QString()};
    case VK_RIGHT:
        return {Qt::Key_Right, Qt::NoModifier, QString()};
    case VK_UP:
        return {Qt::Key_Up, Qt::NoModifier, QString()};
    case VK_DOWN:
        return {Qt::Key_Down, Qt::NoModifier, QString()};
    default:
        return {Qt::Key_unknown, Qt::NoModifier, QString()};
    }
}

void sendKeyEvents(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void runStep(HWND dlg, Step& step)
{
    // Keys go where the keyboard focus is: the dialog's focused control.
    const HWND focus = WinQueryFocus(HWND_DESKTOP);
    QWidget* keyTarget = widgetOf(focus != 0 ? focus : dlg);
    std::visit(
        [&](auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, KeyStep>) {
                if (keyTarget != nullptr) {
                    const KeySpec spec = keySpec(s.vk);
                    sendKeyEvents(keyTarget, spec.key, spec.modifiers, spec.text);
                }
            } else if constexpr (std::is_same_v<T, TextStep>) {
                for (char c : s.text) {
                    if (keyTarget == nullptr)
                        return;
                    const QString text = QString::fromStdString(pm::win::utf8FromCp437(std::string_view(&c, 1)));
                    const QChar ch = text.at(0);
                    const int key = ch.unicode() < 0x80 ? static_cast<int>(ch.toUpper().unicode()) : Qt::Key_unknown;
                    sendKeyEvents(keyTarget, key, Qt::NoModifier, text);
                }
            } else if constexpr (std::is_same_v<T, ClickStep>) {
                QWidget* target = widgetOf(WinWindowFromID(dlg, s.id));
                if (target == nullptr)
                    return;
                const QPointF local(target->width() / 2.0, target->height() / 2.0);
                const QPointF global = target->mapToGlobal(local);
                QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(target, &press);
                QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(target, &release);
            } else {
                s.action(dlg);
            }
        },
        step);
}

// The modal loop has nothing to do: the host delivers what it has, and if
// nothing comes of that, the next step runs, meeting the state the
// previous one left.
bool onIdle(HWND modal, pm::layer::ModalKind kind)
{
    if (kind != pm::layer::ModalKind::Dialog || steps().empty())
        return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QMSG qmsg;
    if (WinPeekMsg(0, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE))
        return true;
    Step step = std::move(steps().front());
    steps().pop_front();
    runStep(modal, step);
    return true;
}

void push(Step step)
{
    pm::layer::setModalIdleHook(onIdle);
    steps().push_back(std::move(step));
}

}  // namespace

void key(USHORT virtualKey) { push(KeyStep{virtualKey}); }
void type(std::string_view text) { push(TextStep{std::string(text)}); }
void click(USHORT id) { push(ClickStep{id}); }
void call(std::function<void(HWND)> action) { push(CallStep{std::move(action)}); }
void clear() { steps().clear(); }
bool empty() { return steps().empty(); }

}  // namespace script
}  // namespace support
