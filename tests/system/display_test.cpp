// The display's life as the built viewer meets it, in the sanitizer builds
// too: a display that cannot be opened is refused in one line, a display
// that goes away ends the program cleanly, no other process is started, and
// a 16-bit screen works where an 8-bit one is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/system/reference.h"
#include "tests/system/session.h"

namespace sys {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Sanitizers name themselves in every report.
const auto kNoSanitizerReport = Not(HasSubstr("Sanitizer"));

// Standard error less the trace.
std::string untraced(const std::string& text)
{
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("zorvinte-trace: ", 0) != 0)
            out += line + "\n";
    return out;
}

// --- no display ----------------------------------------------------------

// An X display number that nothing serves.
std::string unservedDisplay()
{
    for (int n = 1999;; --n) {
        const std::string number = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
            !std::filesystem::exists("/tmp/.X" + number + "-lock"))
            return ":" + number;
    }
}

struct NoDisplay {
    const char* name;
    std::vector<std::string> env;
    std::string says;  // what is missing, as a regular expression
};

class StartWithoutADisplay : public ::testing::TestWithParam<NoDisplay> {};

// Qt would abort (exit code 134); the viewer says what is missing in one
// line before Qt starts, and ends with 1.
TEST_P(StartWithoutADisplay, SaysWhatIsMissingInOneLineAndEndsWithOne)
{
    const std::string runtime = ::testing::TempDir();
    std::vector<std::string> env = GetParam().env;
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    const auto r = runCommand({ZORVINTE_VIEWER}, env, kStartTimeout,
                              {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"},
                              true);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_THAT(r.out, ::testing::MatchesRegex("zorvinte: no display to open a window on: " + GetParam().says + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartWithoutADisplay,
    ::testing::Values(
        NoDisplay{"NothingSet", {}, "DISPLAY is not set"},
        NoDisplay{"NoXServer", {"DISPLAY=" + unservedDisplay()},
                  "the X display \"" + unservedDisplay() + "\" cannot be reached"},
        // With Qt's Wayland plugin installed or without it, and no XWayland.
        NoDisplay{"WaylandWithoutACompositor", {"WAYLAND_DISPLAY=display-zorvinte-none"},
                  "(no Wayland compositor answers at .*/display-zorvinte-none|"
                  "Qt's platform plugin \"wayland\" is not installed); DISPLAY is not set"},
        NoDisplay{"UnknownPlatform", {"QT_QPA_PLATFORM=nosuchplatform", "DISPLAY=:0"},
                  "Qt's platform plugin \"nosuchplatform\" is not installed"}),
    [](const auto& param) { return std::string(param.param.name); });

// --- the display goes away -------------------------------------------------

// The completion box of the render that follows trace line `from`, closed.
std::size_t completed(Session& s, std::size_t from = 0)
{
    const auto next = s.acceptCompletion(from);
    EXPECT_TRUE(next.has_value()) << "no completion box; the viewer said:\n" << s.stderrText();
    return next.value_or(s.traceCount());
}

// Restarts the render with the largest iteration limit, which keeps it
// going for many seconds.
void startALongRender(Session& s)
{
    const std::size_t from = s.traceCount();
    ASSERT_TRUE(s.keys(s.frameWindow(), {"alt+o"}));
    ASSERT_TRUE(s.keys(s.frameWindow(), {"i"}));
    const auto window = s.waitTrace("dialog-window ", from, kUiTimeout);
    ASSERT_TRUE(window.has_value()) << s.stderrText();
    const std::string dialog = Session::windowOf(s.traceLines()[*window]);
    ASSERT_TRUE(s.keys(dialog, {"Home", "shift+End", "BackSpace"}));
    ASSERT_TRUE(s.typeText(dialog, "65535"));
    ASSERT_TRUE(s.keys(dialog, {"Return"}));
    ASSERT_TRUE(s.waitTrace("dialog-end 50 1", *window, kUiTimeout).has_value());
}

enum class Loss { KillClient, KillServer };
enum class Moment { Idle, Rendering, InAFailedCreation };

class DisplayGoesAway : public ::testing::TestWithParam<std::tuple<Loss, Moment>> {};

// Killed from the server (xkill, `xdotool windowkill`) or with the server
// itself: no signal, no sanitizer report, one line and exit code 1. Also
// while the box that says the window could not be made is up, inside the
// client's creation.
TEST_P(DisplayGoesAway, TheProgramEndsWithOneLineAndExitCodeOne)
{
    const auto [loss, moment] = GetParam();
    Session s;
    std::string window;
    if (moment == Moment::InAFailedCreation) {
        ASSERT_TRUE(s.launch({"ZORVINTE_FAULT=thread"})) << s.error();
        const auto box = s.waitTrace("msgbox ", 0, kStartTimeout);
        ASSERT_TRUE(box.has_value()) << s.stderrText();
        window = Session::windowOf(s.traceLines()[*box]);
    } else {
        ASSERT_TRUE(s.start()) << s.error();
        completed(s);
        window = s.frameWindow();
    }
    if (moment == Moment::Rendering) {
        ASSERT_NO_FATAL_FAILURE(startALongRender(s));
    }
    const std::size_t at = s.traceCount();
    if (loss == Loss::KillClient) {
        ASSERT_TRUE(s.xdotool({"windowkill", window}));
    } else {
        s.killServer();
    }
    EXPECT_EQ(s.waitExit(kStartTimeout), 1) << s.stderrText();
    EXPECT_TRUE(s.waitTrace("display-lost", at, Seconds{0}).has_value()) << s.stderrText();
    if (moment == Moment::Rendering) {
        EXPECT_FALSE(s.waitTrace("msgbox ", at, Seconds{0}).has_value()) << "the render had ended";
    }
    const std::string said = untraced(s.stderrText());
    // The last word is the layer's, in one line.
    const std::string line = "zorvinte: the connection to the X display \"" + s.display() + "\" was lost\n";
    EXPECT_THAT("\n" + said, ::testing::EndsWith("\n" + line));
    EXPECT_THAT(said, kNoSanitizerReport);
}

std::string lossName(const ::testing::TestParamInfo<std::tuple<Loss, Moment>>& loss)
{
    static const char* const moments[] = {"WhileIdle", "WhileRendering", "InAFailedCreation"};
    return std::string(std::get<0>(loss.param) == Loss::KillClient ? "KillClient" : "KillServer") +
           moments[static_cast<int>(std::get<1>(loss.param))];
}

INSTANTIATE_TEST_SUITE_P(Ways, DisplayGoesAway,
                         ::testing::Combine(::testing::Values(Loss::KillClient, Loss::KillServer),
                                            ::testing::Values(Moment::Idle, Moment::Rendering,
                                                              Moment::InAFailedCreation)),
                         lossName);

// --- the creation failures -------------------------------------------------

class CreationFailure : public ::testing::TestWithParam<const char*> {};

// After the box that says what failed, the program ends with 1.
TEST_P(CreationFailure, EndsWithOneAfterItsBox)
{
    Session s;
    ASSERT_TRUE(s.launch({std::string("ZORVINTE_FAULT=") + GetParam()})) << s.error();
    const auto box = s.waitTrace("msgbox ", 0, kStartTimeout);
    ASSERT_TRUE(box.has_value()) << s.stderrText();
    // Closed from its title bar, through the window manager: a key sent as
    // the first window of the program appears was now and then lost.
    const std::string window = Session::windowOf(s.traceLines()[*box]);
    ASSERT_TRUE(s.xdotool({"windowactivate", "--sync", window}));
    ASSERT_EQ(runCommand({"wmctrl", "-i", "-c", window}, {"DISPLAY=" + s.display()}).status, 0);
    EXPECT_EQ(s.waitExit(kStartTimeout), 1) << s.stderrText();
    EXPECT_FALSE(s.waitTrace("frame ", 0, Seconds{0}).has_value());
    EXPECT_THAT(untraced(s.stderrText()), kNoSanitizerReport);
}

INSTANTIATE_TEST_SUITE_P(Faults, CreationFailure, ::testing::Values("bitmap", "thread"));

// --- no other process ------------------------------------------------------

// The processes that `trace` (strace -f -e trace=%process) shows being
// started, beside threads, and the programs executed.
struct Started {
    int processes = 0;
    std::vector<std::string> executed;
};

Started startedIn(const std::string& trace)
{
    Started s;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (line.find(" resumed>") != std::string::npos)
            continue;
        if (line.find("execve(") != std::string::npos)
            s.executed.push_back(line);
        const bool starts = line.find(" fork(") != std::string::npos || line.find(" vfork(") != std::string::npos ||
                            line.find(" clone(") != std::string::npos || line.find(" clone3(") != std::string::npos;
        if (starts && line.find("CLONE_THREAD") == std::string::npos)
            ++s.processes;
    }
    return s;
}

enum class Bus { None, InTheRuntimeFolder, ByItsAddress };

class SessionBus : public ::testing::TestWithParam<Bus> {};

// Without a session bus nothing is started to make one (libdbus would run
// dbus-launch); a bus that is there is used, as any Qt application does.
TEST_P(SessionBus, NoOtherProcessIsStartedAndABusThereIsUsed)
{
    Session s;
    const std::string runtime = s.dir() + "/rt";
    const std::string socket = GetParam() == Bus::InTheRuntimeFolder ? runtime + "/bus" : s.dir() + "/other-bus";
    std::vector<std::string> env{"ASAN_OPTIONS=detect_leaks=0"};  // its tracer at exit would be a process of its own
    if (GetParam() != Bus::None) {
        ASSERT_TRUE(s.startService({"dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf",
                                    "--address=unix:path=" + socket, "--nofork", "--nopidfile"}));
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        struct stat st {};
        while (::stat(socket.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(S_ISSOCK(st.st_mode)) << "the session bus did not start";
        if (GetParam() == Bus::ByItsAddress)
            env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket);
    }
    const std::string traceFile = s.dir() + "/strace.txt";
    s.wrapViewer({"strace", "-f", "-qq", "-e", "trace=%process,connect", "-o", traceFile});
    ASSERT_TRUE(s.start(env)) << s.error();
    ASSERT_TRUE(s.closeFromWindowManager()) << s.error();
    EXPECT_EQ(s.waitExit(kStartTimeout), 0) << s.stderrText();

    std::ifstream in(traceFile);
    std::stringstream text;
    text << in.rdbuf();
    const Started started = startedIn(text.str());
    EXPECT_EQ(started.processes, 0) << text.str();
    ASSERT_EQ(started.executed.size(), 1u) << text.str();
    EXPECT_THAT(started.executed[0], HasSubstr(ZORVINTE_VIEWER));
    const bool connected = text.str().find("sun_path=\"" + socket + "\"") != std::string::npos;
    EXPECT_EQ(connected, GetParam() != Bus::None) << text.str();
    EXPECT_THAT(untraced(s.stderrText()), kNoSanitizerReport);
}

std::string busName(const ::testing::TestParamInfo<Bus>& bus)
{
    static const char* const names[] = {"None", "InTheRuntimeFolder", "ByItsAddress"};
    return names[static_cast<int>(bus.param)];
}

INSTANTIATE_TEST_SUITE_P(Buses, SessionBus, ::testing::Values(Bus::None, Bus::InTheRuntimeFolder, Bus::ByItsAddress),
                         busName);

// --- screens of fewer bits -------------------------------------------------

// Qt draws nothing on a screen whose colours come from a palette: the
// program refuses it in one line rather than show a black window.
TEST(ScreenDepth, EightBitsAreRefusedInOneLine)
{
    Session s;
    s.setScreenDepth(8);
    ASSERT_TRUE(s.launch()) << s.error();
    EXPECT_EQ(s.waitExit(kStartTimeout), 1) << s.stderrText();
    EXPECT_EQ(untraced(s.stderrText()), "zorvinte: no display to open a window on: the X display \"" + s.display() +
                                            "\" has 8-bit colour from a palette (PseudoColor), on which Qt cannot "
                                            "draw; a true-colour display is needed\n");
}

// 65536 colours: the 256-colour mode, shown with the high bits of each
// colour that the screen keeps (5, 6 and 5).
TEST(ScreenDepth, SixteenBitsShowTheImage)
{
    Session s;
    s.setScreenDepth(16);
    ASSERT_TRUE(s.start()) << s.error();
    completed(s);
    const auto place = s.clientPlace();
    ASSERT_TRUE(place.has_value());
    const int width = std::min(place->cx, s.cxBitmap());
    const int height = std::min(place->cy - s.cyStatusLine(), s.cyBitmap());
    const Image want = referenceImage(kStartView, s.cxBitmap(), s.cyBitmap(), width, height, 500, 256);
    const auto diff = s.waitForImage(want, kUiTimeout, 0xF8FCF8);
    EXPECT_EQ(diff.mismatches, 0) << diff.first;
    ASSERT_TRUE(s.closeFromWindowManager()) << s.error();
    EXPECT_EQ(s.waitExit(), 0) << s.stderrText();
    EXPECT_THAT(untraced(s.stderrText()), kNoSanitizerReport);
}

}  // namespace
}  // namespace sys
