// The application object, its connection to the display from start to
// loss, and the wait for host events on the main thread.
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

extern char* program_invocation_short_name;

#include "host/app.h"
#include "host/host.h"
#include "host/platform.h"
#include "port/port.h"

namespace pm::host {
namespace {

QApplication* application = nullptr;
std::map<int, QSocketNotifier*>& notifiers()
{
    static auto& table = *new std::map<int, QSocketNotifier*>;
    return table;
}

std::atomic<bool> gone{false};
xcb_connection_t* xConnection = nullptr;  // the application's, on X11
QtMessageHandler qtMessageHandler = nullptr;

// The application lives on the process's main thread; other threads (the
// render thread ending while the main thread deletes the application) must
// not even look at it.
bool onMainThread()
{
    thread_local const bool main = ::syscall(SYS_gettid) == ::getpid();
    return main;
}

bool connectionBroken() { return xConnection != nullptr && xcb_connection_has_error(xConnection) != 0; }

// When its X connection breaks, Qt warns and calls exit() (its own code, or
// Xlib's I/O error handler), and exit() would run the static destructors
// of Qt and of the layer under a render thread that still draws. The
// program is ended here instead, at the warning, while Qt is still whole;
// an exit() without that warning meets an exit handler that runs before
// Qt's.
void lose()
{
    gone = true;
    port::displayLost("the connection to the X display \"" + xDisplayName() + "\" was lost");
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Qt's word of the broken connection gives way to the layer's one line.
    if (!gone && onMainThread() && connectionBroken())
        lose();
    if (qtMessageHandler != nullptr)
        qtMessageHandler(type, context, text);
}

void atExit()
{
    if (!gone && application != nullptr && onMainThread() && connectionBroken())
        lose();
}

void watchConnection()
{
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    xConnection = x11 != nullptr ? x11->connection() : nullptr;
    static bool watching = false;
    if (xConnection == nullptr || watching)
        return;
    watching = true;
    qtMessageHandler = qInstallMessageHandler(onMessage);
    // After Qt's own exit handlers, so that it runs before them.
    std::atexit(atExit);
}

void drain(int fd)
{
    std::uint64_t count;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool displayGone() { return gone.load(); }

void flushDisplay()
{
    if (!gone && onMainThread() && xConnection != nullptr)
        xcb_flush(xConnection);
}

bool QtHost::servesThread()
{
    if (!onMainThread() || gone)
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->thread() == QThread::currentThread();
}

namespace {
// The one Qt host: the executable that links it runs on it.
QtHost qtHost;
[[maybe_unused]] const bool installed = (port::install(&qtHost), true);
}  // namespace

bool QtHost::open()
{
    if (!onMainThread() || gone)
        return false;
    if (QCoreApplication::instance() != nullptr)
        return servesThread() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    // Qt would end the process when it can open no platform; what is
    // missing is said once, and the answer stays.
    static bool refused = false;
    if (refused)
        return false;
    std::string whyNot;
    if (!choosePlatform(&whyNot)) {
        refused = true;
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, whyNot.c_str());
        return false;
    }
    useOnlyASessionBusThatIsThere();
    // Before Qt starts its threads, which take the scheduling with them.
    port::servingDisplay();
    // The program passes no arguments; Qt wants a name.
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    application = new QApplication(argc, argv);
    watchConnection();
    // Qt takes the user's locale for the C library too; numbers shown and
    // read through it keep the C conventions ('.' as decimal point).
    std::setlocale(LC_NUMERIC, "C");
    // Windows close only when the program destroys them.
    QApplication::setQuitOnLastWindowClosed(false);
    return true;
}

void nameApplication(const QString& name) { QApplication::setApplicationName(name); }

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

void QtHost::waitForEvents(int wakeFd)
{
    auto it = notifiers().find(wakeFd);
    if (it == notifiers().end()) {
        auto* notifier = new QSocketNotifier(wakeFd, QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [wakeFd] { drain(wakeFd); });
        notifiers().emplace(wakeFd, notifier);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtHost::forgetWakeFd(int wakeFd)
{
    if (!servesThread())
        return;
    auto it = notifiers().find(wakeFd);
    if (it == notifiers().end())
        return;
    delete it->second;
    notifiers().erase(it);
}

void QtHost::close()
{
    if (!servesThread() || application == nullptr)
        return;
    if (!QApplication::topLevelWidgets().isEmpty())
        return;
    for (auto& [fd, notifier] : notifiers())
        delete notifier;
    notifiers().clear();
    xConnection = nullptr;
    delete application;
    application = nullptr;
}

}  // namespace pm::host
