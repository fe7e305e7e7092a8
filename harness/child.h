// Child processes for the tests and the benchmarks: the built programs and
// the servers they run on, started with an environment of the caller's
// choosing, and ended with everything they started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace harness {

using Seconds = std::chrono::duration<double>;

// This process's environment, as "NAME=value" entries.
std::vector<std::string> ownEnvironment();

// `base` with each entry of `extra` in place of the entries of its name.
std::vector<std::string> withEnvironment(std::vector<std::string> base, const std::vector<std::string>& extra);

// Where a child's standard streams go (-1: /dev/null; its standard input is
// always /dev/null), the descriptor it gets as its descriptor 3 (-1: none),
// and the one processor it may run on (-1: any).
struct ChildSetup {
    int out = -1;
    int err = -1;
    int fd3 = -1;
    int cpu = -1;
};

// Starts `argv` (searched on PATH) with exactly `env`, in a process group of
// its own, so that stop() ends whatever it starts in turn. No other
// descriptor of this process reaches it, and it is killed when this process
// ends. The child's id, or -1 when it could not be started.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const ChildSetup& setup = {});

// Waits up to `timeout` for `pid` to end: its wait status, or -1 while it
// still runs.
int reap(pid_t pid, Seconds timeout);

// Ends the process group of `pid` with `firstSignal`, and with SIGKILL
// after a grace of three seconds, and reaps it; `pid` becomes -1.
void stop(pid_t& pid, int firstSignal);

}  // namespace harness
