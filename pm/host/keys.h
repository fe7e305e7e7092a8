// Host-internal: the host's keyboard state in the platform's terms, shared
// by the client window and the dialogs.
#pragma once

#include <QStringView>
#include <Qt>

#include "port/port.h"

namespace pm::host {

// The KC_ shift-state flags of a WM_CHAR for the host's modifiers.
inline USHORT modifierFlags(Qt::KeyboardModifiers m)
{
    USHORT flags = 0;
    if (m & Qt::ShiftModifier)
        flags |= KC_SHIFT;
    if (m & Qt::ControlModifier)
        flags |= KC_CTRL;
    if (m & Qt::AltModifier)
        flags |= KC_ALT;
    return flags;
}

// The VK_ code of a host key, or 0 for a key that has none.
USHORT virtualKey(int key);

// The platform's scan code of a key from the native code that the host's
// platform `platform` (its plugin's name) reports, or 0 where it is not
// known.
UCHAR scanCode(quint32 nativeCode, QStringView platform);

}  // namespace pm::host
