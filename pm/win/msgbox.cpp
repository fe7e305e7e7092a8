// Message boxes: application-modal, run by the modal loop that dialogs use,
// so that painting and posted messages go on meanwhile. The box itself is
// the host's; it is a window of the layer, and its answer reaches the loop
// as a message to that window.
#include <string_view>

#include "pm/layer.h"
#include "pm/observe.h"
#include "port/port.h"
#include "win/cp437.h"
#include "win/modal.h"
#include "win/window.h"

namespace pm::win {
namespace {

constexpr USHORT WM_ANSWERED = 0x0FF0;

struct Answer {
    bool given = false;
    USHORT result = MBID_OK;
};

MRESULT MessageBoxWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_ANSWERED) {
        if (auto* answer = static_cast<Answer*>(PVOIDFROMMP(mp2))) {
            answer->result = SHORT1FROMMP(mp1);
            answer->given = true;
        }
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The answer of each box that is up, by window. Never destroyed, as the
// windows' table.
std::vector<std::pair<HWND, Answer*>>& pending()
{
    static auto& list = *new std::vector<std::pair<HWND, Answer*>>;
    return list;
}

}  // namespace
}  // namespace pm::win

void pm::port::answered(HWND box, USHORT result)
{
    using namespace pm::win;
    for (const auto& [hwnd, answer] : pending())
        if (hwnd == box)
            WinPostMsg(box, WM_ANSWERED, MPFROMSHORT(result), MPFROMP(answer));
}

using namespace pm;
using namespace pm::win;

namespace {
pm::layer::MessageBoxObserver* boxObserver = nullptr;
}

void pm::layer::observeMessageBoxes(MessageBoxObserver* observer) { boxObserver = observer; }

USHORT WinMessageBox(HWND, HWND owner, PCSZ text, PCSZ caption, USHORT, USHORT style)
{
    if (boxObserver != nullptr)
        if (const USHORT answer = boxObserver->showing(owner, text, caption, style); answer != 0)
            return answer;
    if (!currentQueue() || !pm::port::host().open())
        return MBID_ERROR;

    Answer answer;
    CreateParams params;
    params.parent = HWND_DESKTOP;
    params.owner = owner;
    params.proc = MessageBoxWndProc;
    const HWND box = create(params);
    if (box == 0)
        return MBID_ERROR;
    const std::string shown = utf8FromCp437(text != nullptr ? text : "");
    // Above and centred on the window that owns it, a dialog or a frame:
    // a box owned by a dialog must not go behind it.
    const HWND near = nativeAncestor(owner, {Native::Client, Native::Frame, Native::Dialog});
    if (auto w = find(box))
        w->native = Native::MessageBox;
    // Waiting for the answer before the box shows: a host may answer at once.
    pending().emplace_back(box, &answer);
    if (!pm::port::host().showMessageBox(box, near, shown, utf8FromCp437(caption != nullptr ? caption : ""), style)) {
        std::erase(pending(), std::make_pair(box, &answer));
        WinDestroyWindow(box);
        return MBID_ERROR;
    }
    // Closing the program while the box is up ends the box, then the
    // program's loop: the answer stays the one the box would give to OK.
    runModal(box, owner, layer::ModalKind::MessageBox, [&] { return answer.given; });
    std::erase(pending(), std::make_pair(box, &answer));
    WinDestroyWindow(box);
    layer::trace("msgbox-end %u", static_cast<unsigned>(answer.result));
    return answer.result;
}
