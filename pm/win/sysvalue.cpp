// System values, from the host's measure of the screen, in pels.
#include "port/port.h"

LONG WinQuerySysValue(HWND desktop, SHORT index)
{
    if (desktop != HWND_DESKTOP)
        return 0;
    const pm::host::Screen s = pm::port::host().screen();
    switch (index) {
    case SV_CXSCREEN:
        return s.cx;
    case SV_CYSCREEN:
        return s.cy;
    // The client area of a maximised frame without a menu: the work area
    // less what the host's window manager keeps around a maximised frame.
    case SV_CXFULLSCREEN:
        return s.maximised.cx;
    case SV_CYFULLSCREEN:
        return s.maximised.cy;
    case SV_CYMENU:
        return s.cyMenu;
    default:
        return 0;
    }
}
