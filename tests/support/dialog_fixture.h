// What the dialog tests share: a main window to own the dialogs, message
// boxes answered and counted instead of shown, and a dialog run with its
// input posted before the modal loop starts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pm/win.h"
#include "tests/support/support.h"

namespace dlgtest {

// The result of a dialog that its input did not end.
inline constexpr USHORT kStillOpen = 0xBEEF;

struct MessageBoxSeen {
    HWND owner;
    std::string text;
    std::string caption;
    USHORT style;
    bool ownerWasOpen;  // the dialog that owns the box was still running
};

inline std::vector<MessageBoxSeen>& messageBoxes()
{
    static std::vector<MessageBoxSeen> seen;
    return seen;
}

inline USHORT AnswerMessageBox(HWND owner, PCSZ text, PCSZ caption, USHORT style)
{
    messageBoxes().push_back(
        {owner, text != nullptr ? text : "", caption != nullptr ? caption : "", style, WinIsWindow(0, owner) != FALSE});
    return MBID_OK;
}

inline MRESULT OwnerWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class DialogTest : public ::testing::Test {
protected:
    // The frame flags of the program's main window; `withResources` says
    // whether module 0 has its menu and icon.
    void SetUp() override { open(true); }

    void open(bool withResources, PFNWP ownerProc = OwnerWndProc)
    {
        messageBoxes().clear();
        support::script::clear();
        support::answerMessageBoxes(AnswerMessageBox);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, 0u);
        ASSERT_TRUE(WinRegisterClass(hab, "DialogOwner", ownerProc, CS_SIZEREDRAW, 0));
        ULONG flags = withResources ? 0x00004C3F : 0x00000C3B;
        frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "DialogOwner", nullptr, 0, 0, 1, &client);
        ASSERT_NE(frame, 0u);
    }

    void TearDown() override
    {
        support::script::clear();
        support::answerMessageBoxes(nullptr);
        if (frame != 0)
            WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    // Runs dialog `id` with the input scripted so far; should the input not
    // end it, it ends with kStillOpen instead of waiting for a user.
    USHORT run(PFNWP proc, USHORT id, void* param)
    {
        support::script::call([](HWND hwnd) { WinDismissDlg(hwnd, kStillOpen); });
        const USHORT result = WinDlgBox(HWND_DESKTOP, client, proc, 0, id, param);
        support::script::clear();
        return result;
    }

    // Replaces the text of the focused entry field as a user would.
    static void retype(const std::string& text)
    {
        support::script::key(VK_END);
        for (int i = 0; i < 48; ++i)
            support::script::key(VK_BACKSPACE);
        support::script::type(text);
    }

    static std::string itemText(HWND hwnd, USHORT id)
    {
        char buffer[64];
        WinQueryDlgItemText(hwnd, id, sizeof buffer, buffer);
        return buffer;
    }

    // The control with the focus in dialog `hwndDlg`, the innermost one
    // running; 0 when the dialog itself has it.
    static HWND focusOf(HWND hwndDlg)
    {
        EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), hwndDlg);
        const HWND focus = WinQueryFocus(HWND_DESKTOP);
        return focus != hwndDlg ? focus : 0;
    }

    static bool checked(HWND hwndDlg, USHORT id)
    {
        return SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, nullptr, nullptr)) != 0;
    }

    HAB hab = 0;
    HMQ hmq = 0;
    HWND frame = 0;
    HWND client = 0;
};

}  // namespace dlgtest
