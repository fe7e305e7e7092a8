// The dialog manager's tests share a form of their own: a label, two
// fields, a radio group and three buttons, run by a procedure that records
// what it sees, with a main window to own it.
#pragma once

#include <functional>
#include <span>

#include "pm/rc.h"
#include "port/port.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/sequence.h"

namespace forms {

using dlgtest::DialogTest;
using dlgtest::kStillOpen;
using pm::host::DialogUnits;
namespace script = support::script;

constexpr ULONG kFrame = WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;
constexpr ULONG kLabel = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT;
constexpr ULONG kEntry = WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOSCROLL | ES_MARGIN;
constexpr ULONG kFirstRadio = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr ULONG kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr ULONG kDefault = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT;
constexpr ULONG kButton = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON;

constexpr USHORT kEntryA = 101, kEntryB = 102, kOne = 111, kTwo = 112, kThree = 113, kApply = 3;

// Template order is the cycle order: label, two fields, a radio group, and
// three buttons.
constexpr rc::Control kFormControls[] = {
    {WC_STATIC_INDEX, kLabel, "Name:", 8, 80, 40, 8, rc::kNoId},
    {WC_ENTRYFIELD_INDEX, kEntry, "", 56, 80, 60, 8, kEntryA},
    {WC_ENTRYFIELD_INDEX, kEntry, "", 56, 64, 60, 8, kEntryB},
    {WC_BUTTON_INDEX, kFirstRadio, "One", 8, 48, 50, 12, kOne},
    {WC_BUTTON_INDEX, kRadio, "Two", 8, 36, 50, 12, kTwo},
    {WC_BUTTON_INDEX, kRadio, "Three", 60, 36, 50, 12, kThree},
    {WC_BUTTON_INDEX, kDefault, "OK", 8, 8, 40, 14, DID_OK},
    {WC_BUTTON_INDEX, kButton, "Cancel", 56, 8, 40, 14, DID_CANCEL},
    {WC_BUTTON_INDEX, kButton, "~Apply", 104, 8, 40, 14, kApply},
};
constexpr rc::Dialog kForm = {kFrame, FCF_DLGBORDER, 20, 30, 160, 100, kFormControls};

// No tab stop and no button at all.
constexpr rc::Control kBareControls[] = {
    {WC_STATIC_INDEX, kLabel, "Nothing to do here", 8, 8, 100, 8, rc::kNoId},
};
constexpr rc::Dialog kBare = {kFrame, FCF_DLGBORDER, 0, 0, 120, 24, kBareControls};
// Placed far off the screen.
constexpr rc::Dialog kAway = {kFrame, FCF_DLGBORDER, 30000, -30000, 120, 24, kBareControls};

constexpr auto kFormBytes = rc::encodeDialog<rc::dialogSize(kForm)>(kForm);
constexpr auto kBareBytes = rc::encodeDialog<rc::dialogSize(kBare)>(kBare);
constexpr auto kAwayBytes = rc::encodeDialog<rc::dialogSize(kAway)>(kAway);
constexpr std::uint8_t kGarbage[] = {0x20, 0x00, 0x00, 0x00, 0xB5, 0x01, 0x0E, 0x00, 0x01, 0x00, 0xFF, 0xFF};
constexpr std::array<std::uint8_t, 200> kTruncated = [] {
    std::array<std::uint8_t, 200> a{};
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = kFormBytes[i];
    return a;
}();

constexpr USHORT IDD_FORM = 100, IDD_BARE = 101, IDD_AWAY = 102, IDD_GARBAGE = 103, IDD_TRUNCATED = 104;
constexpr rc::Resource kTable[] = {
    {RT_DIALOG, IDD_FORM, kFormBytes},  {RT_DIALOG, IDD_BARE, kBareBytes},      {RT_DIALOG, IDD_AWAY, kAwayBytes},
    {RT_DIALOG, IDD_GARBAGE, kGarbage}, {RT_DIALOG, IDD_TRUNCATED, kTruncated},
};

using support::Follows;
using Steps = std::vector<support::Step>;

inline support::Recorder<support::Message> seen;
// What the dialog saw besides its commands and notifications.
inline const std::function<bool(const support::Message&)> notAnAction = [](const support::Message& m) {
    return m.msg != WM_COMMAND && m.msg != WM_CONTROL;
};
inline void* initParam = nullptr;
inline std::function<MRESULT(HWND)> onInit;

// Records what the dialog sees; OK ends with 100, Cancel with 200, and
// everything else is the default's.
inline MRESULT FormDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WM_PAINT && msg != WM_CHAR)
        support::record(seen, hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_INITDLG:
        initParam = PVOIDFROMMP(mp2);
        if (onInit)
            return onInit(hwnd);
        break;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_OK) {
            WinDismissDlg(hwnd, 100);
            return nullptr;
        }
        if (SHORT1FROMMP(mp1) == DID_CANCEL) {
            WinDismissDlg(hwnd, 200);
            return nullptr;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

inline ULONG command(USHORT id) { return id; }
inline ULONG control(USHORT id) { return id | (static_cast<ULONG>(BN_CLICKED) << 16); }

class Manager : public DialogTest {
protected:
    void SetUp() override
    {
        previous = rc::bindModuleResources(kTable);
        seen.clear();
        initParam = nullptr;
        onInit = nullptr;
        open(false);
    }
    void TearDown() override
    {
        DialogTest::TearDown();
        onInit = nullptr;
        rc::bindModuleResources(previous);
    }
    USHORT run(USHORT id = IDD_FORM, void* param = nullptr) { return DialogTest::run(FormDlgProc, id, param); }
    // The program's own loop, run after the dialog, ends at WM_QUIT within
    // a bounded number of messages.
    void expectLoopEndsAtOnce()
    {
        QMSG qmsg;
        int dispatched = 0;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
            WinDispatchMsg(hab, &qmsg);
            ASSERT_LT(++dispatched, 10000);
        }
        EXPECT_EQ(qmsg.msg, WM_QUIT);
    }
    // Whether the commands and notifications the dialog saw are these, in
    // order.
    static ::testing::AssertionResult Acted(const Steps& actions)
    {
        return Follows(seen.steps(), actions, notAnAction);
    }
    std::span<const rc::Resource> previous;
};

}  // namespace forms
