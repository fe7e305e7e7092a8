// The dialog manager on the Qt host: where the host puts a dialog and its
// controls on the screen, what it shows of the focus and of modality,
// pasting into an entry field, and the widgets it leaves.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "tests/win/forms.h"

namespace {

using namespace forms;

TEST_F(Manager, PlacesTheFrameAndControlsInDialogUnits)
{
    const DialogUnits du = pm::port::host().dialogUnits();
    ASSERT_GT(du.cxChar, 0);
    ASSERT_GT(du.cyChar, 0);
    QRect shown, label, ok, entry;
    QPoint ownerBottomLeft;
    script::call([&](HWND dlg) {
        QWidget* w = support::widgetOf(dlg);
        shown = w->geometry();
        label = support::widgetOf(WinWindowFromID(dlg, 0xFFFF))->geometry();
        ok = support::widgetOf(WinWindowFromID(dlg, DID_OK))->geometry();
        entry = support::widgetOf(WinWindowFromID(dlg, kEntryA))->geometry();
        QWidget* owner = support::widgetOf(client);
        ownerBottomLeft = owner->mapToGlobal(QPoint(0, owner->height()));
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);

    EXPECT_EQ(shown.size(), QSize(du.x(160), du.y(100)));
    // Lower-left corner 20 by 30 units from the owner's.
    EXPECT_EQ(shown.left(), ownerBottomLeft.x() + du.x(20));
    EXPECT_EQ(shown.top() + shown.height(), ownerBottomLeft.y() - du.y(30));
    // y grows upwards from the frame's lower-left corner.
    EXPECT_EQ(label, QRect(du.x(8), du.y(100) - du.y(88), du.x(48) - du.x(8), du.y(88) - du.y(80)));
    EXPECT_EQ(ok, QRect(du.x(8), du.y(100) - du.y(22), du.x(48) - du.x(8), du.y(22) - du.y(8)));
    // The margin of an entry field lies around its rectangle.
    const QRect field(du.x(56), du.y(100) - du.y(88), du.x(116) - du.x(56), du.y(88) - du.y(80));
    EXPECT_TRUE(entry.contains(field)) << entry.x() << "," << entry.y() << " " << entry.width() << "x"
                                       << entry.height();
    EXPECT_EQ(entry.center().y(), field.center().y());
}

TEST_F(Manager, KeepsTheFrameOnTheScreen)
{
    QRect shown, screen;
    script::call([&](HWND dlg) {
        QWidget* w = support::widgetOf(dlg);
        shown = w->geometry();
        screen = w->screen()->availableGeometry();
    });
    script::key(VK_ESC);
    EXPECT_EQ(DialogTest::run(FormDlgProc, IDD_AWAY, nullptr), 200);
    EXPECT_TRUE(screen.contains(shown));
}

TEST_F(Manager, IsModalAboveItsOwnerAndTakesItsKeys)
{
    bool shown = false, above = false, frameless = false;
    std::string typed;
    script::call([&](HWND dlg) {
        QWidget* w = support::widgetOf(dlg);
        QWidget* owner = support::widgetOf(client);
        auto* window = qobject_cast<QMainWindow*>(owner->window());
        shown = w->isVisible() && w->isEnabled();
        above = w->parentWidget() == window && w->isWindow();
        frameless = (w->windowFlags() & Qt::FramelessWindowHint) != 0;
        // A key pressed on the owner, before the dialog has the focus
        // again, is the dialog's.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, owner->mapTo(window, QPoint(5, 5)));
        QTest::keyClick(window->windowHandle(), Qt::Key_B);
        typed = itemText(dlg, kEntryA);
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(above);
    EXPECT_TRUE(frameless);
    EXPECT_EQ(typed, "b");
}

TEST_F(Manager, TheKeyboardShowsWhereTheFocusIs)
{
    // The radio button's picture: without the focus, with the focus given
    // on opening, and with the focus brought by Tab (a focus frame).
    onInit = [](HWND h) {
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, kEntryB));
        return MRFROMSHORT(TRUE);
    };
    QImage unfocused, byTab, backOnEntry;
    auto picture = [](HWND dlg) { return support::widgetOf(WinWindowFromID(dlg, kOne))->grab().toImage(); };
    script::call([&](HWND dlg) { unfocused = picture(dlg); });
    script::key(VK_TAB);
    script::call([&](HWND dlg) {
        EXPECT_EQ(WinQueryWindowUShort(focusOf(dlg), QWS_ID), kOne);
        byTab = picture(dlg);
    });
    script::key(VK_BACKTAB);
    script::call([&](HWND dlg) { backOnEntry = picture(dlg); });
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    ASSERT_FALSE(unfocused.isNull());
    EXPECT_NE(byTab, unfocused) << "no focus frame after Tab";
    EXPECT_EQ(backOnEntry, unfocused);
}

TEST_F(Manager, TheFocusComesBackWhenAModalWindowInsideEnds)
{
    // A dialog run from a dialog: when it ends, its owner's window is the
    // host's active one again, and the widget that had the focus has it
    // again.
    bool active = false, focused = false;
    script::key(VK_TAB);
    script::call([&](HWND dlg) {
        QWidget* entry = support::widgetOf(WinWindowFromID(dlg, kEntryB));
        // What is scripted next ends the inner dialog.
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, dlg, FormDlgProc, 0, IDD_BARE, nullptr), kStillOpen);
        QApplication::processEvents();
        active = QApplication::activeWindow() == support::widgetOf(dlg);
        focused = QApplication::focusWidget() == entry;
        EXPECT_EQ(WinQueryWindowUShort(focusOf(dlg), QWS_ID), kEntryB);
        script::key(VK_ESC);
    });
    EXPECT_EQ(run(), 200);
    EXPECT_TRUE(active);
    EXPECT_TRUE(focused);
}

TEST_F(Manager, APasteLongerThanTheLimitKeepsWhatFits)
{
    struct Case {
        const char* name;
        const char* before;
        int from, to;  // the selection the paste replaces; the cursor when equal
        const char* pasted;
        const char* after;
    };
    const Case cases[] = {
        {"into an empty field", "", 0, 0, "12345678901234567890", "123456789"},
        {"over the whole text", "500", 0, 3, "12345678901234567890", "123456789"},
        {"in the middle", "abcd", 2, 2, "1234567890", "ab12345cd"},
        {"into a full field", "123456789", 9, 9, "0", "123456789"},
        {"that fits", "12", 2, 2, "345", "12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string after;
        script::call([&](HWND dlg) {
            WinSendDlgItemMsg(dlg, kEntryA, EM_SETTEXTLIMIT, MPFROMSHORT(9), nullptr);
            WinSetDlgItemText(dlg, kEntryA, c.before);
            auto* edit = qobject_cast<QLineEdit*>(support::widgetOf(WinWindowFromID(dlg, kEntryA)));
            edit->setSelection(c.from, c.to - c.from);
            QGuiApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
            QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            QApplication::sendEvent(edit, &paste);
            after = itemText(dlg, kEntryA);
        });
        script::key(VK_ESC);
        EXPECT_EQ(run(), 200);
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(Manager, LeavesNothingBehind)
{
    const auto before = QApplication::topLevelWidgets().size();
    script::key(VK_ESC);
    EXPECT_EQ(run(), 200);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), NULLHANDLE);
}

}  // namespace
