// Dialog scripts, chosen once the dialog is up (whichever way it was
// opened): the keys, typing and clicks a user might give it, and its end.
#include <QTest>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "resources/ids.h"
#include "tests/stress/session.h"
#include "tests/support/support.h"

namespace stress {
namespace {

namespace script = support::script;

const char* const kBoundTexts[] = {
    "-2.25", "1.75", "0", "-0", "0.3", "  -1.5  ", "1e-3", "-1e-300", "1e308", "-1e308",
    "1.7976931348623157e308", "1e309", "-1e999", "99999999999999999999999999999999999999", "abc", "", " ",
    "1..2", "--5", "+7", "0x1p3", "inf", "-inf", "nan", "1e", "e5", ".", "-.5", "5.", "1,5", "\x82\xE9\xFB",
    "0.26", "0.2501", "-0.75", "-0.7499", "1e-320", "4e-8", "123456789012345678901234567890123456789",
};

const char* const kLimitTexts[] = {
    "0", "00", "000000000", "abc", "", "65535", "99999", "65536", "1", "2", "10", "50", "100", "500", "1000",
    "-1", "+5", " 42 ", "123456789", "4294967296", "1e3", "12a", "7", "30", "250",
};

std::string RandomBoundText()
{
    if (Chance(0.6))
        return Pick(kBoundTexts);
    char text[64];
    if (Chance(0.8))
        std::snprintf(text, sizeof text, "%.*f", Uniform(0, 17), std::uniform_real_distribution<double>(-3, 3)(rng));
    else {
        const std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        std::snprintf(text, sizeof text, "%.17g", d);
    }
    return text;
}

void Retype(const std::string& text)
{
    script::key(VK_END);
    for (int i = 0; i < 42; ++i)
        script::key(VK_BACKSPACE);
    script::type(text);
}

void Dismiss(HWND dlg)
{
    if (WinIsWindow(0, dlg))
        WinDismissDlg(dlg, FALSE);
}

// How the dialog ends: OK, Cancel, the dialog's own close box, or the
// program's end while it is open.
void ScriptEnd(bool withOk)
{
    switch (Weighted({withOk ? 40 : 0, withOk ? 15 : 0, 20, 10, 6, 5})) {
    case 0:
        script::key(Chance(0.5) ? VK_NEWLINE : VK_ENTER);
        break;
    case 1:
        script::click(DID_OK);
        break;
    case 2:
        script::key(VK_ESC);
        break;
    case 3:
        script::click(DID_CANCEL);
        break;
    case 4:
        script::call([](HWND dlg) { WinPostMsg(dlg, WM_CLOSE, nullptr, nullptr); });
        break;
    default:
        script::call([](HWND) { RequestClose("a dialog"); });
        break;
    }
}

// While a dialog is up the rest of the program goes on: its window is
// resized, the pointer crosses it.
void ScriptInterlude()
{
    script::call([](HWND) {
        if (Chance(0.5))
            Resize();
        else if (QWindow* w = Window())
            QTest::mouseMove(w, QPoint(Uniform(0, 400), Uniform(0, 300)));
    });
}

}  // namespace

void ScriptDialog(HWND dlg)
{
    if (Chance(0.2))
        ScriptInterlude();
    if (WinWindowFromID(dlg, IDC_REALMIN) != 0) {
        for (USHORT id : {IDC_REALMIN, IDC_REALMAX, IDC_IMAGMIN, IDC_IMAGMAX}) {
            if (Chance(0.4)) {
                script::click(id);
                Retype(RandomBoundText());
            }
        }
        ScriptEnd(true);
    } else if (WinWindowFromID(dlg, IDC_COLORS2) != 0) {
        const int n = Uniform(0, 5);
        for (int i = 0; i < n; ++i) {
            switch (Uniform(0, 4)) {
            case 0:
                script::key(Pick({VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}));
                break;
            case 1:
                script::key(Chance(0.5) ? VK_TAB : VK_BACKTAB);
                break;
            case 2:
                script::key(VK_SPACE);
                break;
            default:
                // Disabled modes too: a click on them must change nothing.
                script::click(Pick({IDC_COLORS2, IDC_COLORS16, IDC_COLORS256}));
                break;
            }
        }
        ScriptEnd(true);
    } else if (WinWindowFromID(dlg, IDC_ITERATIONS) != 0) {
        if (Chance(0.8))
            Retype(Chance(0.85) ? std::string(Pick(kLimitTexts)) : std::to_string(Uniform(1, 3000)));
        ScriptEnd(true);
        // After a refused limit the dialog is still up.
        if (Chance(0.5)) {
            Retype(std::to_string(Uniform(1, 800)));
            script::key(VK_NEWLINE);
        }
    } else {
        ScriptEnd(true);
    }
    // Whatever the user did, the dialog ends.
    script::key(VK_ESC);
    script::call(Dismiss);
}

// A dialog whose script has run out would wait for a user for ever: it is
// given an Escape (and, should that not end it, its end).
void RescueDialogs()
{
    const HWND dlg = WinQueryActiveWindow(HWND_DESKTOP);
    if (dlg == NULLHANDLE || !script::empty())
        return;
    script::key(VK_ESC);
    script::call(Dismiss);
    // Wakes the dialog's loop, which carries out scripts between messages.
    WinPostMsg(dlg, WM_USER + 0x77, nullptr, nullptr);
}

}  // namespace stress
