// Host-internal: modality for message boxes and dialogs (port beginModal).
#pragma once

class QWidget;

namespace pm::host {

// Shows top-level widget `window`, a message box or dialog that the layer
// runs modally, above its owner and active. On X11 it is marked modal to
// the window manager (_NET_WM_STATE_MODAL beside the transient-for that its
// parent gives), which then keeps it in front of its owner.
void showModal(QWidget* window);

}  // namespace pm::host
