// The whole program, measured side by side in one run:
//
// 1. A full render of the start view that reaches a real window (the viewer
//    on an X server, Xvfb) against the same render into a headless target
//    (the viewer on Qt's offscreen platform, given the same screen), in
//    alternation. Time: from the bitmap's creation to the completion box,
//    both read from the layer's trace (ZORVINTE_TRACE).
// 2. While a render runs, the main thread's longest wait to enter the
//    critical section against the longest single sample of that view.
// 3. The viewer's peak resident memory on a 1920x1080 screen (VmHWM, read
//    from /proc while the completion box is up).
// 4. The window's answers (pointer readout, the Coordinates dialog,
//    closing) without and with a busy loop on the viewer's processor: with
//    a render under way, with none, and with none but a spinner of the
//    idle-time class (then one of the regular class at nice 19) on that
//    processor, which shows what any second runnable task there costs with
//    no render and no lock involved. Then the kernel's floor under the
//    closing: how long a process whose other thread spins in the idle-time
//    class takes to end after its exit, beside a busy loop and without.
// 5. Opening and closing each box and dialog, with no render under way: the
//    main thread's processor time from the command to the window shown, and
//    the pixels of the frame repainted (XDamage), beside the same of a plain
//    Qt program's dialog (bench_plain_dialog).
//
// Run: build/default/bench/system/bench_window [rounds | lock | answers [VIEWER]]
// With VIEWER, the answers and openings are those of that build of the
// viewer (one of another commit, say) in place of this one's.
// It needs Xvfb on the machine. The last line printed by a full run is
// "window / headless: R".
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include "harness/child.h"
#include "pm/dos.h"
#include "pm/headless.h"
#include "pm/win.h"
#include "render/iterate.h"
#include "render/params.h"
#include "render/thread.h"
#include "shell/shell.h"

namespace {
double SampleCoordinate(double min, double max, SHORT size, int index) { return ((max - min) / size) * index + min; }
}  // namespace

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int kScreenCx = 1920, kScreenCy = 1080;

// The viewer the answers are measured on.
const char* viewer = ZORVINTE_VIEWER;

// --- processes --------------------------------------------------------------

// Starts `argv` with this process's environment and `extraEnv` in it, its
// standard error to `errFd`, `fd3` as its descriptor 3, on `cpu`.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int errFd, int fd3,
            int cpu = -1)
{
    return harness::spawn(argv, harness::withEnvironment(harness::ownEnvironment(), extraEnv),
                          {.err = errFd, .fd3 = fd3, .cpu = cpu});
}

void end(pid_t pid) { harness::stop(pid, SIGKILL); }

// What a child has written to a pipe, read as it comes; `pos` is how far
// it has been looked at.
struct Stream {
    int fd = -1;
    std::string text;
    std::size_t pos = 0;
};

// Reads until a line after `pos` contains `needle`, or `timeout` passes;
// the time at which that line arrived.
std::optional<Clock::time_point> waitFor(Stream& s, const std::string& needle, Seconds timeout)
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    for (;;) {
        if (auto at = s.text.find(needle, s.pos); at != std::string::npos) {
            const auto nl = s.text.find('\n', at);
            if (nl != std::string::npos) {
                s.pos = nl + 1;
                return Clock::now();
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd p{s.fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(s.fd, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt;
        s.text.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string firstLineWith(const std::string& all, const std::string& text)
{
    const auto at = all.find(text);
    if (at == std::string::npos)
        return {};
    return all.substr(at, all.find('\n', at) - at);
}

long peakResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

struct Run {
    double seconds = -1;     // bitmap created to completion box shown
    double renderCpu = -1;   // the render thread's processor time up to the box
    std::string bitmap;      // the trace line of the bitmap
    long peakKb = -1;
};

// The processor time of the process's thread in the idle-time class (the
// render thread), from the scheduler's own count; -1 if there is none.
double idleThreadSeconds(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr)
        return -1;
    double seconds = -1;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + "/" + e->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // Fields after the command's closing parenthesis; the policy is field 41.
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 41 && fields >> field; ++i)
            if (i == 41 && std::atoi(field.c_str()) == SCHED_IDLE) {
                std::ifstream schedstat(tasks + "/" + e->d_name + "/schedstat");
                unsigned long long runNs = 0;
                schedstat >> runNs;
                seconds = double(runNs) * 1e-9;
            }
    }
    ::closedir(dir);
    return seconds;
}

// One viewer from start to its completion box, then ended.
Run runViewer(const std::vector<std::string>& env)
{
    Run run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return run;
    std::vector<std::string> all{"ZORVINTE_TRACE=1"};
    all.insert(all.end(), env.begin(), env.end());
    const pid_t pid = spawn({ZORVINTE_VIEWER}, all, fds[1], -1);
    ::close(fds[1]);
    Stream out{fds[0], {}, 0};
    const auto created = waitFor(out, "zorvinte-trace: bitmap ", Seconds{60});
    if (created) {
        run.bitmap = firstLineWith(out.text, "bitmap ");
        const auto done = waitFor(out, "The image is completed.", Seconds{300});
        if (done) {
            run.seconds = Seconds(*done - *created).count();
            run.renderCpu = idleThreadSeconds(pid);
            run.peakKb = peakResidentKb(pid);
        }
    }
    if (run.seconds < 0)
        std::fprintf(stderr, "bench_window: the viewer said:\n%s\n", out.text.c_str());
    end(pid);
    ::close(fds[0]);
    return run;
}

// The bitmap size a viewer makes on a platform, from its trace.
std::string bitmapOf(const std::vector<std::string>& env)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    std::vector<std::string> all{"ZORVINTE_TRACE=1"};
    all.insert(all.end(), env.begin(), env.end());
    const pid_t pid = spawn({ZORVINTE_VIEWER}, all, fds[1], -1);
    ::close(fds[1]);
    Stream out{fds[0], {}, 0};
    waitFor(out, "zorvinte-trace: frame ", Seconds{60});
    end(pid);
    ::close(fds[0]);
    return firstLineWith(out.text, "bitmap ");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// --- the lock while a render runs -------------------------------------------

std::atomic<int> completions{0};
constexpr USHORT kSentinel = WM_USER + 2;
// An object window for the loop's own marker, which may also be dispatched
// by the completion box's loop.
HWND marker = 0;
bool markerSeen = false;

MRESULT MarkerWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == kSentinel) {
        markerSeen = true;
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The viewer on the headless host with a bitmap of cx x cy below a status
// line of 16 rows, as window creation sets it up, its render thread at the
// idle-time priority as in the program.
void setUp(SHORT cx, SHORT cy)
{
    pm::headless::configure(pm::headless::plainDisplay(cx, static_cast<LONG>(cy) + 16, 16));
    pm::headless::watchMessageBoxes([](PCSZ text, PCSZ, USHORT) -> USHORT {
        if (std::strcmp(text, "The image is completed.") == 0)
            completions.fetch_add(1);
        return MBID_OK;
    });
    HWND client = 0;
    OpenViewer(&client);
    WinRegisterClass(hab, "BenchMarker", MarkerWndProc, 0, 0);
    marker = WinCreateWindow(HWND_OBJECT, "BenchMarker", "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
}

// The slowest points of the view by their counts, each timed alone.
double longestSample(SHORT cx, SHORT cy, USHORT limit)
{
    struct Point {
        double re, im;
        USHORT count;
    };
    std::vector<Point> points;
    for (int y = 0; y < cy; ++y) {
        const double im = SampleCoordinate(kInitialView.imagMin, kInitialView.imagMax, cy, y);
        for (int x = 0; x < cx; ++x) {
            const double re = SampleCoordinate(kInitialView.realMin, kInitialView.realMax, cx, x);
            points.push_back({re, im, CountIterations(re, im, limit)});
        }
    }
    std::partial_sort(points.begin(), points.begin() + 200, points.end(),
                      [](const Point& a, const Point& b) { return a.count > b.count; });
    double longest = 0;
    volatile USHORT sink = 0;
    for (int i = 0; i < 200; ++i) {
        double best = 1e9;
        for (int repeat = 0; repeat < 5; ++repeat) {
            const auto t0 = Clock::now();
            sink = CountIterations(points[i].re, points[i].im, limit);
            best = std::min(best, Seconds(Clock::now() - t0).count());
        }
        longest = std::max(longest, best);
    }
    (void)sink;
    return longest;
}

// Processors for the main thread and for the render thread (and the busy
// loop that takes the render thread's processor away), from those this
// process may use.
int mainCpu = -1, renderCpu = -1;

void pinTo(int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

// A loop of the regular class on the render thread's processor, as any busy
// program on the machine would be.
std::atomic<bool> busy{false}, busyEnds{false};
void BusyLoop()
{
    pinTo(renderCpu);
    while (!busyEnds.load(std::memory_order_relaxed)) {
        while (busy.load(std::memory_order_relaxed)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

struct Waits {
    std::vector<double> seconds;
    void add(const Waits& o) { seconds.insert(seconds.end(), o.seconds.begin(), o.seconds.end()); }
    double quantile(double q) const
    {
        if (seconds.empty())
            return 0;
        std::vector<double> v = seconds;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
    }
};

void requestRender(USHORT limit)
{
    DosEnterCritSec();
    renderParams.maxIterations = limit;
    renderParams.restartRequested = 1;
    DosSemClear(&renderParams.semStart);
    DosExitCritSec();
}

// The main thread's waits to enter the critical section for `span`, a render
// always under way (a new one is asked for when one completes). Its own work
// between two entries: its messages, and a pause.
Waits waitsDuring(Seconds span, USHORT limit)
{
    Waits w;
    QMSG qmsg;
    int seen = completions.load();
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(span);
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        DosEnterCritSec();
        const auto t1 = Clock::now();
        DosExitCritSec();
        w.seconds.push_back(Seconds(t1 - t0).count());
        // A message of our own marks the end of what is queued.
        markerSeen = false;
        WinPostMsg(marker, kSentinel, nullptr, nullptr);
        while (!markerSeen && WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
        if (completions.load() != seen) {
            seen = completions.load();
            requestRender(limit);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return w;
}

void lockUnderLoad(SHORT cx, SHORT cy)
{
    std::thread loop(BusyLoop);
    // A thread starts on the processors of the thread that starts it: the
    // viewer's render thread on the render thread's, at the idle-time
    // priority the viewer gives it.
    pinTo(renderCpu);
    setUp(cx, cy);
    pinTo(mainCpu);
    std::printf("the main thread on processor %d, the render thread (idle-time class) on %d\n", mainCpu, renderCpu);
    for (USHORT limit : {USHORT(500), USHORT(65535)}) {
        requestRender(limit);
        Waits quiet, loaded;
        // Alternating, so that the machine's own load falls on both alike.
        for (int round = 0; round < 4; ++round) {
            busy = false;
            quiet.add(waitsDuring(Seconds{1.0}, limit));
            busy = true;
            loaded.add(waitsDuring(Seconds{1.0}, limit));
        }
        busy = false;
        for (const auto& [name, w] : {std::pair{"unloaded", &quiet}, std::pair{"a busy loop on its processor", &loaded}})
            std::printf("limit %u, %s: the main thread's wait for the lock over %zu entries: longest %.1f us, "
                        "99.9th percentile %.1f us, 99th %.1f us, median %.2f us\n",
                        limit, name, w->seconds.size(), w->quantile(1.0) * 1e6, w->quantile(0.999) * 1e6,
                        w->quantile(0.99) * 1e6, w->quantile(0.5) * 1e6);
        std::printf("limit %u: longest single sample %.1f us\n", limit, longestSample(cx, cy, limit) * 1e6);
    }
    busyEnds = true;
    loop.join();
}

// --- the window's answers, on an idle and on a busy machine ----------------
//
// The viewer on an X server, driven with XTest as a user would: the pointer
// readout (from the pointer's move to the readout's pixels changing on the
// screen), opening the Coordinates dialog (from the key that chooses it in
// the menu to the dialog's window) and closing (from the window manager's
// request to the process's end). Busy: the viewer and a loop of the regular
// class share one processor, as with `taskset -c N` for both. Each with a
// render at the highest limit under way, with none, and with none but a
// spinner of the idle-time class on that processor in both runs. Alone
// beside the viewer the spinner only takes idle time; beside the busy loop
// it is, as the render thread is, a second runnable task, and the scheduler
// then often lets a woken thread of the viewer wait for the next tick rather
// than preempt the loop. A spinner of the regular class at nice 19 tells
// whether the idle-time class has a part in that.
//
// The closing beside a busy loop has a floor the viewer cannot lower: a
// process ends only once all its threads have, and a runnable thread of the
// idle-time class dies only when the scheduler next runs it, which beside a
// busy loop may take a long while. A bare child with one such thread spinning
// measures that floor from its exit to its end, with no X and no Qt.

struct Answers {
    std::vector<double> readout, dialog, hidden, close;
    void add(const Answers& o)
    {
        readout.insert(readout.end(), o.readout.begin(), o.readout.end());
        dialog.insert(dialog.end(), o.dialog.begin(), o.dialog.end());
        hidden.insert(hidden.end(), o.hidden.begin(), o.hidden.end());
        close.insert(close.end(), o.close.begin(), o.close.end());
    }
};

double maxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

unsigned long long idAfter(const std::string& line, const std::string& prefix)
{
    const auto at = line.find(prefix);
    return at == std::string::npos ? 0 : std::strtoull(line.c_str() + at + prefix.size(), nullptr, 16);
}

// What spins beside the viewer on its processor, apart from the busy loop.
enum class Spinner { none, idleClass, nice19 };

// A child spinning on `cpu` in `policy` at `niceness`; it ends at once if
// it cannot take them, which the caller sees as its early exit.
pid_t spinOn(int cpu, int policy, int niceness)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    pinTo(cpu);
    const sched_param none{};
    if ((policy != SCHED_OTHER && ::sched_setscheduler(0, policy, &none) != 0) ||
        (niceness != 0 && ::setpriority(PRIO_PROCESS, 0, niceness) != 0))
        ::_exit(1);
    for (;;) {
    }
}

bool running(pid_t pid)
{
    int status;
    return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

// A child on `cpu` whose second thread spins in the idle-time class; after
// ~200 ms, so that the thread has had its share, its main thread says so
// through a pipe and exits. The time from that word to the child's end, or
// -1 if the child failed or did not end.
double exitToEnd(int cpu, bool busyLoad)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t busyPid = busyLoad ? spinOn(cpu, SCHED_OTHER, 0) : -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(fds[0]);
        pinTo(cpu);
        std::atomic<bool> idle{false};
        std::thread([&idle] {
            const sched_param none{};
            idle = ::sched_setscheduler(0, SCHED_IDLE, &none) == 0;
            for (;;) {
            }
        }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::_exit(idle && ::write(fds[1], "x", 1) == 1 ? 0 : 1);
    }
    ::close(fds[1]);
    // A descriptor of the child, readable once it has ended: its end is seen
    // as it comes, and a child that never ends cannot hang the run.
    const int pidFd = pid > 0 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    double seconds = -1;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    if (pidFd >= 0 && ::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1) {
        const auto t0 = Clock::now();
        pollfd q{pidFd, POLLIN, 0};
        if (::poll(&q, 1, 30000) == 1)
            seconds = Seconds(Clock::now() - t0).count();
    }
    if (pidFd >= 0)
        ::close(pidFd);
    ::close(fds[0]);
    end(pid);
    end(busyPid);
    return seconds;
}

class Driver {
public:
    explicit Driver(const std::string& display) : dpy_(XOpenDisplay(display.c_str()))
    {
        // A window asked about may have gone meanwhile (the viewer ending).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int error = 0;
        if (dpy_ != nullptr && XDamageQueryExtension(dpy_, &damageEvent_, &error) == False)
            damageEvent_ = -1;
    }
    ~Driver()
    {
        if (dpy_ != nullptr)
            XCloseDisplay(dpy_);
    }
    bool ok() const { return dpy_ != nullptr; }

    void focus(unsigned long long window)
    {
        XSetInputFocus(dpy_, Window(window), RevertToParent, CurrentTime);
        XSync(dpy_, False);
    }
    void key(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), down ? True : False, 0);
    }
    void press(KeySym sym)
    {
        key(sym, true);
        key(sym, false);
        XFlush(dpy_);
    }
    void chord(KeySym modifier, KeySym sym)
    {
        key(modifier, true);
        key(sym, true);
        key(sym, false);
        key(modifier, false);
        XFlush(dpy_);
    }
    void move(int x, int y)
    {
        XTestFakeMotionEvent(dpy_, -1, x, y, 0);
        XFlush(dpy_);
    }
    // Button 1 pressed and released at (x, y), `times` times.
    void click(int x, int y, int times = 1)
    {
        move(x, y);
        for (int i = 0; i < times; ++i) {
            XTestFakeButtonEvent(dpy_, 1, True, 0);
            XTestFakeButtonEvent(dpy_, 1, False, 0);
        }
        XFlush(dpy_);
    }
    // The screen's pixels in a rectangle, row by row.
    std::vector<unsigned long> grab(int x, int y, int cx, int cy)
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, unsigned(cx), unsigned(cy), AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        for (int j = 0; j < cy; ++j)
            for (int i = 0; i < cx; ++i)
                pixels.push_back(XGetPixel(image, i, j));
        XDestroyImage(image);
        return pixels;
    }
    // Whether `window` is mapped and on the screen.
    bool viewable(unsigned long long window)
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(dpy_, Window(window), &a) != 0 && a.map_state == IsViewable;
    }
    void close(unsigned long long frame)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = Window(frame);
        e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy_, Window(frame), False, NoEventMask, &e);
        XFlush(dpy_);
    }

    // From now on what is drawn into `window` is counted.
    bool watchDamage(unsigned long long window)
    {
        if (damageEvent_ < 0)
            return false;
        XDamageCreate(dpy_, Window(window), XDamageReportRawRectangles);
        repainted();
        return true;
    }
    // The pixels drawn into the watched window since the last call; an area
    // drawn twice counts twice.
    long repainted()
    {
        XSync(dpy_, False);
        long area = 0;
        while (XPending(dpy_) > 0) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type == damageEvent_ + XDamageNotify) {
                const auto* d = reinterpret_cast<const XDamageNotifyEvent*>(&e);
                area += long(d->area.width) * long(d->area.height);
            }
        }
        return area;
    }

private:
    Display* dpy_;
    int damageEvent_ = -1;
};

// One viewer, from its start to its end, with the measures taken.
Answers answersOfOneViewer(Driver& x, const std::string& display, const std::string& runtime, int cpu, bool busyLoad,
                           bool rendering, Spinner spinner, int readouts, int dialogs)
{
    Answers a;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return a;
    const pid_t pid = spawn({viewer},
                            {"ZORVINTE_TRACE=1", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime},
                            fds[1], -1, cpu);
    ::close(fds[1]);
    Stream out{fds[0], {}, 0};
    pid_t busyPid = -1, spinPid = -1;
    const auto fail = [&](const char* what) {
        std::fprintf(stderr, "bench_window: %s; the viewer said:\n%s\n", what, out.text.c_str());
        end(busyPid);
        end(spinPid);
        end(pid);
        ::close(fds[0]);
        return Answers{};
    };
    if (!waitFor(out, "zorvinte-trace: frame ", Seconds{60}))
        return fail("no frame");
    const std::string frameLine = firstLineWith(out.text, "frame ");
    const unsigned long long frame = idAfter(frameLine, "frame ");
    // The client's place on the screen and the status line's readout.
    std::string clientLine;
    for (std::size_t at = 0; (at = out.text.find("zorvinte-trace: client ", at)) != std::string::npos; ++at)
        clientLine = out.text.substr(at, out.text.find('\n', at) - at);
    int ccx = 0, ccy = 0, left = 0, top = 0, ox = 0, oy = 0;
    long tcount = 0, ascent = 0, descent = 0, width = 0;
    std::sscanf(clientLine.c_str(), "zorvinte-trace: client %d %d at %d %d in %d %d", &ccx, &ccy, &left, &top, &ox, &oy);
    std::sscanf(firstLineWith(out.text, "textbox ").c_str(), "textbox %ld %ld %ld %ld", &tcount, &ascent, &descent,
                &width);
    const int statusCy = int(ascent + descent), readoutX = int(width);
    if (ccx <= readoutX || ccy <= statusCy)
        return fail("an unexpected client");

    // The completion box of a render, closed.
    const auto completed = [&] {
        if (!waitFor(out, "The image is completed.", Seconds{120}))
            return false;
        std::string boxLine;
        for (std::size_t at = 0; (at = out.text.find("zorvinte-trace: msgbox 0x", at)) != std::string::npos; ++at)
            boxLine = out.text.substr(at, out.text.find('\n', at) - at);
        x.focus(idAfter(boxLine, "msgbox "));
        x.press(XK_Return);
        return waitFor(out, "msgbox-end", Seconds{20}).has_value();
    };
    if (!completed())
        return fail("no completion");
    if (rendering) {
        // A zoom into the period-three bulb, where every orbit runs to the
        // limit, rendered once at the limit it has; then at 65535, which
        // lasts the whole measurement, however many orbits the processor
        // follows at once. The bulb's centre, -0.1225 + 0.7449i, in the
        // start view; the zoom keeps within 0.07 of it (its radius is 0.09).
        const int bulbX = left + int((-0.1225 - kInitialView.realMin) / (kInitialView.realMax - kInitialView.realMin) *
                                     ccx),
                  bulbY = top + ccy - 1 -
                          int((0.7449 - kInitialView.imagMin) / (kInitialView.imagMax - kInitialView.imagMin) *
                              (ccy - statusCy));
        x.click(bulbX - 20, bulbY - 20, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        x.click(bulbX + 20, bulbY + 20);
        if (!completed())
            return fail("the zoom into the bulb did not complete");
        x.focus(frame);
        x.chord(XK_Alt_L, XK_o);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        x.press(XK_i);
        if (!waitFor(out, "dialog-window ", Seconds{20}))
            return fail("no Iterations dialog");
        x.focus(idAfter(out.text.substr(out.text.rfind("dialog-window ")), "dialog-window "));
        x.press(XK_Home);
        x.chord(XK_Shift_L, XK_End);
        x.press(XK_BackSpace);
        for (KeySym k : {XK_6, XK_5, XK_5, XK_3, XK_5})
            x.press(k);
        x.press(XK_Return);
        if (!waitFor(out, "dialog-end 50", Seconds{20}))
            return fail("the Iterations dialog did not end");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The spinner first, as the render thread is there before the busy loop.
    if (spinner != Spinner::none) {
        spinPid = spinner == Spinner::idleClass ? spinOn(cpu, SCHED_IDLE, 0) : spinOn(cpu, SCHED_OTHER, 19);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!running(spinPid))
            return fail("the spinner could not take its class");
    }
    if (busyLoad) {
        busyPid = spinOn(cpu, SCHED_OTHER, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // The readout, between two points of the image far apart.
    const int rx = left + readoutX, ry = top, rcx = std::min(400, ccx - readoutX);
    for (int i = 0; i < readouts; ++i) {
        const int px = left + (i % 2 ? ccx / 4 : ccx / 2), py = top + (i % 2 ? ccy / 3 : ccy / 2);
        const auto before = x.grab(rx, ry, rcx, statusCy);
        const auto t0 = Clock::now();
        x.move(px, py);
        double seconds = 3.0;
        while (Clock::now() - t0 < std::chrono::seconds(3)) {
            if (x.grab(rx, ry, rcx, statusCy) != before) {
                seconds = Seconds(Clock::now() - t0).count();
                break;
            }
        }
        a.readout.push_back(seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // Opening the Coordinates dialog, which takes the critical section.
    for (int i = 0; i < dialogs; ++i) {
        x.focus(frame);
        x.chord(XK_Alt_L, XK_o);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::size_t from = out.text.size();
        const auto t0 = Clock::now();
        x.press(XK_c);
        out.pos = from;
        if (!waitFor(out, "zorvinte-trace: dialog-window ", Seconds{20}))
            return fail("no Coordinates dialog");
        a.dialog.push_back(Seconds(Clock::now() - t0).count());
        x.focus(idAfter(out.text.substr(out.text.rfind("dialog-window ")), "dialog-window "));
        x.press(XK_Escape);
        if (!waitFor(out, "dialog-end 30", Seconds{20}))
            return fail("the Coordinates dialog did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Closing.
    const auto t0 = Clock::now();
    x.close(frame);
    int status = 0;
    bool hidden = false;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (!hidden && !x.viewable(frame)) {
            hidden = true;
            a.hidden.push_back(Seconds(Clock::now() - t0).count());
        }
        if (Clock::now() - t0 > std::chrono::seconds(30)) {
            std::fprintf(stderr, "bench_window: the viewer did not close\n");
            end(pid);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    a.close.push_back(Seconds(Clock::now() - t0).count());
    end(busyPid);
    end(spinPid);
    ::close(fds[0]);
    return a;
}

// --- opening boxes and dialogs ---------------------------------------------
//
// Each box and dialog of the viewer opened and closed a few times with no
// render under way, and a plain Qt program's dialog the same way: the main
// thread's processor time from the key of the command (the menu's letter,
// the dialog's Enter) to the window shown, once the thread has nothing more
// to do; and the pixels drawn into the frame's window by the opening and by
// the closing. What a window's closing shows again of the frame (the menu's
// popup as it closes, the dialog's own place) has to be drawn, and the menu
// bar shows its title chosen and then not; the rest did not change. The
// completion box follows a render, whose last band may still reach the
// window after it: only its closing is measured.

// The processor time of the main thread of `pid` so far, from the
// scheduler's own count.
double mainThreadSeconds(pid_t pid)
{
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    unsigned long long runNs = 0;
    schedstat >> runNs;
    return double(runNs) * 1e-9;
}

// The main thread's processor time once it has had none for 30 ms on end:
// what was asked of it is done.
double settled(pid_t pid)
{
    double last = mainThreadSeconds(pid);
    for (int still = 0; still < 3;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double now = mainThreadSeconds(pid);
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return last;
}

struct Openings {
    std::string what;
    std::vector<double> seconds;       // the main thread's, the command to the window shown
    std::vector<double> opened, closed;  // pixels of the frame repainted
};

// One program, started on `cpu`, its windows opened `count` times each:
// the viewer's boxes and dialogs, or (`plain`) the plain Qt program's one
// dialog.
std::vector<Openings> openingsOfOneProgram(Driver& x, const std::string& display, const std::string& runtime, int cpu,
                                           bool plain, int count)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = spawn({plain ? ZORVINTE_PLAIN_DIALOG : viewer},
                            {"ZORVINTE_TRACE=1", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime},
                            fds[1], -1, cpu);
    ::close(fds[1]);
    Stream out{fds[0], {}, 0};
    const auto fail = [&](const char* what) {
        std::fprintf(stderr, "bench_window: %s; the program said:\n%s\n", what, out.text.c_str());
        end(pid);
        ::close(fds[0]);
        return std::vector<Openings>{};
    };
    const auto lastId = [&](const char* prefix) {
        return idAfter(out.text.substr(out.text.rfind(prefix)), prefix);
    };
    if (!waitFor(out, "zorvinte-trace: frame ", Seconds{60}))
        return fail("no frame");
    const unsigned long long frame = lastId("frame ");
    if (!plain) {
        if (!waitFor(out, "The image is completed.", Seconds{120}))
            return fail("no completion");
        x.focus(lastId("msgbox "));
        x.press(XK_Return);
        if (!waitFor(out, "msgbox-end", Seconds{20}))
            return fail("the box did not go");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!x.watchDamage(frame))
        return fail("no XDamage on the display");
    // What leads to the command (not measured), the command's key, the
    // trace line that says the window is shown, and the key that closes it
    // and the line that says it has gone.
    const auto measure = [&](Openings& o, const std::function<bool()>& before, KeySym command, const char* shown,
                             KeySym closing, const char* gone) {
        if (!before())
            return false;
        // A render's last band may still reach the window after the box
        // that follows it: that opening is not measured.
        const bool afterRender = std::strstr(shown, "completed") != nullptr;
        settled(pid);
        x.repainted();
        const double t0 = mainThreadSeconds(pid);
        x.press(command);
        if (!waitFor(out, shown, Seconds{240}))
            return false;
        const double t1 = settled(pid);
        const long opened = x.repainted();
        if (!afterRender) {
            o.seconds.push_back(t1 - t0);
            o.opened.push_back(double(opened));
        }
        x.focus(lastId(std::strstr(shown, "dialog") != nullptr ? "dialog-window " : "msgbox "));
        x.press(closing);
        if (!waitFor(out, gone, Seconds{20}))
            return false;
        settled(pid);
        o.closed.push_back(double(x.repainted()));
        return true;
    };
    const auto pullDown = [&] {
        x.focus(frame);
        x.chord(XK_Alt_L, XK_o);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
    };
    struct Dialog {
        const char* what;
        KeySym letter;
    };
    const std::vector<Dialog> dialogs = plain ? std::vector<Dialog>{{"a plain Qt program's dialog (QDialog::exec)", XK_c}}
                                              : std::vector<Dialog>{{"the Coordinates dialog", XK_c},
                                                                    {"the Colors dialog", XK_l},
                                                                    {"the Iterations dialog", XK_i},
                                                                    {"the About box", XK_a}};
    std::vector<Openings> all;
    for (const Dialog& d : dialogs) {
        Openings o{d.what, {}, {}, {}};
        for (int i = 0; i < count; ++i)
            if (!measure(o, pullDown, d.letter, "zorvinte-trace: dialog-window ", XK_Escape, "zorvinte-trace: dialog-end "))
                return fail("a dialog did not open or close");
        all.push_back(o);
    }
    if (!plain) {
        // The refusal box over the Iterations dialog, and the completion box
        // of the render that the dialog's OK starts.
        Openings refusal{"the refusal box over the Iterations dialog", {}, {}, {}};
        Openings completion{"the completion box", {}, {}, {}};
        for (int i = 0; i < count; ++i) {
            for (const bool zero : {true, false}) {
                const auto iterations = [&] {
                    pullDown();
                    x.press(XK_i);
                    if (!waitFor(out, "zorvinte-trace: dialog-window ", Seconds{20}))
                        return false;
                    x.focus(lastId("dialog-window "));
                    if (zero) {
                        x.press(XK_Home);
                        x.chord(XK_Shift_L, XK_End);
                        x.press(XK_BackSpace);
                        x.press(XK_0);
                    }
                    return true;
                };
                if (!measure(zero ? refusal : completion, iterations, XK_Return,
                             zero ? "zorvinte-trace: msgbox 0x" : "The image is completed.", XK_Return,
                             "zorvinte-trace: msgbox-end"))
                    return fail("a box did not open or close");
                if (zero) {
                    x.focus(lastId("dialog-window "));
                    x.press(XK_Escape);
                    if (!waitFor(out, "zorvinte-trace: dialog-end 50", Seconds{20}))
                        return fail("the Iterations dialog did not end");
                }
            }
        }
        all.push_back(refusal);
        all.push_back(completion);
    }
    end(pid);
    ::close(fds[0]);
    return all;
}

void openingsSideBySide(Driver& x, const std::string& display, const std::string& runtime, int count)
{
    const std::vector<Openings> viewerOpenings = openingsOfOneProgram(x, display, runtime, renderCpu, false, count);
    const std::vector<Openings> plainOpenings = openingsOfOneProgram(x, display, runtime, renderCpu, true, count);
    if (viewerOpenings.empty() || plainOpenings.empty())
        return;
    std::printf("opening and closing boxes and dialogs, %d times each, on processor %d, no render under way "
                "(medians; the frame's pixels drawn, twice-drawn ones twice, of %d x %d):\n",
                count, renderCpu, kScreenCx, kScreenCy);
    for (const std::vector<Openings>* list : {&viewerOpenings, &plainOpenings})
        for (const Openings& o : *list) {
            if (o.seconds.empty())
                std::printf("  %s: its opening not measured (it follows a render)", o.what.c_str());
            else
                std::printf("  %s: main thread %.2f ms (longest %.2f) from the command to the window shown; frame "
                            "repainted %.0f px opening (most %.0f)",
                            o.what.c_str(), median(o.seconds) * 1e3, maxOf(o.seconds) * 1e3, median(o.opened),
                            maxOf(o.opened));
            std::printf(", %.0f px closing (most %.0f)\n", median(o.closed), maxOf(o.closed));
        }
    std::printf("the viewer's Coordinates dialog / the plain Qt program's dialog: main thread %.2f\n",
                median(viewerOpenings[0].seconds) / median(plainOpenings[0].seconds));
}

void answersUnderLoad(const std::string& display, const std::string& runtime, int rounds)
{
    Driver x(display);
    if (!x.ok()) {
        std::fprintf(stderr, "bench_window: no display for the latency runs\n");
        return;
    }
    openingsSideBySide(x, display, runtime, 5);
    // During a render, and, for comparison, with no render under way: what
    // sharing the processor with a busy loop costs the main thread alone.
    // Then with no render but a spinner on the processor, which has the
    // render thread's part in the scheduler and nothing else of it.
    struct Setting {
        bool rendering;
        Spinner spinner;
        const char* what;
    };
    const Setting settings[] = {
        {true, Spinner::none, "a render at limit 65535 under way, inside the period-three bulb"},
        {false, Spinner::none, "no render under way"},
        {false, Spinner::idleClass, "no render under way, a spinner of the idle-time class on the same processor"},
        {false, Spinner::nice19,
         "no render under way, a spinner of the regular class at nice 19 on the same processor"},
    };
    const auto line = [](const char* what, const std::vector<double>& q, const std::vector<double>& b) {
        std::printf("  %s: median %.1f ms (longest %.1f) idle, %.1f ms (longest %.1f) busy; busy / idle: %.2f\n", what,
                    median(q) * 1e3, maxOf(q) * 1e3, median(b) * 1e3, maxOf(b) * 1e3,
                    median(q) > 0 ? median(b) / median(q) : 0.0);
    };
    for (const Setting& s : settings) {
        Answers quiet, busyRuns;
        for (int r = 0; r < rounds; ++r) {
            quiet.add(answersOfOneViewer(x, display, runtime, renderCpu, false, s.rendering, s.spinner, 12, 3));
            busyRuns.add(answersOfOneViewer(x, display, runtime, renderCpu, true, s.rendering, s.spinner, 12, 3));
        }
        if (s.spinner == Spinner::idleClass)
            std::printf("what any second runnable task on the processor costs, with no render and no lock involved:\n");
        std::printf("the viewer on processor %d, %s; busy: a loop on the same processor\n", renderCpu, s.what);
        line("pointer readout", quiet.readout, busyRuns.readout);
        line("opening the Coordinates dialog", quiet.dialog, busyRuns.dialog);
        line("closing: the window off the screen", quiet.hidden, busyRuns.hidden);
        line("closing: the process ended", quiet.close, busyRuns.close);
    }

    // Alternating, as above, so that the machine's load falls on both alike.
    std::vector<double> quiet, busyRuns;
    for (int r = 0; r < 8; ++r)
        for (const bool busyLoad : {false, true}) {
            const double seconds = exitToEnd(renderCpu, busyLoad);
            if (seconds < 0)
                std::fprintf(stderr, "bench_window: the idle-class child failed or did not end\n");
            else
                (busyLoad ? busyRuns : quiet).push_back(seconds);
        }
    std::printf("the kernel's floor: a process whose only other thread is a spinning idle-class thread, from its "
                "exit to its end\n");
    std::printf("the process on processor %d; busy: a loop on the same processor\n", renderCpu);
    line("its exit to its end", quiet, busyRuns);
}

}  // namespace

int main(int argc, char** argv)
{
    // "lock" or "answers": only that part.
    const bool lockOnly = argc > 1 && std::strcmp(argv[1], "lock") == 0;
    const bool answersOnly = argc > 1 && std::strcmp(argv[1], "answers") == 0;
    const int rounds = argc > 1 && !lockOnly && !answersOnly ? std::max(1, std::atoi(argv[1])) : 5;
    // This process's own part needs no display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        ::sched_getaffinity(0, sizeof allowed, &allowed);
        std::vector<int> cpus;
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &allowed))
                cpus.push_back(i);
        if (cpus.size() >= 2) {
            mainCpu = cpus[cpus.size() - 2];
            renderCpu = cpus.back();
        }
    }
    if (lockOnly) {
        lockUnderLoad(kScreenCx, 1000);
        return 0;
    }

    // The X server, with no window manager: then the frame's title bar is
    // measured the same way on both platforms, and both bitmaps agree.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return 1;
    const std::string screen = std::to_string(kScreenCx) + "x" + std::to_string(kScreenCy) + "x24";
    const pid_t server = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"}, {}, -1, fds[1]);
    ::close(fds[1]);
    Stream numberOut{fds[0], {}, 0};
    if (!waitFor(numberOut, "", Seconds{30})) {
        std::fprintf(stderr, "bench_window: Xvfb did not start\n");
        end(server);
        return 1;
    }
    ::close(fds[0]);
    const std::string display = ":" + numberOut.text.substr(0, numberOut.text.find('\n'));
    char dir[] = "/tmp/zorvinte-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return 1;
    const std::string runtime = std::string(dir);
    const std::string config = runtime + "/offscreen.json";
    auto offscreenScreen = [&](int height) {
        std::ofstream(config) << "{ \"screens\": [ { \"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": "
                              << kScreenCx << ", \"height\": " << height
                              << ", \"logicalDpi\": 96, \"logicalBpp\": 24 } ] }\n";
    };
    offscreenScreen(kScreenCy);

    if (answersOnly) {
        if (argc > 2)
            viewer = argv[2];
        answersUnderLoad(display, runtime, 3);
        end(server);
        ::rmdir(dir);
        return 0;
    }

    const std::vector<std::string> window{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime};
    const std::vector<std::string> headless{"QT_QPA_PLATFORM=offscreen:configfile=" + config,
                                            "XDG_RUNTIME_DIR=" + runtime};

    // The same render both ways: the headless screen is given the height
    // that makes its bitmap the window's (the platforms differ in what they
    // take off for the title bar).
    const std::string windowBitmap = bitmapOf(window);
    std::string headlessBitmap = bitmapOf(headless);
    int wcx = 0, wcy = 0, hcx = 0, hcy = 0;
    if (std::sscanf(windowBitmap.c_str(), "bitmap %d %d", &wcx, &wcy) == 2 &&
        std::sscanf(headlessBitmap.c_str(), "bitmap %d %d", &hcx, &hcy) == 2 && wcy != hcy) {
        offscreenScreen(kScreenCy + wcy - hcy);
        headlessBitmap = bitmapOf(headless);
    }
    std::printf("bitmap in a window: %s; headless: %s\n", windowBitmap.c_str(), headlessBitmap.c_str());
    if (windowBitmap.empty() || windowBitmap != headlessBitmap)
        std::printf("note: the two renders differ in size; the ratio compares unlike work\n");

    std::vector<double> windowTimes, headlessTimes, windowCpu, headlessCpu;
    long peakKb = -1;
    for (int r = 0; r < rounds; ++r) {
        const Run w = runViewer(window);
        const Run h = runViewer(headless);
        if (w.seconds < 0 || h.seconds < 0) {
            std::fprintf(stderr, "bench_window: a render did not complete\n");
            end(server);
            return 1;
        }
        windowTimes.push_back(w.seconds);
        headlessTimes.push_back(h.seconds);
        windowCpu.push_back(w.renderCpu);
        headlessCpu.push_back(h.renderCpu);
        peakKb = std::max(peakKb, w.peakKb);
        std::printf("round %d: window %.3f s (render thread %.3f s), headless %.3f s (%.3f s)\n", r + 1, w.seconds,
                    w.renderCpu, h.seconds, h.renderCpu);
    }
    answersUnderLoad(display, runtime, 2);
    end(server);
    std::remove(config.c_str());
    ::rmdir(dir);

    // The lock, measured in this process on the same view.
    lockUnderLoad(kScreenCx, 1000);

    std::printf("peak resident memory of the viewer on a %dx%d screen: %.1f MB\n", kScreenCx, kScreenCy,
                peakKb / 1024.0);
    const double ratio = median(windowTimes) / median(headlessTimes);
    std::printf("median render: window %.3f s, headless %.3f s\n", median(windowTimes), median(headlessTimes));
    std::printf("render thread's processor time up to the completion: window %.3f s, headless %.3f s, "
                "window / headless: %.3f\n",
                median(windowCpu), median(headlessCpu), median(windowCpu) / median(headlessCpu));
    std::printf("window / headless: %.3f\n", ratio);
    return 0;
}
