// One run of the real program on a display of its own: an X server (Xvfb),
// a window manager (openbox, xfwm4 or none) and the built viewer, driven
// with xdotool and watched through screenshots and the layer's trace
// (ZORVINTE_TRACE).
// Every wait is bounded; every process is ended when the session goes.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/system/reference.h"

namespace sys {

using Seconds = std::chrono::duration<double>;

// Waits are generous: a loaded two-core machine, sanitizer builds, and a
// render thread that only gets the processor when nothing else wants it.
inline constexpr Seconds kStartTimeout{30};
inline constexpr Seconds kRenderTimeout{240};
inline constexpr Seconds kUiTimeout{20};
inline constexpr Seconds kExitTimeout{10};

struct CommandResult {
    int status = -1;  // exit code, or -1 when it failed to run or timed out
    std::string out;
};

// Runs a program to its end (killed after `timeout`), with `env` added to
// this process's environment and the variables named in `unset` taken out.
// `out` is its standard output, or with `withStderr` both.
CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         Seconds timeout = Seconds{10}, const std::vector<std::string>& unset = {},
                         bool withStderr = false);

// Client pel to screen pixel and back; the client's origin is its
// lower-left corner.
struct ClientPlace {
    int left = 0, top = 0;  // screen position of the client's top-left pixel
    int cx = 0, cy = 0;
    int screenX(int x) const { return left + x; }
    int screenY(int y) const { return top + cy - 1 - y; }
};

// Where the viewer runs: an X server with a window manager, or a Wayland
// compositor's headless back end, natively (Qt's wayland platform).
enum class Desktop { X11, Weston, Sway };

// The window manager on an X server: openbox, Xfce's xfwm4 (with a session
// bus of its own, for its settings), or none.
enum class WindowManager { Openbox, Xfwm4, None };

class Session {
public:
    explicit Session(Desktop desktop = Desktop::X11);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Before start(): where the viewer runs.
    void setDesktop(Desktop desktop) { desktop_ = desktop; }

    // Before start(): the window manager keeps the right and bottom margins
    // of the screen free, so the work area (and with it the bitmap) is
    // smaller than the screen and a window can outgrow the bitmap on screen.
    void reserveMargins(int right, int bottom);
    // Before start(): the screen's size (1280 x 1024 unless set), and the
    // window manager (openbox unless set).
    void setScreen(int cx, int cy);
    void setWindowManager(WindowManager wm) { windowManager_ = wm; }
    void withoutWindowManager() { windowManager_ = WindowManager::None; }

    // Before start(): runs the viewer whose first completion is held until a
    // selection begins (the test program beside the viewer), the box first
    // and the selection inside its loop when `boxFirst`.
    void holdFirstCompletion(bool boxFirst);
    // Before start(): the screen's bits per pixel (24 unless set).
    void setScreenDepth(int depth) { depth_ = depth; }
    // Before start(): the viewer is started through this command, as
    // `prefix... viewer`.
    void wrapViewer(std::vector<std::string> prefix) { wrapper_ = std::move(prefix); }

    // Starts the X server, the window manager and the viewer, and waits for
    // the frame to be shown. False (with a reason in `error()`) on failure.
    bool start(const std::vector<std::string>& extraEnv = {});
    // The same without waiting for the frame: for a viewer that may show none.
    bool launch(const std::vector<std::string>& extraEnv = {});
    const std::string& error() const { return error_; }
    // A folder of the session's own, removed with it; the viewer's
    // XDG_RUNTIME_DIR is its "rt".
    const std::string& dir() const { return dir_; }

    // --- the trace -------------------------------------------------------
    // Index of the first trace line at or after `from` that starts with
    // `prefix` (after "zorvinte-trace: "), waiting for it up to `timeout`
    // or until the viewer has gone.
    std::optional<std::size_t> waitTrace(const std::string& prefix, std::size_t from, Seconds timeout);
    std::vector<std::string> traceLines() const;
    std::size_t traceCount() const;
    std::string stderrText() const;

    int cxBitmap() const { return cxBitmap_; }
    int cyBitmap() const { return cyBitmap_; }
    int cyStatusLine() const { return cyStatusLine_; }
    int cxStatusText() const { return cxStatusText_; }
    std::string frameWindow() const { return frameWindow_; }
    const std::string& display() const { return display_; }

    // The client's latest size and in-frame offset from the trace, and the
    // frame's place on the screen from the X server.
    std::optional<ClientPlace> clientPlace();

    // The frame's window inside its decorations, from the X server: where
    // it is on the screen and its size.
    struct Geometry {
        int x = 0, y = 0, cx = 0, cy = 0;
    };
    std::optional<Geometry> frameGeometry();
    std::optional<Geometry> windowGeometry(const std::string& window);

    // Window id of the message box or dialog announced at trace line `line`.
    static std::string windowOf(const std::string& line);

    // --- input -----------------------------------------------------------
    bool xdotool(const std::vector<std::string>& args);
    // Activates `window` and presses the keys there, as a user would;
    // without a window manager, and on sway, presses them wherever the
    // focus is.
    bool keys(const std::string& window, const std::vector<std::string>& keys);
    // Presses the keys wherever the keyboard focus is, activating nothing
    // (on sway with a virtual keyboard).
    bool pressKeys(const std::vector<std::string>& keys);
    // Waits until `window`, a box or dialog, has the keyboard focus: on X11
    // that window; on sway, which names no program's windows as the program
    // does, a window that floats, as boxes and dialogs do there.
    bool waitForFocus(const std::string& window, Seconds timeout);
    bool typeText(const std::string& window, const std::string& text);
    bool moveTo(int x, int y);
    // On sway through its seat's cursor: the compositor acts on the press,
    // but no pointer reaches a program, since the headless seat has none.
    bool click(int x, int y);
    // The second click `delayMs` after the first.
    bool doubleClick(int x, int y, int delayMs = 80);
    // Closes the frame from the window manager, as its close button does;
    // true once the frame has been asked to close.
    bool closeFromWindowManager();
    bool resizeFrame(int cx, int cy);
    bool moveFrame(int x, int y);
    // Ends the X server at once, as a crash or the end of a desktop session
    // would.
    void killServer();
    // Starts a program beside the viewer (a session bus), ended with the
    // session.
    bool startService(const std::vector<std::string>& argv);

    // Waits for "The image is completed." after trace line `from`, answers
    // it with Enter and waits for it to go. Returns the trace index after it.
    std::optional<std::size_t> acceptCompletion(std::size_t from, Seconds timeout = kRenderTimeout);

    // Wayland: asks the compositor to close the frame, as its close
    // binding does (sway only: weston has none); true once the frame has
    // been asked to close.
    bool closeFromCompositor();

    // --- output ----------------------------------------------------------
    // The whole screen (on Wayland through the compositor's screenshot
    // tool).
    std::optional<QImage> screenshot();

    // Pels of the image area that differ from `expected` (its lower-left
    // part; the area is expected.width x expected.height).
    struct Diff {
        long mismatches = -1;  // -1: no screenshot
        std::string first;
    };
    // Only the bits of `mask` are compared: a screen of fewer bits per
    // pixel keeps only the high bits of each colour.
    Diff compareImageArea(const QImage& shot, const ClientPlace& place, const Image& expected,
                          std::uint32_t mask = 0xFFFFFF) const;
    // Screenshots until the image area equals `expected`, or `timeout`.
    Diff waitForImage(const Image& expected, Seconds timeout = kUiTimeout, std::uint32_t mask = 0xFFFFFF);

    // The process's exit code once it has ended within `timeout`, else -1.
    int waitExit(Seconds timeout = kExitTimeout);
    bool running();

private:
    bool startCompositor();
    bool startServer();
    bool startWindowManager();
    bool swayClicks(int x, int y, int count);
    bool keepAKeyboard();
    bool spawnViewer(const std::vector<std::string>& extraEnv);
    bool readFirstTrace();
    void readTrace(int fd);
    std::vector<std::string> childEnv(const std::vector<std::string>& extra) const;

    Desktop desktop_;
    std::string dir_;
    std::string display_;  // X: ":N"; Wayland: the socket's name in the runtime folder
    std::string swaySocket_;
    pid_t server_ = -1, wm_ = -1, viewer_ = -1;
    std::vector<pid_t> services_;
    int viewerStatus_ = -1;
    bool viewerReaped_ = false;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> trace_;
    bool ended_ = false;  // the viewer's standard error is closed: it has gone
    std::string stderr_;
    std::string error_;
    int marginRight_ = 0, marginBottom_ = 0;
    std::string program_;
    std::vector<std::string> programEnv_;
    int screenCx_ = 1280, screenCy_ = 1024;
    WindowManager windowManager_ = WindowManager::Openbox;
    int depth_ = 24;
    std::vector<std::string> wrapper_;
    int cxBitmap_ = 0, cyBitmap_ = 0, cyStatusLine_ = 0, cxStatusText_ = 0;
    std::string frameWindow_;
};

// The completion message as the program shows it.
inline const std::string kCompleted = "The image is completed.";

}  // namespace sys
