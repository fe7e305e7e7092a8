/*
 * Runs the viewer on a private desktop and drives it as a user would, with outside tools for keys,
 * clicks, window requests and screenshots. start() brings up an X server and window manager, or a
 * Wayland compositor, then the viewer; each step needs the display that an earlier one made ready.
 * A reader thread collects the viewer's stderr and files its trace lines under mutex_, and the
 * waiting methods search those lines by index. The usual pattern is to take traceCount(), act, and
 * then wait for a line from that index on. Screen size, margins and the choice of program are read
 * while starting, so they must be set beforehand.
 */
#include "tests/system/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness/child.h"

#ifdef ZORVINTE_VIEWER_TSAN_OPTIONS
// The tests' own process runs Qt's image code (screenshots), which is not
// built for ThreadSanitizer either.
extern "C" const char* __tsan_default_options() { return ZORVINTE_VIEWER_TSAN_OPTIONS; }
#endif

namespace sys {
namespace {

using Clock = std::chrono::steady_clock;
using harness::ownEnvironment;
using harness::reap;
using harness::spawn;
using harness::stop;
using harness::withEnvironment;

// Marks the stderr lines that belong to the trace. It is cut off before a line is stored, so
// searches start at the line's first word.
constexpr const char* kTracePrefix = "zorvinte-trace: ";

Clock::time_point after(Seconds timeout) { return Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout); }

// A string shorter than the prefix compares unequal, so no length check is needed.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Turns a raw wait status into one number, as a shell does: exit(3) gives 3, and death by SIGKILL
// (9) gives 128 + 9 = 137.
int exitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Reads what is there until `deadline` or until `until` says enough.
template <typename Until>
bool readUntil(int fd, std::string& into, Clock::time_point deadline, Until until)
{
    char buffer[4096];
    // The condition is tested before each read, so text that already satisfies it returns without
    // touching the descriptor.
    while (!until(into)) {
        // Worked out anew in each round, so interrupted polls and small pieces of input do not
        // extend the deadline. Less than a whole millisecond left counts as none.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a read error: nothing more will come, so the text so far decides the
        // result.
        if (n <= 0)
            return until(into);
        into.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Splits on runs of white space. An empty line gives an empty vector, which is why callers check
// the size before they index.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env, Seconds timeout,
                         const std::vector<std::string>& unset, bool withStderr)
{
    CommandResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;
    // Names are removed from the inherited environment before `env` is applied, so a variable
    // named in both lists loses its inherited value only. The "=" in the comparison keeps a longer
    // name with the same beginning from being dropped too.
    std::vector<std::string> base = ownEnvironment();
    for (const std::string& name : unset)
        std::erase_if(base, [&](const std::string& e) { return startsWith(e, name + "="); });
    // Stderr goes into the same pipe when asked for, so both streams arrive in one text. The
    // parent's copy of the write end has to be closed straight afterwards: while it is open, the
    // read below would not see end of file when the program ends.
    const pid_t pid = spawn(argv, withEnvironment(base, env), {.out = fds[1], .err = withStderr ? fds[1] : -1});
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return result;
    }
    const auto deadline = after(timeout);
    // Until end of file (the program closed its output) or the deadline;
    // either way the program gets the rest of the time to end.
    readUntil(fds[0], result.out, deadline, [](const std::string&) { return false; });
    ::close(fds[0]);
    // One deadline covers reading and ending. If the output closes after 3 of 10 seconds, the
    // program has 7 more to exit; if reading used them all, the clamp gives 0 and not a negative
    // wait.
    const auto left = std::max(Seconds{0}, Seconds(deadline - Clock::now()));
    const int status = reap(pid, left);
    // The program outlived its time: it is killed, so that it does not run on beside the test, and
    // the caller sees -1 and whatever output was read.
    if (status == -1) {
        pid_t p = pid;
        stop(p, SIGKILL);
        result.status = -1;
        return result;
    }
    result.status = exitCode(status);
    return result;
}

Session::Session(Desktop desktop) : desktop_(desktop)
{
    char pattern[] = "/tmp/zorvinte-system-XXXXXX";
    if (const char* d = ::mkdtemp(pattern))
        dir_ = d;
    for (const char* sub : {"/rt", "/config", "/cache"})
        std::filesystem::create_directory(dir_ + sub);
    // A runtime folder is expected to be open to its owner alone, and programs that use
    // XDG_RUNTIME_DIR may complain about or refuse one with wider permissions.
    std::filesystem::permissions(dir_ + "/rt", std::filesystem::perms::owner_all);
}

// Ends things in the reverse of their dependence: the viewer, then the services, the window
// manager, and the server they all draw on. The folder goes last, since the others keep sockets
// and settings in it.
Session::~Session()
{
    // A viewer that has been reaped is left alone, because the system may have given its pid to
    // another process.
    if (viewer_ > 0 && !viewerReaped_) {
        ::kill(viewer_, SIGKILL);
        reap(viewer_, Seconds{10});
    }
    // The reader leaves its loop when the viewer's end of the stderr pipe closes, so the viewer
    // has to be dead before this join. Destroying a thread that is still joinable would end the
    // whole test program.
    if (reader_.joinable())
        reader_.join();
    for (pid_t& service : services_)
        stop(service, SIGTERM);
    stop(wm_, SIGTERM);
    stop(server_, SIGTERM);
    std::error_code ignored;
    if (!dir_.empty())
        std::filesystem::remove_all(dir_, ignored);
}

// Builds the environment of each program on the private desktop: the caller's own variables,
// without those that point at the desktop the tests run from, plus this session's display and
// folders. Inherited ZORVINTE_ variables are dropped as well, so such settings reach the viewer
// only through `extra`.
std::vector<std::string> Session::childEnv(const std::vector<std::string>& extra) const
{
    std::vector<std::string> env = ownEnvironment();
    if (desktop_ != Desktop::X11) {
        std::erase_if(env, [](const std::string& e) {
            return startsWith(e, "DISPLAY=") || startsWith(e, "WAYLAND_") || startsWith(e, "ZORVINTE_") ||
                   startsWith(e, "SESSION_MANAGER=");
        });
        std::vector<std::string> own{
            "WAYLAND_DISPLAY=" + display_,
            "XDG_RUNTIME_DIR=" + dir_ + "/rt",
            "XDG_CONFIG_HOME=" + dir_ + "/config",
            "XDG_CACHE_HOME=" + dir_ + "/cache",
            "QT_QPA_PLATFORM=wayland",
        };
        own.insert(own.end(), extra.begin(), extra.end());
        return withEnvironment(env, own);
    }
    // Here the session bus address goes too, unlike on the Wayland desktops, so that programs on
    // the private X server do not reach the bus of the surrounding desktop.
    std::erase_if(env, [](const std::string& e) {
        return startsWith(e, "WAYLAND_DISPLAY=") || startsWith(e, "WAYLAND_SOCKET=") || startsWith(e, "ZORVINTE_") ||
               startsWith(e, "SESSION_MANAGER=") || startsWith(e, "DBUS_SESSION_BUS_ADDRESS=");
    });
    return withEnvironment(env, [&] {
        std::vector<std::string> own{
            "DISPLAY=" + display_,
            "XDG_RUNTIME_DIR=" + dir_ + "/rt",
            "XDG_CONFIG_HOME=" + dir_ + "/config",
            "XDG_CACHE_HOME=" + dir_ + "/cache",
            "QT_QPA_PLATFORM=xcb",
#ifdef ZORVINTE_VIEWER_TSAN_OPTIONS
            "TSAN_OPTIONS=" ZORVINTE_VIEWER_TSAN_OPTIONS,
#endif
        };
        own.insert(own.end(), extra.begin(), extra.end());
        return own;
    }());
}

// The steps are chained with &&, so the first failure ends the start and the later ones are not
// tried. What did start is left for the destructor to stop.
bool Session::start(const std::vector<std::string>& extraEnv)
{
    if (dir_.empty()) {
        error_ = "no temporary folder";
        return false;
    }
    if (desktop_ != Desktop::X11)
        return startCompositor() && spawnViewer(extraEnv) && readFirstTrace();
    return startServer() && startWindowManager() && spawnViewer(extraEnv) && readFirstTrace();
}

// Like start() on X11, but returns without waiting for the frame. The bitmap size, the status
// line's height and the frame's window id are therefore not filled in, and methods that use the
// frame's id cannot work yet.
bool Session::launch(const std::vector<std::string>& extraEnv)
{
    if (dir_.empty()) {
        error_ = "no temporary folder";
        return false;
    }
    return startServer() && startWindowManager() && spawnViewer(extraEnv);
}

bool Session::startCompositor()
{
    const std::string rt = dir_ + "/rt";
    std::vector<std::string> argv;
    std::vector<std::string> env = childEnv({});
    if (desktop_ == Desktop::Weston) {
        display_ = "wayland-0";
        // --debug lets weston's screenshot tool take the screen.
        argv = {"weston", "--backend=headless-backend.so", "--use-pixman", "--width=" + std::to_string(screenCx_),
                "--height=" + std::to_string(screenCy_), "--socket=" + display_, "--no-config", "--debug",
                "--idle-time=0"};
    } else {
        // Sway names its socket itself and refuses to run as root: there it
        // runs as nobody, in a runtime folder of its own.
        display_ = "wayland-1";
        std::ofstream(dir_ + "/sway.conf") << "output HEADLESS-1 resolution " << screenCx_ << "x" << screenCy_
                                           << " position 0 0\nxwayland disable\nseat seat0 fallback true\n";
        argv = {"sway", "-c", dir_ + "/sway.conf"};
        env = withEnvironment(env, {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                            "HOME=" + dir_});
        // With mode 0705 the other user can enter the folder and read sway.conf; the runtime
        // folder is closed to all but its owner, so it has to change hands altogether.
        if (::geteuid() == 0) {
            std::error_code ignored;
            std::filesystem::permissions(dir_,
                                         std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec,
                                         ignored);
            if (::chown(rt.c_str(), 65534, 65534) != 0) {
                error_ = "cannot give the runtime folder to nobody";
                return false;
            }
            // setpriv drops the ids and then replaces itself with sway, so the pid kept in server_
            // is sway's own.
            argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
    }
    server_ = spawn(argv, env);
    const auto deadline = after(kStartTimeout);
    while (Clock::now() < deadline) {
        // The socket file is the sign that the compositor is up. For sway that is not enough: its
        // command socket has to be found in the same folder and answer a request, since the later
        // clicks, focus checks and close requests go through it.
        if (std::filesystem::exists(rt + "/" + display_)) {
            if (desktop_ == Desktop::Weston)
                return true;
            for (const auto& entry : std::filesystem::directory_iterator(rt))
                if (startsWith(entry.path().filename().string(), "sway-ipc."))
                    swaySocket_ = entry.path().string();
            if (!swaySocket_.empty() &&
                runCommand({"swaymsg", "-s", swaySocket_, "-t", "get_version"}, {}).status == 0)
                return keepAKeyboard();
        }
        // A look without waiting: a compositor that has already ended stops the loop early instead
        // of using up the start timeout. It has been reaped here, so the pid is forgotten and the
        // destructor does not signal it.
        if (reap(server_, Seconds{0}) != -1) {
            server_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error_ = "the compositor did not start";
    return false;
}

bool Session::keepAKeyboard()
{
    // A keyboard that stays in the seat all along: each press of wtype
    // brings one of its own, and without this one a program would lose the
    // keyboard focus as it goes (closing an open menu) and miss the first
    // key of the next.
    if (!startService({"wtype", "-s", "86400000"})) {
        error_ = "cannot start wtype";
        return false;
    }
    const auto deadline = after(kStartTimeout);
    while (Clock::now() < deadline) {
        // A wtype that was spawned has not necessarily connected yet, so the seat itself is asked
        // until it reports the keyboard.
        const auto r = runCommand({"swaymsg", "-s", swaySocket_, "-t", "get_seats"}, {});
        if (r.status == 0 && r.out.find("\"capabilities\": 2") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error_ = "the seat has no keyboard";
    return false;
}

bool Session::closeFromCompositor()
{
    if (desktop_ != Desktop::Sway) {
        error_ = "this compositor cannot be asked to close a window";
        return false;
    }
    // Taken before the request, so that an earlier close-request line does not count and one that
    // arrives at once is not missed.
    const std::size_t from = traceCount();
    // The criteria pick the viewer's tiled window by its pid; a floating box of the same process
    // does not match and stays open.
    const auto r = runCommand({"swaymsg", "-s", swaySocket_, "[pid=" + std::to_string(viewer_) + " tiling] kill"}, {});
    if (r.status != 0) {
        error_ = "swaymsg failed: " + r.out;
        return false;
    }
    if (!waitTrace("close-request", from, kUiTimeout)) {
        error_ = "the frame was not asked to close";
        return false;
    }
    return true;
}

// Lets Xvfb choose a free display number and report it through descriptor 3, so that sessions
// running side by side do not collide. The number is read up to its line end, because a pipe may
// deliver it in pieces: "97\n" becomes display ":97".
bool Session::startServer()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const std::string screen =
        std::to_string(screenCx_) + "x" + std::to_string(screenCy_) + "x" + std::to_string(depth_);
    // The parent closes its write end next. If the server dies before reporting, the read then
    // meets end of file and fails at once instead of waiting for the timeout.
    server_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, childEnv({}),
                    {.fd3 = fds[1]});
    ::close(fds[1]);
    std::string number;
    const bool got = readUntil(fds[0], number, after(kStartTimeout),
                               [](const std::string& s) { return s.find('\n') != std::string::npos; });
    ::close(fds[0]);
    if (!got) {
        error_ = "the X server did not report its display";
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

// Swaps in another program for the viewer and sets the order it is told to use. Both are read by
// spawnViewer, so a call after the viewer has started changes nothing for it.
void Session::holdFirstCompletion(bool boxFirst)
{
    program_ = ZORVINTE_HELD_COMPLETION;
    programEnv_ = {std::string("ZORVINTE_TEST_ORDER=") + (boxFirst ? "box" : "selection")};
}

// Read while the window manager starts, both to write its configuration and to work out the work
// area to wait for.
void Session::reserveMargins(int right, int bottom)
{
    marginRight_ = right;
    marginBottom_ = bottom;
}

// Gives the size of the virtual screen, which is fixed when the server or compositor is spawned;
// the expected work area is derived from the same numbers.
void Session::setScreen(int cx, int cy)
{
    screenCx_ = cx;
    screenCy_ = cy;
}

bool Session::startWindowManager()
{
    if (windowManager_ == WindowManager::None)
        return true;
    if (windowManager_ == WindowManager::Xfwm4 && (marginRight_ > 0 || marginBottom_ > 0)) {
        error_ = "margins are set for openbox only";
        return false;
    }
    if (marginRight_ > 0 || marginBottom_ > 0) {
        // The system's configuration with other margins, where openbox
        // looks first.
        std::ifstream in("/etc/xdg/openbox/rc.xml");
        std::stringstream text;
        text << in.rdbuf();
        std::string rc = text.str();
        const auto from = rc.find("<margins>"), to = rc.find("</margins>");
        if (from == std::string::npos || to == std::string::npos) {
            error_ = "no margins in openbox's configuration";
            return false;
        }
        // The text from the opening tag up to, but not including, the closing tag is replaced, so
        // the new text brings its own opening tag and leaves the old closing tag in place.
        rc.replace(from, to - from, "<margins><top>0</top><left>0</left><bottom>" + std::to_string(marginBottom_) +
                                        "</bottom><right>" + std::to_string(marginRight_) + "</right>");
        // XDG_CONFIG_HOME in childEnv points at this config folder, so openbox finds the file
        // there. It must be written before openbox is spawned, which reads it as it starts.
        std::filesystem::create_directories(dir_ + "/config/openbox");
        std::ofstream(dir_ + "/config/openbox/rc.xml") << rc;
    }
    if (windowManager_ == WindowManager::Xfwm4) {
        // It reads its settings from xfconfd, over a session bus; GTK is
        // kept from starting the accessibility bus as well.
        wm_ = spawn({"dbus-run-session", "--", "xfwm4", "--compositor=off"}, childEnv({"NO_AT_BRIDGE=1"}));
    } else {
        wm_ = spawn({"openbox", "--sm-disable"}, childEnv({}));
    }
    // The work area is among the last things that a window manager
    // publishes as it starts, after its check window: a viewer started
    // before it would take the whole screen for the work area.
    const std::string workArea = "_NET_WORKAREA(CARDINAL) = 0, 0, " + std::to_string(screenCx_ - marginRight_) +
                                 ", " + std::to_string(screenCy_ - marginBottom_);
    const auto deadline = after(kStartTimeout);
    while (Clock::now() < deadline) {
        const auto r =
            runCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"}, {"DISPLAY=" + display_});
        // Both properties must be there, and the work area must have its final value: on a 1920 x
        // 1080 screen with margins of 100 right and 50 below, the text sought ends in "1820,
        // 1030".
        if (r.status == 0 && r.out.find("window id") != std::string::npos && r.out.find(workArea) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "the window manager did not start";
    return false;
}

// Starts the viewer with its stderr on a pipe and a thread that drains it. The result covers the
// making of the pipe; a viewer that ends at once is noticed in readFirstTrace, when the trace
// stops without a frame line.
bool Session::spawnViewer(const std::vector<std::string>& extraEnv)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // Tracing has to be asked for explicitly, since childEnv removes any inherited ZORVINTE_
    // variable.
    std::vector<std::string> env{"ZORVINTE_TRACE=1"};
    env.insert(env.end(), programEnv_.begin(), programEnv_.end());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // The wrapper's words, if there are any, come first, so the viewer's path becomes an argument
    // of the wrapper.
    std::vector<std::string> argv = wrapper_;
    argv.emplace_back(program_.empty() ? std::string(ZORVINTE_VIEWER) : program_);
    viewer_ = spawn(argv, childEnv(env), {.err = fds[1]});
    ::close(fds[1]);
    // The thread gets the descriptor by value, because fds ends with this function, and it closes
    // it itself. It must keep reading as long as the viewer lives, or a full pipe would block the
    // viewer as it writes.
    reader_ = std::thread([this, fd = fds[0]] { readTrace(fd); });
    return true;
}

// Waits for the frame line and then takes the measurements from everything traced so far, so the
// bitmap and text sizes have to be in the trace by then.
bool Session::readFirstTrace()
{
    const auto frame = waitTrace("frame ", 0, kStartTimeout);
    if (!frame) {
        error_ = "the frame was not shown; the viewer said:\n" + stderrText();
        return false;
    }
    for (const std::string& line : traceLines()) {
        const auto w = words(line);
        // The test for 0 keeps the first bitmap line; later ones do not change the size that the
        // tests calculate with.
        if (w.size() == 3 && w[0] == "bitmap" && cxBitmap_ == 0) {
            cxBitmap_ = std::stoi(w[1]);
            cyBitmap_ = std::stoi(w[2]);
        } else if (w.size() == 5 && w[0] == "textbox" && w[1] == "64" && cyStatusLine_ == 0) {
            // The status line is as high as the 64-character bounds text.
            cyStatusLine_ = std::stoi(w[2]) + std::stoi(w[3]);
            // The line "textbox 64 16 4 400" gives a height of 16 + 4 = 20 above and a width of
            // 400 here.
            cxStatusText_ = std::stoi(w[4]);
        } else if (w.size() == 2 && w[0] == "frame") {
            frameWindow_ = w[1];
        }
    }
    if (cxBitmap_ <= 0 || cyStatusLine_ <= 0 || frameWindow_.empty()) {
        error_ = "the trace lacks the bitmap, the status line or the frame:\n" + stderrText();
        return false;
    }
    return true;
}

// Runs on the reader thread until the viewer's stderr closes. All text goes to stderr_ for failure
// messages, and complete lines with the trace prefix also go to trace_.
void Session::readTrace(int fd)
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Taken after the blocking read and released at the end of each round, so the test's
        // thread can look at the trace while this one waits for input.
        std::lock_guard lock(mutex_);
        stderr_.append(buffer, static_cast<std::size_t>(n));
        pending.append(buffer, static_cast<std::size_t>(n));
        // A read can end in the middle of a line. The remainder stays in `pending` until its line
        // end arrives, so trace_ holds whole lines; a last line without a line end shows up in
        // stderr_ alone.
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (startsWith(line, kTracePrefix))
                trace_.push_back(line.substr(std::strlen(kTracePrefix)));
        }
        changed_.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    // Set once all lines are stored, and announced, so that a waiter gives up as soon as nothing
    // more can come and does not sit out its timeout.
    ended_ = true;
    changed_.notify_all();
}

// Returns the index of the first line at or after `from` that begins with `prefix`, even if it was
// there before the call. Lines are only ever appended, so the index stays valid and index + 1 is
// the place to search on from.
std::optional<std::size_t> Session::waitTrace(const std::string& prefix, std::size_t from, Seconds timeout)
{
    std::unique_lock lock(mutex_);
    const auto deadline = after(timeout);
    for (;;) {
        for (std::size_t i = from; i < trace_.size(); ++i) {
            if (startsWith(trace_[i], prefix))
                return i;
        }
        // Tested after the scan, so a line written just before the viewer ended is still found.
        if (ended_)
            return std::nullopt;
        // The wait gives up the mutex, so a line may be added just as the time runs out; the scan
        // is repeated once more before reporting failure.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            for (std::size_t i = from; i < trace_.size(); ++i) {
                if (startsWith(trace_[i], prefix))
                    return i;
            }
            return std::nullopt;
        }
    }
}

// Hands out a copy, which the caller can walk through without the lock while the reader goes on
// adding lines.
std::vector<std::string> Session::traceLines() const
{
    std::lock_guard lock(mutex_);
    return trace_;
}

std::size_t Session::traceCount() const
{
    std::lock_guard lock(mutex_);
    return trace_.size();
}

std::string Session::stderrText() const
{
    std::lock_guard lock(mutex_);
    return stderr_;
}

// In a trace line about a window, the second word is its id. A line that is too short gives an
// empty string.
std::string Session::windowOf(const std::string& line)
{
    const auto w = words(line);
    return w.size() >= 2 ? w[1] : std::string();
}

std::optional<Session::Geometry> Session::windowGeometry(const std::string& window)
{
    const auto info = runCommand({"xwininfo", "-id", window}, {"DISPLAY=" + display_});
    if (info.status != 0)
        return std::nullopt;
    // Finds a label in xwininfo's text and reads the number after it; atoi skips the blanks
    // between them. A missing label gives no value, and then the whole geometry is given up rather
    // than returned in part.
    auto field = [&](const char* name) -> std::optional<int> {
        const auto at = info.out.find(name);
        if (at == std::string::npos)
            return std::nullopt;
        return std::atoi(info.out.c_str() + at + std::strlen(name));
    };
    const auto x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:");
    const auto cx = field("Width:"), cy = field("Height:");
    if (!x || !y || !cx || !cy)
        return std::nullopt;
    return Geometry{*x, *y, *cx, *cy};
}

std::optional<Session::Geometry> Session::frameGeometry() { return windowGeometry(frameWindow_); }

std::optional<ClientPlace> Session::clientPlace()
{
    ClientPlace place;
    int offsetX = 0, offsetY = 0;
    bool found = false;
    for (const std::string& line : traceLines()) {
        // client CX CY at X Y in OX OY
        const auto w = words(line);
        // There is no break, so the last client line wins: the viewer may have reported several
        // sizes, and the newest describes the present window.
        if (w.size() == 9 && w[0] == "client") {
            place.cx = std::stoi(w[1]);
            place.cy = std::stoi(w[2]);
            offsetX = std::stoi(w[7]);
            offsetY = std::stoi(w[8]);
            found = true;
        }
    }
    if (!found)
        return std::nullopt;
    const auto frame = frameGeometry();
    if (!frame)
        return std::nullopt;
    // The trace gives the client's offset inside the frame, and the X server gives the frame's
    // present position. A frame at (100, 50) with offset (0, 30) puts the client at (100, 80),
    // also after the window manager has moved the frame.
    place.left = frame->x + offsetX;
    place.top = frame->y + offsetY;
    return place;
}

bool Session::xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, {"DISPLAY=" + display_}, kUiTimeout).status == 0;
}

// Activates the window first, so that the keys reach it and not whichever window has the focus. On
// sway the window is not used and the keys go to the focused one.
bool Session::keys(const std::string& window, const std::vector<std::string>& keyList)
{
    if (desktop_ == Desktop::Sway)
        return pressKeys(keyList);
    std::vector<std::string> args{"windowactivate", "--sync", window, "key", "--delay", "60"};
    // windowactivate asks a window manager to do the work; without one, its three words are taken
    // off the front and "key --delay 60" remains.
    if (windowManager_ == WindowManager::None)
        args.erase(args.begin(), args.begin() + 3);
    args.insert(args.end(), keyList.begin(), keyList.end());
    return xdotool(args);
}

bool Session::pressKeys(const std::vector<std::string>& keyList)
{
    if (desktop_ == Desktop::X11) {
        std::vector<std::string> args{"key", "--delay", "60"};
        args.insert(args.end(), keyList.begin(), keyList.end());
        return xdotool(args);
    }
    // Keys are named as for xdotool ("alt+o", "Return").
    std::vector<std::string> argv{"wtype"};
    for (const std::string& key : keyList) {
        std::vector<std::string> parts;
        // Splits at each plus sign: "ctrl+shift+s" gives ctrl, shift and s. The last part is the
        // key itself and those before it are modifiers.
        for (std::size_t from = 0;;) {
            const std::size_t plus = key.find('+', from);
            parts.push_back(key.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
            if (plus == std::string::npos)
                break;
            from = plus + 1;
        }
        // wtype needs modifiers pressed and released by separate options: "alt+o" becomes -M alt
        // -k o -m alt. Without the release, the modifier would still be down for the next key in
        // the list.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            argv.insert(argv.end(), {"-M", parts[i]});
        argv.insert(argv.end(), {"-k", parts.back()});
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            argv.insert(argv.end(), {"-m", parts[i]});
    }
    return runCommand(argv, childEnv({}), kUiTimeout).status == 0;
}

namespace {

// Whether the focused window of sway's tree (swaymsg -t get_tree) floats.
bool focusedFloats(const QJsonObject& node)
{
    // The search ends at the focused node, and its type alone decides the answer.
    if (node.value(QStringLiteral("focused")).toBool())
        return node.value(QStringLiteral("type")).toString() == QStringLiteral("floating_con");
    // Sway keeps floating windows in a list apart from the tiled ones, so both have to be searched
    // at each level.
    for (const char* list : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(QLatin1String(list)).toArray())
            if (focusedFloats(child.toObject()))
                return true;
    return false;
}

}  // namespace

bool Session::waitForFocus(const std::string& window, Seconds timeout)
{
    // The trace writes window ids in hexadecimal and xdotool prints them in decimal, so they are
    // compared as numbers: 0x1400007 and 20971527 are the same window.
    const unsigned long wanted = std::strtoul(window.c_str(), nullptr, 16);
    const auto deadline = after(timeout);
    for (;;) {
        if (desktop_ == Desktop::Sway) {
            const auto r = runCommand({"swaymsg", "-s", swaySocket_, "-t", "get_tree"}, {});
            // The window's id is of no use on sway; a focused floating window is taken for the box
            // that is waited for.
            if (r.status == 0 && focusedFloats(QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()))
                return true;
        } else {
            const auto r = runCommand({"xdotool", "getwindowfocus"}, {"DISPLAY=" + display_});
            if (r.status == 0 && std::strtoul(r.out.c_str(), nullptr, 10) == wanted)
                return true;
        }
        // Checked after the query, so even a timeout of zero looks once.
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The "--" ends the options, so text that begins with a dash is typed and not read as an option.
bool Session::typeText(const std::string& window, const std::string& text)
{
    if (windowManager_ == WindowManager::None)
        return xdotool({"type", "--delay", "40", "--", text});
    return xdotool({"windowactivate", "--sync", window, "type", "--delay", "40", "--", text});
}

bool Session::moveTo(int x, int y) { return xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }

bool Session::click(int x, int y)
{
    if (desktop_ == Desktop::Sway)
        return swayClicks(x, y, 1);
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

bool Session::doubleClick(int x, int y, int delayMs)
{
    // The delay does not apply here: the two clicks follow each other as fast as swaymsg can be
    // run.
    if (desktop_ == Desktop::Sway)
        return swayClicks(x, y, 2);
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", "2", "--delay",
                    std::to_string(delayMs), "1"});
}

bool Session::swayClicks(int x, int y, int count)
{
    // Moves the pointer and then sends a press and a release for each click, each with its own
    // swaymsg call: a double click takes five. The first failing call ends the sequence.
    std::vector<std::string> commands{"seat seat0 cursor set " + std::to_string(x) + " " + std::to_string(y)};
    for (int i = 0; i < count; ++i)
        commands.insert(commands.end(), {"seat seat0 cursor press button1", "seat seat0 cursor release button1"});
    for (const std::string& command : commands)
        if (runCommand({"swaymsg", "-s", swaySocket_, command}, {}).status != 0)
            return false;
    return true;
}

bool Session::closeFromWindowManager()
{
    // Asks the window manager to close the frame itself, as its close button
    // does: a key such as Alt+F4 would go to whichever window holds the focus,
    // and a box that is being shown can take it at any moment.
    const std::size_t from = traceCount();
    const auto r = runCommand({"wmctrl", "-i", "-c", frameWindow_}, {"DISPLAY=" + display_});
    if (r.status != 0) {
        error_ = "wmctrl failed: " + r.out;
        return false;
    }
    // Success means that the viewer has received the request, not that it has closed; waitExit
    // tells that.
    if (!waitTrace("close-request", from, kUiTimeout)) {
        error_ = "the frame was not asked to close";
        return false;
    }
    return true;
}

// With --sync xdotool returns after the window has changed size, so a geometry read after this
// call shows the new one.
bool Session::resizeFrame(int cx, int cy)
{
    return xdotool({"windowsize", "--sync", frameWindow_, std::to_string(cx), std::to_string(cy)});
}

bool Session::moveFrame(int x, int y)
{
    return xdotool({"windowmove", "--sync", frameWindow_, std::to_string(x), std::to_string(y)});
}

// True means that the program was spawned, not that it is ready; callers that depend on it have to
// check for themselves. The pid is kept so that the destructor can stop it.
bool Session::startService(const std::vector<std::string>& argv)
{
    const pid_t pid = spawn(argv, childEnv({}));
    if (pid < 0)
        return false;
    services_.push_back(pid);
    return true;
}

// Takes the display away from under its clients at once. Clearing the pid makes a second call do
// nothing and keeps the destructor from signalling a process that is already gone.
void Session::killServer()
{
    if (server_ <= 0)
        return;
    ::kill(server_, SIGKILL);
    reap(server_, Seconds{10});
    server_ = -1;
}

// Waits for the next message box, dismisses it with Return and gives the index just after its end
// line, ready to be the `from` of the next wait. If the first box to appear is not the completion,
// it is left open and nothing is returned.
std::optional<std::size_t> Session::acceptCompletion(std::size_t from, Seconds timeout)
{
    const auto shown = waitTrace("msgbox ", from, timeout);
    if (!shown)
        return std::nullopt;
    const std::string line = traceLines()[*shown];
    if (line.find(kCompleted) == std::string::npos)
        return std::nullopt;
    // A key sent to a box that is still being mapped (or, without a window
    // manager, that has not got the focus yet) can be lost; the box stays up
    // until one arrives, so it is pressed again until the box has gone.
    const auto deadline = after(kUiTimeout);
    for (;;) {
        // A box that has gone meanwhile takes no key.
        const bool sent = keys(windowOf(line), {"Return"});
        // After a key that was sent, two seconds are enough to tell whether it arrived before
        // trying again. If it could not be sent, the box may be closing by itself, so its end line
        // gets the full time and there is no further attempt.
        if (const auto gone = waitTrace("msgbox-end", *shown + 1, sent ? Seconds{2} : kUiTimeout))
            return *gone + 1;
        if (!sent || Clock::now() > deadline)
            return std::nullopt;
    }
}

std::optional<QImage> Session::screenshot()
{
    const std::string path = dir_ + "/shot.png";
    std::error_code ignored;
    // An old picture must not be left in place, or it could be loaded as the present screen.
    std::filesystem::remove(path, ignored);
    std::vector<std::string> argv{"import", "-window", "root", path};
    std::vector<std::string> env{"DISPLAY=" + display_};
    if (desktop_ != Desktop::X11) {
        env = childEnv({});
        if (desktop_ == Desktop::Sway) {
            argv = {"grim", path};
        } else {
            // Weston's tool writes into the folder it runs in.
            argv = {"sh", "-c", "cd \"$1\" && rm -f wayland-screenshot-*.png && weston-screenshooter && "
                                "mv wayland-screenshot-*.png shot.png",
                    "sh", dir_};
        }
    }
    if (runCommand(argv, env, kUiTimeout).status != 0)
        return std::nullopt;
    QImage image(QString::fromStdString(path));
    if (image.isNull())
        return std::nullopt;
    // A fixed 32-bit format makes pixels comparable whatever the tool wrote; its top byte is 0xFF,
    // which the comparison can mask out.
    return image.convertToFormat(QImage::Format_RGB32);
}

Session::Diff Session::compareImageArea(const QImage& shot, const ClientPlace& place, const Image& expected,
                                        std::uint32_t mask) const
{
    Diff diff;
    diff.mismatches = 0;
    for (int y = 0; y < expected.height; ++y) {
        const int sy = place.screenY(y);
        for (int x = 0; x < expected.width; ++x) {
            const int sx = place.screenX(x);
            const std::uint32_t want = expected.at(x, y) & mask;
            // A pel that falls outside the picture gets a value with the top byte set. Under a
            // mask that clears that byte it differs from any expected colour, black included, so
            // hidden parts count as mismatches.
            const std::uint32_t got = sx >= 0 && sy >= 0 && sx < shot.width() && sy < shot.height()
                                          ? shot.pixel(sx, sy) & mask
                                          : 0xFF000000u;
            if (got != want) {
                // Only the first difference is put into words, in the order of the expected rows
                // from row 0; the rest are just counted.
                if (diff.mismatches == 0) {
                    char text[128];
                    std::snprintf(text, sizeof text, "pel (%d, %d): 0x%06X, expected 0x%06X", x, y, got, want);
                    diff.first = text;
                }
                ++diff.mismatches;
            }
        }
    }
    return diff;
}

// Takes the client's place and a new screenshot in each round until they match, so a picture
// caught in the middle of drawing or moving is simply tried again. At the deadline it returns the
// last comparison made, whose first mismatch can go into the failure message.
Session::Diff Session::waitForImage(const Image& expected, Seconds timeout, std::uint32_t mask)
{
    const auto deadline = after(timeout);
    Diff diff;
    for (;;) {
        const auto place = clientPlace();
        const auto shot = screenshot();
        if (place && shot) {
            diff = compareImageArea(*shot, *place, expected, mask);
            if (diff.mismatches == 0)
                return diff;
        }
        if (Clock::now() >= deadline)
            return diff;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// Asks waitExit without waiting. If the viewer turns out to have ended, it is reaped on the way
// and its exit code is kept for a later waitExit.
bool Session::running()
{
    if (viewer_ <= 0 || viewerReaped_)
        return false;
    return waitExit(Seconds{0}) == -1;
}

// Returns the exit code, or -1 if the viewer was not started or is still running at the timeout. A
// process can be reaped just once, so the code is stored and repeated calls give the same answer.
int Session::waitExit(Seconds timeout)
{
    if (viewerReaped_)
        return viewerStatus_;
    if (viewer_ <= 0)
        return -1;
    const int status = reap(viewer_, timeout);
    if (status == -1)
        return -1;
    viewerReaped_ = true;
    viewerStatus_ = exitCode(status);
    return viewerStatus_;
}

}  // namespace sys
