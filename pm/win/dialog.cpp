// The dialog manager: modal dialogs built from templates, the default dialog
// procedure with the keyboard interface, and the dialog item calls.
#include "win/dialog.h"

#include <algorithm>
#include <cstdio>

#include "pm/layer.h"
#include "port/port.h"
#include "res/dialog.h"
#include "res/icon.h"
#include "win/control.h"
#include "win/cp437.h"
#include "win/loop.h"
#include "win/modal.h"
#include "win/window.h"

namespace pm::win {
namespace {

// The running dialogs, innermost last. Main thread only, like the dialogs.
// Never destroyed, as the windows' table.
std::vector<Dialog*>& running()
{
    static auto& list = *new std::vector<Dialog*>;
    return list;
}

// A window that no longer exists has style 0, so it counts as neither visible, a tab stop nor a
// group start.
ULONG styleOf(HWND hwnd)
{
    const auto w = find(hwnd);
    return w ? w->style : 0;
}

// The style is read from the window table on each call, so a control that the program has just
// disabled or enabled is judged by its present state.
bool canFocus(const DialogControl& c)
{
    if (c.kind != ControlKind::Entry && c.kind != ControlKind::PushButton && c.kind != ControlKind::RadioButton)
        return false;
    const ULONG style = styleOf(c.hwnd);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Gives -1 for the dialog's own frame as well as for foreign windows; callers use that to tell a
// control from the frame.
int indexOf(const Dialog& dialog, HWND hwnd)
{
    for (std::size_t i = 0; i < dialog.controls.size(); ++i)
        if (dialog.controls[i].hwnd == hwnd)
            return static_cast<int>(i);
    return -1;
}

// The controls of the group that control `i` belongs to: from the WS_GROUP
// control at or before it up to the next WS_GROUP control.
std::pair<int, int> groupOf(const Dialog& dialog, int i)
{
    // The result is half open. With WS_GROUP on controls 0, 2 and 5, control 3 gives {2, 5}, which
    // is controls 2 to 4. Without a WS_GROUP control before it, the group starts at control 0.
    const int n = static_cast<int>(dialog.controls.size());
    int first = i;
    while (first > 0 && !(styleOf(dialog.controls[first].hwnd) & WS_GROUP))
        --first;
    int last = i + 1;
    while (last < n && !(styleOf(dialog.controls[last].hwnd) & WS_GROUP))
        ++last;
    return {first, last};
}

MRESULT DialogCreateProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    // The dialog procedure takes over after creation; WM_CREATE is the
    // frame's own and is not shown to it.
    if (msg == WM_CREATE)
        return nullptr;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Ordinary windows are accepted too, so an item message can reach a child of a window that is not
// a dialog. The text calls add isControl() to narrow this to the controls of a running dialog.
HWND controlOf(HWND hwndDlg, USHORT id)
{
    if (!findDialog(hwndDlg) && !find(hwndDlg))
        return 0;
    return WinWindowFromID(hwndDlg, id);
}

bool isControl(HWND hwnd) { return dialogOf(hwnd) != nullptr && findDialog(hwnd) == nullptr; }

// What a control shows, in code page 437: a character that it lacks reads
// as '?'.
std::string controlText(HWND hwnd)
{
    std::string text;
    cp437FromUtf8(pm::port::host().controlText(hwnd), &text);
    return text;
}

}  // namespace

Dialog* findDialog(HWND hwnd)
{
    for (Dialog* d : running())
        if (d->hwnd == hwnd)
            return d;
    return nullptr;
}

// Unlike findDialog(), which matches the frame alone, this accepts either the frame or one of its
// controls.
Dialog* dialogOf(HWND hwnd)
{
    if (hwnd == 0)
        return nullptr;
    for (Dialog* d : running()) {
        if (d->hwnd == hwnd || indexOf(*d, hwnd) >= 0)
            return d;
    }
    return nullptr;
}

Dialog* activeDialog() { return running().empty() ? nullptr : running().back(); }

// The pointer goes into the dialog's vector of controls, so it must not be kept across anything
// that adds a control.
DialogControl* controlRecord(HWND hwnd)
{
    Dialog* dialog = dialogOf(hwnd);
    const int i = dialog != nullptr ? indexOf(*dialog, hwnd) : -1;
    return i >= 0 ? &dialog->controls[std::size_t(i)] : nullptr;
}

// Only the low type bits of the style are compared, since the rest carry flags such as BS_DEFAULT.
// A kind of Other still gets a window and a host control, but canFocus() refuses it.
ControlKind controlKind(USHORT classIndex, ULONG style)
{
    switch (classIndex) {
    case WC_STATIC_INDEX:
        return (style & 0x7F) == SS_ICON ? ControlKind::Icon : ControlKind::Static;
    case WC_ENTRYFIELD_INDEX:
        return ControlKind::Entry;
    case WC_BUTTON_INDEX:
        switch (style & 0x0F) {
        case BS_PUSHBUTTON:
            return ControlKind::PushButton;
        case BS_AUTORADIOBUTTON:
            return ControlKind::RadioButton;
        default:
            return ControlKind::Other;
        }
    default:
        return ControlKind::Other;
    }
}

// Walks the controls in template order, wrapping at both ends, and gives 0 when none can be
// reached. The walk takes n steps, so the last one comes back to `from` itself: a dialog with a
// single tab stop keeps its focus there.
HWND nextTabStop(const Dialog& dialog, HWND from, bool forward)
{
    const int n = static_cast<int>(dialog.controls.size());
    if (n == 0)
        return 0;
    int i = indexOf(dialog, from);
    // Start one step outside the range. With 4 controls, forward starts at 3 and first tries 0;
    // backward starts at 0 and first tries 3.
    if (i < 0)
        i = forward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative, so n is added before the second modulo:
        // -1 becomes 3 when n is 4.
        const int j = ((forward ? i + step : i - step) % n + n) % n;
        const DialogControl& c = dialog.controls[j];
        if ((styleOf(c.hwnd) & WS_TABSTOP) && canFocus(c)) {
            // Tab lands on the checked button of a radio group.
            if (c.kind == ControlKind::RadioButton) {
                // The checked button need not have WS_TABSTOP itself. If no button of the group is
                // checked, the tab stop that was found takes the focus.
                const auto [first, last] = groupOf(dialog, j);
                for (int k = first; k < last; ++k) {
                    const DialogControl& r = dialog.controls[k];
                    if (r.kind == ControlKind::RadioButton && canFocus(r) && pm::port::host().isChecked(r.hwnd))
                        return r.hwnd;
                }
            }
            return c.hwnd;
        }
    }
    return 0;
}

// The same wrap as in nextTabStop, but within the group and regardless of WS_TABSTOP. In group {2,
// 5}, going forward from control 4 gives 2 + (2 + 1) % 3 = 2. The walk stops short of `from`, so a
// control with no other focusable one in its group gives 0.
HWND nextInGroup(const Dialog& dialog, HWND from, bool forward)
{
    const int i = indexOf(dialog, from);
    if (i < 0)
        return 0;
    const auto [first, last] = groupOf(dialog, i);
    const int n = last - first;
    for (int step = 1; step < n; ++step) {
        const int j = first + (((i - first) + (forward ? step : -step)) % n + n) % n;
        if (canFocus(dialog.controls[j]))
            return dialog.controls[j].hwnd;
    }
    return 0;
}

HWND firstFocus(const Dialog& dialog)
{
    // This loop only finds out whether there is a tab stop. The choice is left to nextTabStop(),
    // so that opening a dialog follows the same checked radio button rule as Tab. Handle 0 matches
    // no control, which makes the walk start at the first one.
    for (const DialogControl& c : dialog.controls)
        if ((styleOf(c.hwnd) & WS_TABSTOP) && canFocus(c))
            return nextTabStop(dialog, 0, true);
    // No tab stop: the first control that can take the focus at all.
    for (const DialogControl& c : dialog.controls)
        if (canFocus(c))
            return c.hwnd;
    return 0;
}

// The button that Enter presses, or 0 for none. A focused push button comes before the template's
// default.
HWND enterButton(const Dialog& dialog)
{
    const int focused = indexOf(dialog, dialog.focus);
    if (focused >= 0 && dialog.controls[focused].kind == ControlKind::PushButton &&
        canFocus(dialog.controls[focused]))
        return dialog.focus;
    // The first default button decides: when it is hidden or disabled, Enter presses nothing and
    // no other button is tried.
    for (const DialogControl& c : dialog.controls)
        if (c.kind == ControlKind::PushButton && (styleOf(c.hwnd) & BS_DEFAULT))
            return canFocus(c) ? c.hwnd : 0;
    return 0;
}

// A handle that is not a control of this dialog, 0 included, changes nothing, so callers may pass
// the result of a search that found nothing.
void focusControl(Dialog& dialog, HWND hwnd, FocusMove move)
{
    if (indexOf(dialog, hwnd) < 0)
        return;
    // Must be set before showEnterButton(), which works out the emphasis from dialog.focus.
    dialog.focus = hwnd;
    pm::port::host().setFocus(hwnd, move == FocusMove::Opening || move == FocusMove::Tab,
                              move == FocusMove::Tab || move == FocusMove::Arrow);
    showEnterButton(dialog);
}

void showEnterButton(const Dialog& dialog)
{
    // The default emphasis follows the focus onto a push button, and goes
    // back to the template's default button when the focus leaves them.
    pm::port::host().setDefaultButton(dialog.hwnd, enterButton(dialog));
}

// Selects a radio button for the user, by click or arrow key, and does nothing for any other
// control. The program's own BM_SETCHECK does not come through here: it neither clears the rest of
// the group nor sends a notification.
void chooseRadio(HWND hwnd)
{
    Dialog* dialog = dialogOf(hwnd);
    const auto w = find(hwnd);
    if (dialog == nullptr || !w)
        return;
    const int i = indexOf(*dialog, hwnd);
    if (i < 0 || dialog->controls[i].kind != ControlKind::RadioButton)
        return;
    const auto [first, last] = groupOf(*dialog, i);
    for (int k = first; k < last; ++k) {
        const DialogControl& c = dialog->controls[k];
        if (c.kind == ControlKind::RadioButton && c.hwnd != hwnd)
            pm::port::host().setChecked(c.hwnd, false);
    }
    pm::port::host().setChecked(hwnd, true);
    // Posted, not sent, so the dialog procedure sees it later from the message loop, when the
    // group is already up to date. It is posted even if the button was checked before.
    WinPostMsg(dialog->hwnd, WM_CONTROL, MPFROM2SHORT(w->id, BN_CLICKED), MPFROMLONG(hwnd));
}

// The platform measures y upward from the bottom of the frame, the host downward from its top. If
// du.y doubled its argument, a frame 100 high with a control at y 10 and height 12 would give
// bottom 20, top 44 and height 200, so the host's top is 156 and its height 24.
host::Rect controlRect(const DialogUnits& du, int frameCy, int x, int y, int cx, int cy)
{
    const int left = du.x(x);
    const int right = du.x(x + cx);
    const int bottom = du.y(y);
    // Edges are converted and then subtracted, instead of converting cx and cy directly. Controls
    // that touch in dialog units thus share a pixel edge however the units round.
    const int top = du.y(y + cy);
    const int height = du.y(frameCy);
    return host::Rect{left, height - top, right - left, top - bottom};
}

}  // namespace pm::win

// --- What the host reports -----------------------------------------------

void pm::port::focused(HWND control)
{
    // Only records what the host has already done, without calling setFocus() back. The frame's
    // handle is ignored because dialog.focus holds a control or 0.
    if (pm::win::Dialog* dialog = pm::win::dialogOf(control); dialog != nullptr && dialog->hwnd != control) {
        dialog->focus = control;
        pm::win::showEnterButton(*dialog);
    }
}

void pm::port::clicked(HWND control)
{
    // While another modal window blocks this control, neither the focus record nor a radio group
    // may change.
    if (pm::win::blockedByModal(control))
        return;
    focused(control);
    pm::win::chooseRadio(control);
}

// Returns whether the key belongs to the dialog; with onlyAsk it answers without posting anything.
// The key is posted to the frame, so the program's dialog procedure sees it first and
// WinDefDlgProc acts on it only if it is passed on.
bool pm::port::dialogKey(HWND hwnd, USHORT vk, USHORT flags, bool onlyAsk)
{
    using namespace pm::win;
    const Dialog* dialog = dialogOf(hwnd);
    if (dialog == nullptr)
        return false;
    if (vk == VK_TAB && (flags & KC_SHIFT))
        vk = VK_BACKTAB;
    USHORT character = 0;
    switch (vk) {
    case VK_NEWLINE:
    case VK_ENTER:
        character = '\r';
        break;
    case VK_ESC:
        character = 0x1B;
        break;
    case VK_TAB:
        character = '\t';
        break;
    case VK_BACKTAB:
    case VK_UP:
    case VK_DOWN:
        break;
    // An entry field moves its cursor with these.
    case VK_LEFT:
    case VK_RIGHT:
        if (const DialogControl* c = controlRecord(hwnd); c != nullptr && c->kind == ControlKind::Entry)
            return false;
        break;
    default:
        return false;
    }
    if (onlyAsk)
        return true;
    // WinDefDlgProc ignores a WM_CHAR without this flag. KC_CHAR is added only for the keys given
    // a character above; back tab and the arrows have none.
    flags |= KC_VIRTUALKEY;
    if (character != 0)
        flags |= KC_CHAR;
    // One keystroke, as the platform counts repeats.
    postInput(dialog->hwnd, WM_CHAR, MPFROMLONG(flags | (1u << 16)), MPFROM2SHORT(character, vk));
    return true;
}

// Judges a change the user made to an entry field. False refuses it; true accepts it, with *text
// and *cursor rewritten if it had to be shortened. *cursor is used as an index into the code page
// form, where each character is one byte.
bool pm::port::editing(HWND control, std::string* text, int* cursor)
{
    using namespace pm::win;
    DialogControl* c = controlRecord(control);
    if (c == nullptr || c->kind != ControlKind::Entry)
        return false;
    std::string typed;
    // One character that the code page lacks refuses the whole change; the '?' substitute is never
    // accepted as typed text.
    if (!cp437FromUtf8(*text, &typed))
        return false;
    // A longer text set by the program stays whole (cutting it would change
    // the value it shows); the user can only shorten it. A paste keeps its
    // first characters, as many as fit, and a key past the limit does
    // nothing.
    const std::size_t room = std::max<std::size_t>(std::size_t(std::max(c->textLimit, 0)), c->entered.size());
    if (typed.size() > room) {
        // The text before the change fitted, so at least `excess`
        // characters were put in, and they end at the cursor.
        const std::size_t excess = typed.size() - room;
        if (*cursor < 0 || std::size_t(*cursor) < excess || std::size_t(*cursor) > typed.size())
            return false;
        // With limit 5, pasting "WXYZ" after the 'a' of "abc" gives "aWXYZbc" with the cursor at
        // 5. The excess is 2, so the characters at 3 and 4 go, leaving "aWXbc" with the cursor at
        // 3. If the result equals the previous text, nothing fitted and the change is refused.
        typed.erase(std::size_t(*cursor) - excess, excess);
        if (typed == c->entered)
            return false;
        *cursor -= static_cast<int>(excess);
        *text = utf8FromCp437(typed);
    }
    // The accepted text is what the next change is measured against, so an overlong text loses its
    // extra room as the user shortens it.
    c->entered = typed;
    return true;
}

using namespace pm;
using namespace pm::win;

namespace {

// Gathers what the host needs to show one control, with its text turned to UTF-8 and its place in
// pixels. An icon that is missing or cannot be parsed leaves the picture unset and does not stop
// the dialog.
host::ControlSpec controlSpec(const res::DialogItem& item, ControlKind kind, const DialogUnits& du, int frameCy,
                              HMODULE module)
{
    host::ControlSpec spec;
    spec.kind = kind;
    spec.id = item.id;
    spec.style = item.style;
    spec.text = utf8FromCp437(item.text);
    spec.rect = controlRect(du, frameCy, item.x, item.y, item.cx, item.cy);
    spec.units = du;
    if (kind == ControlKind::Icon) {
        // The picture of the pointer resource the text names; a size of 0 by
        // 0 takes the icon's own.
        if (item.iconId)
            if (const auto icon = res::loadIcon(module, *item.iconId))
                spec.icon = host::Picture{icon->width, icon->height, icon->argb};
        spec.iconOwnSize = item.cx == 0 && item.cy == 0;
    }
    return spec;
}

}  // namespace

// Runs a modal dialog and returns only once it has ended. The frame and controls are made hidden,
// WM_INITDLG lets the program fill them in, and then the modal loop runs until WinDismissDlg()
// sets the result or the window is gone.
USHORT WinDlgBox(HWND, HWND owner, PFNWP proc, HMODULE module, USHORT id, PVOID createParams)
{
    const std::shared_ptr<Queue> q = currentQueue();
    if (proc == nullptr || !q || !pm::port::host().open())
        return DID_ERROR;
    const auto tmpl = res::loadDialog(module, id);
    if (!tmpl)
        return DID_ERROR;
    if (!find(owner))
        owner = 0;

    const DialogUnits du = pm::port::host().dialogUnits();
    // The window the dialog is placed against: its owner, when that is on
    // the screen.
    HWND near = 0;
    if (const auto w = find(owner))
        if (w->native == Native::Client || w->native == Native::Dialog || w->native == Native::Control)
            near = owner;
    // Lives on this stack frame while running() holds a pointer to it. Once it is added there, no
    // path may leave this function before the erase near the end.
    Dialog dialog;
    dialog.owner = owner;
    CreateParams frame;
    frame.parent = HWND_DESKTOP;
    frame.owner = owner;
    frame.proc = DialogCreateProc;
    // Shown once it is filled in, whatever the template says.
    frame.style = tmpl->frame.style & ~WS_VISIBLE;
    frame.id = tmpl->frame.id;
    dialog.hwnd = create(frame, [&](Window& w) {
        if (!pm::port::host().createDialog(w.hwnd, near, du.x(tmpl->frame.x), du.y(tmpl->frame.y), du.x(tmpl->frame.cx),
                                           du.y(tmpl->frame.cy)))
            return false;
        w.native = Native::Dialog;
        return true;
    });
    if (dialog.hwnd == 0)
        return DID_ERROR;
    // Registered before the controls and WM_INITDLG, because the item, focus and dismiss calls
    // find the dialog through this list.
    running().push_back(&dialog);

    for (const res::DialogItem& item : tmpl->controls) {
        const ControlKind kind = controlKind(item.classIndex, item.style);
        CreateParams control;
        control.parent = dialog.hwnd;
        control.owner = dialog.hwnd;
        control.proc = ControlWndProc;
        control.style = item.style;
        control.id = item.id;
        const host::ControlSpec spec = controlSpec(item, kind, du, tmpl->frame.cy, module);
        const HWND hwnd = create(control, [&](Window& w) {
            if (!pm::port::host().createControl(dialog.hwnd, w.hwnd, spec))
                return false;
            w.native = Native::Control;
            return true;
        });
        // The template's text is already in code page 437, so it also serves as the first accepted
        // text for editing().
        if (hwnd != 0)
            dialog.controls.push_back(DialogControl{hwnd, kind, kDefaultTextLimit, item.text});
    }

    // Until now DialogCreateProc has answered for the frame, so the program's procedure is not
    // called while controls are still being made.
    if (auto w = find(dialog.hwnd))
        w->proc = proc;
    // Evaluated afresh at each call. Focus item 1 is controls[0]; 0, the frame, and numbers past
    // the last control fall back to firstFocus().
    auto initialFocus = [&] {
        // The template's focus item counts from the frame (item 0).
        if (tmpl->focusItem && *tmpl->focusItem >= 1 && *tmpl->focusItem <= dialog.controls.size())
            return dialog.controls[*tmpl->focusItem - 1].hwnd;
        return firstFocus(dialog);
    };
    const MRESULT focusSet = WinSendMsg(dialog.hwnd, WM_INITDLG, MPFROMLONG(initialFocus()), createParams);
    // TRUE: the procedure has set the focus itself. The keyboard must reach
    // the dialog all the same, so a TRUE without a focus counts as FALSE.
    // The procedure may have disabled controls meanwhile: choose again.
    if ((LONGFROMMR(focusSet) == 0 || dialog.focus == 0) && find(dialog.hwnd))
        focusControl(dialog, initialFocus(), FocusMove::Opening);

    // A procedure that dismisses the dialog during WM_INITDLG skips the display and the modal
    // loop, and its result is returned directly.
    if (!dialog.dismissed && find(dialog.hwnd)) {
        pm::layer::trace("dialog %u", static_cast<unsigned>(id));
        if (auto w = find(dialog.hwnd))
            w->style |= WS_VISIBLE;
        pm::port::host().showDialog(dialog.hwnd, dialog.focus);
        // The program is ending: the dialog ends as if cancelled.
        if (!runModal(dialog.hwnd, dialog.owner, layer::ModalKind::Dialog,
                      [&] { return dialog.dismissed || !find(dialog.hwnd); }))
            dialog.result = 0;
    }

    // The program may have destroyed the window itself, in which case there is nothing left to
    // hide or destroy.
    const bool destroyedByProgram = !find(dialog.hwnd);
    if (!destroyedByProgram) {
        pm::port::host().hideDialog(dialog.hwnd);
        WinDestroyWindow(dialog.hwnd);
    }
    // Removed only after the destruction, so calls made while the window is being destroyed still
    // find the dialog.
    std::erase(running(), &dialog);
    pm::layer::trace("dialog-end %u %u", static_cast<unsigned>(id), static_cast<unsigned>(dialog.result));
    // Destruction without a dismissal gives no result to return. A dialog that was dismissed first
    // and then destroyed keeps its result.
    if (destroyedByProgram && !dialog.dismissed)
        return DID_ERROR;
    return dialog.result;
}

// Hides the dialog at once but only marks it as ended. WinDlgBox destroys the window when its loop
// sees the mark, so the rest of the dialog procedure can still read the controls. A second call
// replaces the result.
BOOL WinDismissDlg(HWND hwndDlg, USHORT result)
{
    Dialog* dialog = findDialog(hwndDlg);
    if (dialog == nullptr)
        return FALSE;
    dialog->dismissed = true;
    dialog->result = result;
    if (auto w = find(hwndDlg))
        w->style &= ~WS_VISIBLE;
    pm::port::host().hideDialog(hwndDlg);
    return TRUE;
}

// Handles what the program's dialog procedure passes on. Commands are posted back to the same
// dialog, so the program decides what Enter, Escape and a close request do.
MRESULT WinDefDlgProc(HWND hwndDlg, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    Dialog* dialog = findDialog(hwndDlg);
    switch (msg) {
    case WM_INITDLG:
        return MRFROMSHORT(FALSE);
    case WM_COMMAND:
    case WM_CONTROL:
        // Only the dialog procedure ends a dialog; what it leaves is dropped.
        return nullptr;
    case WM_CLOSE:
        // The host's close request acts as Escape, never as the program's end.
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(0, FALSE));
        return nullptr;
    case WM_CHAR: {
        const USHORT flags = SHORT1FROMMP(mp1);
        // Key releases are dropped so that one keystroke acts once.
        if (dialog == nullptr || (flags & KC_KEYUP) || !(flags & KC_VIRTUALKEY))
            return MRFROMSHORT(FALSE);
        switch (SHORT2FROMMP(mp2)) {
        case VK_NEWLINE:
        case VK_ENTER:
            // The key counts as used even when there is no button to press.
            if (const HWND button = enterButton(*dialog)) {
                const auto w = find(button);
                WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(w ? w->id : DID_OK),
                           MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
            }
            return MRFROMSHORT(TRUE);
        case VK_ESC:
            WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
            return MRFROMSHORT(TRUE);
        case VK_TAB:
        case VK_BACKTAB:
            // With no focus yet, Tab starts at the first tab stop and back tab at the last.
            if (const HWND next = nextTabStop(*dialog, dialog->focus, SHORT2FROMMP(mp2) == VK_TAB))
                focusControl(*dialog, next, FocusMove::Tab);
            return MRFROMSHORT(TRUE);
        case VK_UP:
        case VK_LEFT:
        case VK_DOWN:
        case VK_RIGHT: {
            const USHORT vk = SHORT2FROMMP(mp2);
            const bool forward = vk == VK_DOWN || vk == VK_RIGHT;
            // Arrows stay within the group, and landing on a radio button also checks it. Tab, in
            // contrast, moves the focus without changing a choice.
            if (const HWND next = nextInGroup(*dialog, dialog->focus, forward)) {
                focusControl(*dialog, next, FocusMove::Arrow);
                const int i = indexOf(*dialog, next);
                if (dialog->controls[i].kind == ControlKind::RadioButton)
                    chooseRadio(next);
            }
            return MRFROMSHORT(TRUE);
        }
        default:
            return MRFROMSHORT(FALSE);
        }
    }
    default:
        return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
    }
}

// A missing item gives a null result, which a caller cannot tell from a control that answered 0.
MRESULT WinSendDlgItemMsg(HWND hwndDlg, USHORT id, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    const HWND hwnd = controlOf(hwndDlg, id);
    return hwnd != 0 ? WinSendMsg(hwnd, msg, mp1, mp2) : nullptr;
}

// A null text empties the control. EM_SETTEXTLIMIT does not apply here: a longer text is set
// whole.
BOOL WinSetDlgItemText(HWND hwndDlg, USHORT id, PCSZ text)
{
    const HWND hwnd = controlOf(hwndDlg, id);
    if (hwnd == 0 || !isControl(hwnd))
        return FALSE;
    const std::string_view set = text != nullptr ? std::string_view(text) : std::string_view();
    // Recorded before the host is called, so if the host reports the new text through editing(),
    // it already counts as accepted and is not cut to the limit.
    if (DialogControl* c = controlRecord(hwnd))
        c->entered = set;
    pm::port::host().setControlText(hwnd, utf8FromCp437(set));
    return TRUE;
}

USHORT WinQueryDlgItemText(HWND hwndDlg, USHORT id, SHORT size, PSZ buffer)
{
    if (size <= 0 || buffer == nullptr)
        return 0;
    // Terminated first, so a missing control leaves an empty string in the buffer.
    buffer[0] = '\0';
    const HWND hwnd = controlOf(hwndDlg, id);
    if (hwnd == 0 || !isControl(hwnd))
        return 0;
    const std::string text = controlText(hwnd);
    // `size` includes the NUL: "abcdef" with size 5 copies "abcd" and returns 4. The text comes
    // from the host, not from the `entered` record.
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = '\0';
    return static_cast<USHORT>(n);
}

BOOL WinSetDlgItemShort(HWND hwndDlg, USHORT id, USHORT value, BOOL isSigned)
{
    // Room for the longest case, "-32768", with its NUL. The value 0xFFFF is written as "-1" when
    // signed and as "65535" when not.
    char text[8];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<SHORT>(value)));
    else
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    return WinSetDlgItemText(hwndDlg, id, text);
}

BOOL WinQueryDlgItemShort(HWND hwndDlg, USHORT id, PSHORT result, BOOL isSigned)
{
    if (result == nullptr)
        return FALSE;
    const HWND hwnd = controlOf(hwndDlg, id);
    if (hwnd == 0 || !isControl(hwnd))
        return FALSE;
    // The result is written even when the conversion fails, so callers must look at the return
    // value; only a missing control leaves it untouched. An unsigned value above 32767 arrives
    // with the same bits but negative: 40000 reads as -25536 until it is cast back to USHORT.
    const ShortConversion c = convertShort(controlText(hwnd), isSigned != FALSE);
    *result = static_cast<SHORT>(c.value);
    return c.ok ? TRUE : FALSE;
}
