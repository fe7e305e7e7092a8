// Message boxes: answered by a hook, or shown for real and answered through
// the host by a timer, as a user would. Each is counted in the ledger.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <string>

#include "tests/stress/session.h"

namespace stress {

// Sorts message boxes by their exact text into the ledger's completion, refusal and other counts,
// and reports an unknown text or caption through Fail. Both routes meet in CountBox: AnswerBox
// passes on the strings it is handed, while BoxWatcher reads them from a real box at its Show
// event. ActOnRealBox only acts on a box and counts nothing, so a real box is counted when it
// appears, however it is later closed.
bool realBoxes;

namespace {

const char* const kCompleted = "The image is completed.";
const char* const kRefused = "Zero Iterations?  Get real!";

void CountBox(const std::string& text, const std::string& caption)
{
    if (caption != "Zorvinte")
        Fail("a message box with the caption \"%s\"", caption.c_str());
    if (text == kCompleted)
        ++ledger.completionBoxes;
    else if (text == kRefused)
        ++ledger.refusalBoxes;
    else {
        ++ledger.otherBoxes;
        Fail("an unexpected message box \"%s\"", text.c_str());
    }
}

}  // namespace

// Null strings become empty ones before the std::string comparisons, which cannot take a null
// pointer.
USHORT AnswerBox(HWND, PCSZ text, PCSZ caption, USHORT style)
{
    const std::string t = text != nullptr ? text : "";
    CountBox(t, caption != nullptr ? caption : "");
    // Any text but the completion text is held to the exclamation style.
    const USHORT expected = t == kCompleted ? (MB_OK | MB_ICONASTERISK | MB_MOVEABLE)
                                            : (MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    if (style != expected)
        Fail("box \"%s\" has style 0x%04x", t.c_str(), style);
    if (Chance(0.06))
        RequestClose("a message box");
    return Chance(0.9) ? MBID_OK : MBID_CANCEL;
}

bool BoxWatcher::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(object); box != nullptr && !box->property("counted").toBool()) {
            // Qt sends Show again when a hidden box is shown again; the property, kept on the box
            // itself, limits it to one count.
            box->setProperty("counted", true);
            CountBox(box->text().toStdString(), box->windowTitle().toStdString());
        }
    }
    // False lets the event go on to the box; true would swallow it.
    return false;
}

void ActOnRealBox()
{
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b != nullptr && b->isVisible())
            box = b;
    // Leaving the box up at times lets it stay open across calls.
    if (box == nullptr || Chance(0.3))
        return;
    // The six weights stand for results 0 to 5; 5 lands in default.
    switch (Weighted({30, 15, 20, 10, 8, 6})) {
    case 0:
        QTest::keyClick(box, Qt::Key_Return);
        break;
    case 1:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    case 2:
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        break;
    case 3:
        if (box->windowHandle() != nullptr)
            box->windowHandle()->close();
        break;
    case 4:
        // Input to the main window while the box is up is not taken.
        if (QMainWindow* w = FrameWidget(); w != nullptr && w->windowHandle() != nullptr)
            QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
        break;
    default:
        RequestClose("a message box");
        break;
    }
}

}  // namespace stress
