// The program's About box on the Qt host: the frame's icon inside the
// dialog border, the title centred.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include "dialogs/dialogs.h"
#include "host/control.h"
#include "res/icon.h"
#include "resources/ids.h"
#include "tests/support/dialog_fixture.h"

namespace {

using dlgtest::DialogTest;
namespace script = support::script;

// Opens the About dialog with a scripted visit that records focus, icon and title, then checks the
// records once the dialog has ended. The icon shown is compared pixel by pixel with the one loaded
// from the frame's resources.
class About : public DialogTest {
protected:
    USHORT run() { return DialogTest::run(AboutDlgProc, IDD_ABOUT, nullptr); }
};

TEST_F(About, FocusesOkAndShowsTheFramesIcon)
{
    bool okFocused = false;
    bool inside = false;
    bool centred = false;
    QImage shown;
    // Scripted before run(), which returns only when the dialog has ended; results go into locals
    // because the widgets are looked at only while it is up.
    script::call([&](HWND dlg) {
        okFocused = focusOf(dlg) == WinWindowFromID(dlg, DID_OK);
        QWidget* box = support::widgetOf(dlg);
        const QRect within = box->rect().adjusted(pm::host::kDialogBorder, pm::host::kDialogBorder,
                                                  -pm::host::kDialogBorder, -pm::host::kDialogBorder);
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("ZORVINTE"))
                centred = (label->alignment() & Qt::AlignHCenter) != 0;
            if (!label->pixmap().isNull()) {
                // Converted to the format of the expected image below, so that the comparison is
                // between like pixels.
                shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
                inside = within.contains(label->geometry());
            }
        }
    });
    script::key(VK_ESC);
    EXPECT_EQ(run(), TRUE);
    EXPECT_TRUE(okFocused);
    EXPECT_TRUE(inside);
    EXPECT_TRUE(centred);
    const auto icon = pm::res::loadIcon(0, ID_FRAME_RESOURCES);
    ASSERT_TRUE(icon);
    // Also catches a dialog without a picture: shown then stays a null image of size 0 by 0.
    ASSERT_EQ(shown.size(), QSize(64, 64));
    // Wraps the icon's memory without copying, so icon must outlive expected; a row is 64 * 4 =
    // 256 bytes.
    const QImage expected(reinterpret_cast<const uchar*>(icon->argb.data()), 64, 64, 64 * 4, QImage::Format_ARGB32);
    EXPECT_EQ(shown, expected);
}

}  // namespace
