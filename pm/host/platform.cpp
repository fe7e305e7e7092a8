/*
 * Works out which Qt platform can really be opened and leaves that choice in QT_QPA_PLATFORM, so
 * it has to run before the QApplication is constructed. Candidate names come from the environment;
 * each is checked first for an installed plugin and then, for X11 and Wayland, by a trial
 * connection that is closed again. The first that passes wins, and if none does the reasons
 * collected on the way form the error text. A successful X check also records the display name for
 * later callers. A separate step settles the D-Bus session address, also through the environment.
 */
#include "host/platform.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pm::host {
namespace {

// Allocated once and never destroyed, so references handed out stay valid even during static
// destruction. Empty until xAnswers succeeds.
std::string& xDisplay()
{
    static auto& name = *new std::string;
    return name;
}

// An unset variable and an empty one both give an empty string, and callers treat them alike.
std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// Where Qt looks for platform plugins.
std::vector<QString> pluginFolders()
{
    std::vector<QString> folders;
    if (const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty())
        folders.push_back(own);
    // These entries are plugin roots, so "/a:/b" gives /a/platforms and /b/platforms, whereas the
    // folder taken above is used as it stands.
    for (const QString& path : qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders.push_back(path + QStringLiteral("/platforms"));
    folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return folders;
}

// A plugin names the platforms it opens in its metadata, which is read
// without loading it.
bool pluginInstalled(const std::string& platform)
{
    const QString key = QString::fromStdString(platform);
    for (const QString& folder : pluginFolders()) {
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
            if (!QLibrary::isLibrary(file.fileName()))
                continue;
            const QJsonObject meta =
                QPluginLoader(file.absoluteFilePath()).metaData().value(QStringLiteral("MetaData")).toObject();
            const QJsonArray keys = meta.value(QStringLiteral("Keys")).toArray();
            for (const QJsonValue name : keys)
                if (name.toString().compare(key, Qt::CaseInsensitive) == 0)
                    return true;
        }
    }
    return false;
}

// Qt draws into images of the screen's pixel format, and it has none for
// palettes and grey levels: the windows would stay black.
const char* const kIndexedVisuals[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor"};

bool xAnswers(std::string* why)
{
    const std::string name = variable("DISPLAY");
    if (name.empty()) {
        *why = "DISPLAY is not set";
        return false;
    }
    int screenNumber = 0;
    // xcb_connect never returns null: a failed attempt is still an object that must be
    // disconnected, hence the call on each error path. Given nullptr it reads DISPLAY itself and
    // takes the screen from it, so ":0.1" sets screenNumber to 1.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    switch (xcb_connection_has_error(connection)) {
    case 0:
        break;
    case XCB_CONN_CLOSED_PARSE_ERR:
        xcb_disconnect(connection);
        *why = "DISPLAY " + inQuotes(name) + " is not the name of a display";
        return false;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        xcb_disconnect(connection);
        *why = "the X display " + inQuotes(name) + " has no such screen";
        return false;
    default:
        xcb_disconnect(connection);
        *why = "the X display " + inQuotes(name) + " cannot be reached";
        return false;
    }
    int depth = 0;
    // Stays true colour if the root visual is not found below, so the display is then accepted.
    int visualClass = XCB_VISUAL_CLASS_TRUE_COLOR;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem > 0) {
        const xcb_screen_t* screen = screens.data;
        depth = screen->root_depth;
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
                if (v.data->visual_id == screen->root_visual)
                    visualClass = v.data->_class;
    }
    xcb_disconnect(connection);
    // The classes below TrueColor (4) are 0 to 3, in the order of kIndexedVisuals; DirectColor (5)
    // passes.
    if (visualClass >= 0 && visualClass < XCB_VISUAL_CLASS_TRUE_COLOR) {
        *why = "the X display " + inQuotes(name) + " has " + std::to_string(depth) + "-bit colour from a palette (" +
               kIndexedVisuals[visualClass] + "), on which Qt cannot draw; a true-colour display is needed";
        return false;
    }
    xDisplay() = name;
    return true;
}

// Only tests that something accepts a connection on the socket; no Wayland messages are exchanged.
// `why` is written only when the result is false.
bool waylandAnswers(std::string* why)
{
    // A connection handed over by whoever started the program.
    if (!variable("WAYLAND_SOCKET").empty())
        return true;
    std::string name = variable("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    std::string path = name;
    // An absolute name is the socket's path already; otherwise "wayland-0" under /run/user/1000
    // becomes /run/user/1000/wayland-0.
    if (name.front() != '/') {
        const std::string runtime = variable("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            *why = "XDG_RUNTIME_DIR, where the Wayland display " + inQuotes(name) + " would be, is not set";
            return false;
        }
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool answered = false;
    // Strictly less, because the copy includes the terminating null. A longer path cannot be
    // connected to and counts as unanswered.
    if (path.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
        }
    }
    if (!answered)
        *why = "no Wayland compositor answers at " + path;
    return answered;
}

// Can `entry` of QT_QPA_PLATFORM ("name" or "name:options") be opened?
bool opens(const std::string& entry, std::string* why)
{
    const std::string platform = entry.substr(0, entry.find(':'));
    if (!pluginInstalled(platform)) {
        *why = "Qt's platform plugin " + inQuotes(platform) + " is not installed";
        return false;
    }
    if (platform == "xcb")
        return xAnswers(why);
    // Matched by prefix, so that variants such as "wayland-egl" are tested too.
    if (platform.rfind("wayland", 0) == 0)
        return waylandAnswers(why);
    // For other platforms, such as offscreen, an installed plugin is enough.
    return true;
}

// Names to try, in order of preference. A user's QT_QPA_PLATFORM replaces the defaults entirely,
// so xcb is not added to it.
std::vector<std::string> candidates()
{
    std::vector<std::string> list;
    const std::string asked = variable("QT_QPA_PLATFORM");
    if (!asked.empty()) {
        for (std::size_t from = 0; from <= asked.size();) {
            // Empty entries are dropped: "wayland;;xcb" yields 0 to 7, skips the empty one at 8,
            // then yields 9 to 12, and from = 13 ends the loop.
            const std::size_t to = std::min(asked.find(';', from), asked.size());
            if (to > from)
                list.push_back(asked.substr(from, to - from));
            from = to + 1;
        }
        return list;
    }
    if (!variable("WAYLAND_DISPLAY").empty() || variable("XDG_SESSION_TYPE") == "wayland")
        list.emplace_back("wayland");
    list.emplace_back("xcb");
    return list;
}

}  // namespace

bool choosePlatform(std::string* whyNot)
{
    const std::vector<std::string> list = candidates();
    std::string missing;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string why;
        if (opens(list[i], &why)) {
            // The ones after it stay Qt's to fall back on.
            std::string platforms = list[i];
            // With wayland and xcb listed, the result is "wayland;xcb" if Wayland answers and
            // "xcb" if only X does; entries that failed are left out.
            for (std::size_t j = i + 1; j < list.size(); ++j)
                platforms += ";" + list[j];
            ::setenv("QT_QPA_PLATFORM", platforms.c_str(), 1);
            return true;
        }
        missing += (missing.empty() ? "" : "; ") + why;
    }
    *whyNot = "no display to open a window on: " + (missing.empty() ? std::string("no platform is named") : missing);
    return false;
}

// Empty when a Wayland entry was chosen first, even if xcb follows it as a fallback, since X was
// then not tried.
const std::string& xDisplayName() { return xDisplay(); }

// An address already set is kept unchecked. Otherwise, without a socket at XDG_RUNTIME_DIR/bus,
// the address is set to one that names no usable transport, so connecting fails at once instead of
// trying to launch a bus. Must run before the first session bus connection.
void useOnlyASessionBusThatIsThere()
{
    if (!variable("DBUS_SESSION_BUS_ADDRESS").empty())
        return;
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    struct stat bus {};
    if (!runtime.empty() && ::stat((runtime + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode))
        return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace pm::host
