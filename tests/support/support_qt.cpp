// Test support on the Qt host: the host's widget of a window, and a
// script's steps as the user's events on the widgets.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariant>
#include <QWidget>
#include <string>

#include "tests/support/script_steps.h"
#include "tests/support/support.h"
#include "win/cp437.h"

namespace support {

// Searches all widgets of the application on each call, so a widget created or destroyed between
// two steps is accounted for. Without an application object there is nothing to search, and the
// result is null.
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

struct KeySpec {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// Gives the Qt key, modifiers and text that a real key press would carry. A key not listed becomes
// Key_unknown without text, and its events are still sent.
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
    // Qt reports Shift+Tab as a key of its own, with the Shift modifier still set.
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

// sendEvent runs the handlers before it returns and does not take ownership, so the events can
// live on the stack and the press is fully handled before the release.
void sendKeyEvents(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

}  // namespace

// False even when events were handled: onIdle finds out by its own look at the message queue
// whether they left anything to do.
bool deliverHostEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return false;
}

void runUserStep(HWND dlg, const Step& step)
{
    // Keys go where the keyboard focus is: the dialog's focused control.
    const HWND focus = WinQueryFocus(HWND_DESKTOP);
    // Looked up once for the step: all characters of a TextStep go to this widget, even if the
    // focus moves in between. With no focus window the dialog itself gets the keys.
    QWidget* keyTarget = widgetOf(focus != 0 ? focus : dlg);
    std::visit(
        [&](const auto& s) {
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
                    // One byte of code page 437 is one character, so each gets its own press and
                    // release.
                    const QString text = QString::fromStdString(pm::win::utf8FromCp437(std::string_view(&c, 1)));
                    const QChar ch = text.at(0);
                    // Qt's key codes for ASCII letters are the capitals: 'a' (0x61) is sent as key
                    // 0x41 with the text "a". Byte 0x84 is U+00E4, beyond ASCII, so it goes as
                    // Key_unknown and only the text tells what was typed.
                    const int key = ch.unicode() < 0x80 ? static_cast<int>(ch.toUpper().unicode()) : Qt::Key_unknown;
                    sendKeyEvents(keyTarget, key, Qt::NoModifier, text);
                }
            } else if constexpr (std::is_same_v<T, ClickStep>) {
                // The id is looked up in the dialog whose loop is idle; if no widget belongs to
                // it, the step is used up without effect.
                QWidget* target = widgetOf(WinWindowFromID(dlg, s.id));
                if (target == nullptr)
                    return;
                const QPointF local(target->width() / 2.0, target->height() / 2.0);
                const QPointF global = target->mapToGlobal(local);
                // The last button argument is the state after the event: left held down on the
                // press, none on the release.
                QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(target, &press);
                QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(target, &release);
            }
        },
        step);
}

}  // namespace script
}  // namespace support
