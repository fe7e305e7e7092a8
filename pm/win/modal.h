// Layer-internal: the one modal loop of message boxes and dialogs.
#pragma once

#include <type_traits>

#include "pm/observe.h"
#include "pm/win.h"

namespace pm::win {

// Runs the calling thread's messages through WinGetMsg and WinDispatchMsg,
// so that painting and posted messages go on, until `ended(context)` holds,
// with `modal` modal to the program's other windows (host::beginModal) for
// the time. Then the keyboard focus goes back to the modal window this one
// ran inside, or, outside any, to `owner`. Returns false when the loop met
// WM_QUIT instead: it is posted again, so that the program's own loop ends
// too.
bool runModal(HWND modal, HWND owner, layer::ModalKind kind, bool (*ended)(void*), void* context);

// Whether a modal loop runs for a window that `hwnd` is not part of (the
// modal window or one of its descendants): its input goes nowhere meanwhile.
bool blockedByModal(HWND hwnd);

template <typename F>
bool runModal(HWND modal, HWND owner, layer::ModalKind kind, F&& ended)
{
    return runModal(
        modal, owner, kind, [](void* c) { return (*static_cast<std::remove_reference_t<F>*>(c))(); }, &ended);
}

}  // namespace pm::win
