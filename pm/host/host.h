// Host-internal: the Qt host's entries of the port, each defined beside what
// it works on (the application, frames, dialogs and controls, text).
#pragma once

#include "port/port.h"

namespace pm::host {

// Implements the port's host entries on Qt and keeps no data members of its own: captures, modal
// scopes and the measured screen live in the source files that define the entries. A window is
// built in order, createFrame, createClient, then finishFrame, because the client is looked up
// into an existing frame and only the last step shows it.
class QtHost final : public Host {
public:
    bool open() override;
    bool servesThread() override;
    void waitForEvents(int wakeFd) override;
    void forgetWakeFd(int wakeFd) override;
    void close() override;
    // Measures afresh when open() succeeds; otherwise returns the last measurement, copied under a
    // mutex.
    Screen screen() override;

    bool createFrame(HWND frame, const FrameSpec& spec) override;
    // False when the frame has no live widget or the surface got no pixels; the new widget is then
    // deleted and nothing is registered.
    bool createClient(HWND client, HWND frame) override;
    // Without a sizing border the current size is fixed, even when `show` is false.
    void finishFrame(HWND frame, bool show) override;
    void setCapture(HWND hwnd) override;
    void hide(HWND frame) override;
    void destroy(HWND hwnd) override;

    // Scopes nest, and the widget is looked up here, so it must already exist for input elsewhere
    // to be blocked.
    void beginModal(HWND modal) override;
    void endModal(HWND modal, HWND focus) override;
    bool showMessageBox(HWND box, HWND near, std::string_view text, std::string_view caption, USHORT style) override;

    DialogUnits dialogUnits() override;
    bool createDialog(HWND dlg, HWND owner, LONG x, LONG y, LONG cx, LONG cy) override;
    bool createControl(HWND dlg, HWND control, const ControlSpec& spec) override;
    void showDialog(HWND dlg, HWND focus) override;
    void hideDialog(HWND dlg) override;
    void setControlText(HWND control, std::string_view text) override;
    std::string controlText(HWND control) override;
    void setChecked(HWND control, bool checked) override;
    bool isChecked(HWND control) override;
    void setEnabled(HWND hwnd, bool enabled) override;
    void setFocus(HWND control, bool selectText, bool byKeyboard) override;
    void setDefaultButton(HWND dlg, HWND button) override;

    bool measureText(const char* chars, LONG count, TextExtent* extent) override;
    bool drawText(std::uint32_t* bits, LONG cx, LONG cy, LONG x, LONG y, const char* chars, LONG count,
                  std::uint32_t rgb, const RECTL& clip) override;
};

}  // namespace pm::host
