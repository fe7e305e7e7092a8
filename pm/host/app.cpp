// The application object and the wait for host events on the main thread.
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <map>

extern char* program_invocation_short_name;

#include "host/app.h"
#include "port/port.h"

namespace pm::host {
namespace {

QApplication* application = nullptr;
std::map<int, QSocketNotifier*> notifiers;

// The application lives on the process's main thread; other threads (the
// render thread ending while the main thread deletes the application) must
// not even look at it.
bool onMainThread()
{
    thread_local const bool main = ::syscall(SYS_gettid) == ::getpid();
    return main;
}

bool set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Without a display the application object would end the process.
bool platformReachable() { return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY"); }

void drain(int fd)
{
    std::uint64_t count;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool servesThread()
{
    if (!onMainThread())
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->thread() == QThread::currentThread();
}

bool open()
{
    if (!onMainThread())
        return false;
    if (QCoreApplication::instance() != nullptr)
        return servesThread() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (!platformReachable())
        return false;
    // The program passes no arguments; Qt wants a name.
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    application = new QApplication(argc, argv);
    // Qt takes the user's locale for the C library too; numbers shown and
    // read through it keep the C conventions ('.' as decimal point).
    std::setlocale(LC_NUMERIC, "C");
    // Windows close only when the program destroys them.
    QApplication::setQuitOnLastWindowClosed(false);
    return true;
}

void nameApplication(const QString& name) { QApplication::setApplicationName(name); }

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

void waitForEvents(int wakeFd)
{
    auto it = notifiers.find(wakeFd);
    if (it == notifiers.end()) {
        auto* notifier = new QSocketNotifier(wakeFd, QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [wakeFd] { drain(wakeFd); });
        notifiers.emplace(wakeFd, notifier);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void forgetWakeFd(int wakeFd)
{
    if (!servesThread())
        return;
    auto it = notifiers.find(wakeFd);
    if (it == notifiers.end())
        return;
    delete it->second;
    notifiers.erase(it);
}

void close()
{
    if (!servesThread() || application == nullptr)
        return;
    if (!QApplication::topLevelWidgets().isEmpty())
        return;
    for (auto& [fd, notifier] : notifiers)
        delete notifier;
    notifiers.clear();
    delete application;
    application = nullptr;
}

}  // namespace pm::host
