// Runs randomised sessions of the viewer one after another, each in its own
// process and bounded in time, and fails when any session fails, hangs, or
// leaves a sanitizer report. Every failure names its seed and the command
// that replays it.
//
//   stress_runner DRIVER FIRST_SEED MIN_SESSIONS MAX_SESSIONS BUDGET_SECONDS SESSION_TIMEOUT_SECONDS
//
// Sessions run until MAX_SESSIONS or until the time budget is spent, but at
// least MIN_SESSIONS. ZORVINTE_STRESS_SEED, when set, replaces FIRST_SEED
// ("random" takes one from the clock).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/child.h"

namespace {

using Clock = std::chrono::steady_clock;

// The verdict on one session and the evidence for it. ok follows from why: a session passes
// exactly when no reason to fail was written. When the spawn fails, output stays empty and seconds
// stays 0.
struct Outcome {
    bool ok = false;
    std::string why;
    std::string output;
    double seconds = 0;
};

// A file that cannot be opened gives an empty string and no error; after exit code 0, RunOne then
// reports the missing statistics line.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Plain substrings, tried in this order against the whole output, so the specific marks stand
// before the general "SUMMARY: " and get to name the failure.
const char* const kSanitizerMarks[] = {
    "WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
    "UndefinedBehaviorSanitizer", "SUMMARY: ",
};

// Runs the driver on one seed and names the first test that fails: timeout, signal, exit code,
// sanitizer mark, missing statistics line.
Outcome RunOne(const std::string& driver, std::uint64_t seed, int timeoutSeconds, const std::string& logPath)
{
    Outcome o;
    const auto start = Clock::now();
    // Every session writes to the same path, so O_TRUNC is needed: without it a shorter log would
    // keep the tail of the one before, perhaps with that session's statistics line.
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A process group of its own, so that a hung session goes with all of it.
    pid_t pid = harness::spawn({driver, std::to_string(seed)}, harness::ownEnvironment(), {.out = log, .err = log});
    if (log >= 0)
        ::close(log);
    if (pid < 0) {
        o.why = "fork failed";
        return o;
    }
    const int status = harness::reap(pid, harness::Seconds(timeoutSeconds));
    // -1 stands for a session still running at the timeout; any other value is taken as a wait
    // status.
    const bool timedOut = status == -1;
    if (timedOut)
        harness::stop(pid, SIGKILL);
    o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    o.output = ReadAll(logPath);
    // The timeout is tested first because -1 is no wait status and the W macros would read
    // nonsense from it.
    if (timedOut)
        o.why = "timed out after " + std::to_string(timeoutSeconds) + " s";
    else if (WIFSIGNALED(status))
        o.why = std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                ::strsignal(WTERMSIG(status)) + ")";
    else if (WEXITSTATUS(status) != 0)
        o.why = "exit code " + std::to_string(WEXITSTATUS(status));
    else {
        // Searched although the exit code is 0: UndefinedBehaviorSanitizer, for one, by default
        // prints its report and lets the program go on.
        for (const char* mark : kSanitizerMarks)
            if (o.output.find(mark) != std::string::npos) {
                o.why = std::string("sanitizer report (\"") + mark + "\")";
                break;
            }
        if (o.why.empty() && o.output.find("stress-stats ") == std::string::npos)
            o.why = "no statistics line";
    }
    o.ok = o.why.empty();
    return o;
}

// The value of `key=` in a statistics line.
std::string Field(const std::string& line, const std::string& key)
{
    // The leading space keeps a key from matching the tail of a longer one: "ms" must not find
    // "shutdown_ms=". The first key has its space too, from the end of "stress-stats ".
    const std::string k = " " + key + "=";
    const auto at = line.find(k);
    if (at == std::string::npos)
        return "";
    auto begin = at + k.size();
    // Quoted values may hold spaces: during="a dialog" gives a dialog, without the quotes. The
    // unquoted during=creation takes the path below and ends at the next space or the line's end.
    if (begin < line.size() && line[begin] == '"') {
        const auto end = line.find('"', begin + 1);
        return line.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
    }
    // When no space follows, find gives npos, and npos - begin is still a huge count, which substr
    // cuts to what is left.
    return line.substr(begin, line.find(' ', begin) - begin);
}

std::string StatsLine(const std::string& output)
{
    // The last match is taken, so an earlier mention of the mark in the output does not hide the
    // record.
    const auto at = output.rfind("stress-stats ");
    if (at == std::string::npos)
        return "";
    return output.substr(at, output.find('\n', at) - at);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: %s DRIVER FIRST_SEED MIN_SESSIONS MAX_SESSIONS BUDGET_SECONDS SESSION_TIMEOUT_SECONDS\n",
                     argv[0]);
        return 2;
    }
    const std::string driver = argv[1];
    std::uint64_t first = std::strtoull(argv[2], nullptr, 0);
    const int minSessions = std::atoi(argv[3]);
    const int maxSessions = std::atoi(argv[4]);
    const double budget = std::atof(argv[5]);
    const int timeout = std::atoi(argv[6]);
    if (const char* s = std::getenv("ZORVINTE_STRESS_SEED"); s != nullptr && *s != '\0') {
        // The mask keeps 40 bits, so a seed from the clock has at most 13 digits.
        first = std::strcmp(s, "random") == 0
                    ? static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()) & 0xFFFFFFFFFFull
                    : std::strtoull(s, nullptr, 0);
    }

    // mkdtemp writes the directory's name over the X's, so this must be a writable array.
    char logTemplate[] = "/tmp/zorvinte-stress-XXXXXX";
    const char* dir = ::mkdtemp(logTemplate);
    if (dir == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string logPath = std::string(dir) + "/session.log";

    const auto start = Clock::now();
    int sessions = 0, failures = 0;
    long steps = 0, inputs = 0, dialogs = 0, requests = 0, zooms = 0, boxes = 0, renders = 0, faults = 0;
    std::map<std::string, int> during;
    double slowestShutdown = 0, slowestSession = 0;
    std::uint64_t slowestShutdownSeed = 0;
    std::string slowestShutdownDuring;
    for (int i = 0; i < maxSessions; ++i) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // Tested between sessions only, so the last one may run past the budget. With MIN_SESSIONS
        // 3 and a budget of 0, i = 0, 1 and 2 run and the loop ends at i = 3.
        if (i >= minSessions && elapsed > budget)
            break;
        const std::uint64_t seed = first + static_cast<std::uint64_t>(i);
        const Outcome o = RunOne(driver, seed, timeout, logPath);
        ++sessions;
        slowestSession = std::max(slowestSession, o.seconds);
        if (!o.ok) {
            ++failures;
            std::printf("FAILED seed %" PRIu64 ": %s\n  replay: QT_QPA_PLATFORM=offscreen %s %" PRIu64
                        "\n----- output -----\n%s\n------------------\n",
                        seed, o.why.c_str(), driver.c_str(), seed, o.output.c_str());
            std::fflush(stdout);
            // A failed session adds nothing to the totals below; it counts only in sessions,
            // failures and slowestSession.
            continue;
        }
        const std::string line = StatsLine(o.output);
        // A missing field reads as "" and adds 0.
        steps += std::atol(Field(line, "steps").c_str());
        inputs += std::atol(Field(line, "inputs").c_str());
        dialogs += std::atol(Field(line, "dialogs").c_str());
        requests += std::atol(Field(line, "requests").c_str());
        zooms += std::atol(Field(line, "zooms").c_str());
        boxes += std::atol(Field(line, "boxes").c_str());
        renders += std::atol(Field(line, "renders").c_str());
        faults += Field(line, "fault") != "none";
        ++during[Field(line, "during")];
        const double shutdown = std::atof(Field(line, "shutdown_ms").c_str());
        // Strictly greater, so on a tie the earlier seed stays. Creation faults report 0 and never
        // get in here.
        if (shutdown > slowestShutdown) {
            slowestShutdown = shutdown;
            slowestShutdownSeed = seed;
            slowestShutdownDuring = Field(line, "during");
        }
    }
    ::unlink(logPath.c_str());
    ::rmdir(dir);

    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%d sessions (seeds %" PRIu64 "..%" PRIu64 ") in %.1f s, %d failed\n", sessions, first,
                first + static_cast<std::uint64_t>(sessions) - 1, elapsed, failures);
    std::printf("  %ld steps, %ld inputs, %ld dialogs, %ld restart requests (%ld zooms), %ld renders, "
                "%ld completion boxes, %ld creation faults\n",
                steps, inputs, dialogs, requests, zooms, renders, boxes, faults);
    std::printf("  closed during:");
    for (const auto& [what, n] : during)
        std::printf(" %s %d;", what.c_str(), n);
    std::printf("\n  slowest shutdown %.1f ms (seed %" PRIu64 ", during %s); slowest session %.1f s\n",
                slowestShutdown, slowestShutdownSeed, slowestShutdownDuring.c_str(), slowestSession);
    // Too few sessions also fail the run, as when MAX_SESSIONS is below MIN_SESSIONS.
    return failures == 0 && sessions >= minSessions ? 0 : 1;
}
