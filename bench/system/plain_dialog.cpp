// A plain Qt program beside which the window benchmark measures the
// viewer's dialog: a main window as large as the screen with an Options menu
// over a picture, and a modal dialog of four fields and two buttons that
// "Coordinates..." opens (Alt+O, C) with QDialog::exec, as a Qt program
// would write it. It says what it shows on standard error in the words of
// the viewer's trace (frame, dialog-window, dialog-end).
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <cstdio>

namespace {

void say(const char* what, unsigned long long value)
{
    std::fprintf(stderr, "zorvinte-trace: %s%llx\n", what, value);
    std::fflush(stderr);
}

// A picture of the screen's size, painted from memory as the viewer paints
// its image.
class Picture final : public QWidget {
public:
    explicit Picture(QSize size) : image_(size, QImage::Format_RGB32)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x)
                image_.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.drawImage(event->rect(), image_, event->rect());
    }

private:
    QImage image_;
};

class Dialog final : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        say("dialog-window 0x", winId());
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.setCentralWidget(new Picture(screen.size()));
    QMenu* options = window.menuBar()->addMenu(QStringLiteral("&Options"));
    QObject::connect(options->addAction(QStringLiteral("&Coordinates...")), &QAction::triggered, [&window] {
        Dialog dialog(&window);
        auto* form = new QFormLayout(&dialog);
        for (const char* label : {"Real min", "Real max", "Imag min", "Imag max"})
            form->addRow(QString::fromLatin1(label), new QLineEdit(QStringLiteral("-2.2500000"), &dialog));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        form->addRow(buttons);
        const int result = dialog.exec();
        std::fprintf(stderr, "zorvinte-trace: dialog-end 30 %d\n", result);
        std::fflush(stderr);
    });
    window.setGeometry(screen);
    window.show();
    say("frame 0x", window.winId());
    return app.exec();
}
