// The host's keys as the platform's virtual keys.
#include "host/keys.h"

namespace pm::host {

USHORT virtualKey(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<USHORT>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACKSPACE;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Backtab:
        return VK_BACKTAB;
    case Qt::Key_Return:
        return VK_NEWLINE;
    case Qt::Key_Enter:
        return VK_ENTER;
    case Qt::Key_Escape:
        return VK_ESC;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CTRL;
    case Qt::Key_Alt:
        return VK_ALT;
    case Qt::Key_AltGr:
        return VK_ALTGRAF;
    case Qt::Key_CapsLock:
        return VK_CAPSLOCK;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return VK_SCRLLOCK;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_Print:
        return VK_PRINTSCRN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_PageUp:
        return VK_PAGEUP;
    case Qt::Key_PageDown:
        return VK_PAGEDOWN;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    default:
        return 0;
    }
}

UCHAR scanCode(quint32 nativeCode, QStringView platform)
{
    // X11 and Wayland both report the kernel's key code plus 8. Below 89 the
    // kernel's codes are the keyboard's own scan codes (Esc 1 to F12 0x58);
    // the keys above have scan codes of two bytes or none, which one byte
    // cannot tell apart, so they report none rather than a wrong one.
    if (platform != u"xcb" && !platform.startsWith(u"wayland"))
        return 0;
    if (nativeCode < 8 + 1 || nativeCode > 8 + 0x58)
        return 0;
    const quint32 code = nativeCode - 8;
    // 0x54 and 0x55 are keys of other keyboards, not these scan codes.
    if (code == 0x54 || code == 0x55)
        return 0;
    return static_cast<UCHAR>(code);
}

}  // namespace pm::host
