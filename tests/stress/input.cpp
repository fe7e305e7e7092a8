// Host input, at random: the pointer and its buttons, keys, menu commands
// and resizes, through Qt as the host would deliver them or as PM messages.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <algorithm>

#include "resources/ids.h"
#include "shell/shell.h"
#include "tests/stress/session.h"
#include "tests/support/support.h"

namespace stress {
namespace {

namespace script = support::script;

// A client position in PM terms (lower-left origin) to the frame window's
// coordinates, where QTest delivers.
QPoint ToWindow(int x, int y)
{
    QWidget* c = ClientWidget();
    QMainWindow* f = FrameWidget();
    if (c == nullptr || f == nullptr)
        return QPoint(x, y);
    return c->mapTo(f, QPoint(x, c->height() - 1 - y));
}

}  // namespace

POINTL RandomPoint(bool inside)
{
    const LONG cx = std::max<LONG>(1, renderParams.cxClient);
    const LONG cy = std::max<LONG>(1, renderParams.cyClient);
    if (inside)
        return POINTL{Uniform(0, cx - 1), Uniform(0, cy - 1)};
    switch (Uniform(0, 3)) {
    case 0:
        return POINTL{Uniform(-300, -1), Uniform(-50, cy + 50)};
    case 1:
        return POINTL{Uniform(cx, cx + 300), Uniform(-50, cy + 50)};
    case 2:
        return POINTL{Uniform(-50, cx + 50), Uniform(-300, -1)};
    default:
        return POINTL{Uniform(-50, cx + 50), Uniform(cy, cy + 300)};
    }
}

MPARAM PackPoint(POINTL p)
{
    return MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(p.x)), static_cast<USHORT>(static_cast<SHORT>(p.y)));
}

int inputs;

// Through Qt (as the host would deliver it) or as PM messages.
void Mouse(int kind, POINTL p, Qt::MouseButton button)
{
    ++inputs;
    QWindow* w = Window();
    if (w != nullptr && Chance(0.6)) {
        const QPoint at = ToWindow(p.x, p.y);
        switch (kind) {
        case 0:
            QTest::mouseMove(w, at);
            break;
        case 1:
            QTest::mouseClick(w, button, {}, at);
            break;
        default:
            QTest::mouseDClick(w, button, {}, at);
            break;
        }
        return;
    }
    const MPARAM mp1 = PackPoint(p);
    const USHORT offset = button == Qt::RightButton ? 3 : button == Qt::MiddleButton ? 6 : 0;
    switch (kind) {
    case 0:
        WinPostMsg(client, WM_MOUSEMOVE, mp1, nullptr);
        break;
    case 1:
        WinPostMsg(client, WM_BUTTON1DOWN + offset, mp1, nullptr);
        WinPostMsg(client, WM_BUTTON1UP + offset, mp1, nullptr);
        break;
    default:
        WinPostMsg(client, WM_BUTTON1DOWN + offset, mp1, nullptr);
        WinPostMsg(client, WM_BUTTON1UP + offset, mp1, nullptr);
        WinPostMsg(client, WM_BUTTON1DBLCLK + offset, mp1, nullptr);
        WinPostMsg(client, WM_BUTTON1UP + offset, mp1, nullptr);
        break;
    }
}

void Key()
{
    ++inputs;
    static const Qt::Key keys[] = {Qt::Key_A, Qt::Key_Z, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space,
                                   Qt::Key_Left, Qt::Key_F1, Qt::Key_Shift, Qt::Key_Tab, Qt::Key_5};
    QWindow* w = Window();
    if (w != nullptr && Chance(0.6)) {
        const Qt::Key key = Pick(keys);
        switch (Uniform(0, 2)) {
        case 0:
            QTest::keyClick(w, key);
            break;
        case 1:
            QTest::keyPress(w, key);
            break;
        default:
            QTest::keyRelease(w, key);
            break;
        }
        return;
    }
    // Any WM_CHAR, whatever its flags: a press, a release, a character.
    const USHORT flags = static_cast<USHORT>(Uniform(0, 0xFFFF));
    WinPostMsg(client, WM_CHAR, MPFROMLONG(flags | (1u << 16)), MPFROM2SHORT(Uniform(0, 255), Uniform(0, 0x30)));
}

void MenuCommand(bool duringSelection, bool burst)
{
    ++inputs;
    script::call(ScriptDialog);
    USHORT id = static_cast<USHORT>(Uniform(IDM_COORDINATES, IDM_ABOUT));
    if (Chance(0.05))
        id = Pick({USHORT{0}, USHORT{9}, USHORT{14}, USHORT{0x8001}});
    // Commands during a selection come as messages: the menu takes no
    // mouse while the pointer is captured.
    switch (duringSelection ? 0 : Uniform(0, 2)) {
    case 0:
        WinPostMsg(client, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        break;
    case 1:
        WinPostMsg(frame, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        break;
    default: {
        // The menu's own item, as the host triggers it.
        QMainWindow* f = FrameWidget();
        QList<QAction*> items;
        if (f != nullptr)
            for (QAction* top : f->menuBar()->actions())
                if (top->menu() != nullptr)
                    items += top->menu()->actions();
        items.removeIf([](QAction* a) { return a->isSeparator(); });
        if (items.isEmpty())
            WinPostMsg(client, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        else
            items[Uniform(0, static_cast<int>(items.size()) - 1)]->trigger();
        break;
    }
    }
    if (!burst)
        Pump();
}

void Resize()
{
    ++inputs;
    QMainWindow* f = FrameWidget();
    if (f == nullptr)
        return;
    const int menu = f->menuBar() != nullptr ? f->menuBar()->height() : 0;
    switch (Uniform(0, 6)) {
    case 0:
        f->resize(Uniform(1, 60), Uniform(1, 60));
        break;
    case 1:
        // A client with no height, or no taller than the status line.
        f->resize(Uniform(100, 600), menu + Uniform(0, std::max<int>(1, renderParams.cyStatusLine)));
        break;
    case 2:
        f->resize(renderParams.cxBitmap + Uniform(1, 400), renderParams.cyBitmap + Uniform(1, 400));
        break;
    case 3:
        f->showMaximized();
        break;
    case 4:
        f->showMinimized();
        break;
    case 5:
        f->showNormal();
        break;
    default:
        f->resize(Uniform(100, 900), Uniform(80, 700));
        break;
    }
}

}  // namespace stress
