/*
 * Builds a child's environment, forks and execs it, and later collects or kills it. The id that
 * spawn returns goes to reap, which polls for the end, or to stop, which signals and then calls
 * reap itself. spawn puts the child in its own process group, which stop relies on to signal its
 * descendants too.
 */
#include "harness/child.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace harness {

std::vector<std::string> ownEnvironment()
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    return env;
}

std::vector<std::string> withEnvironment(std::vector<std::string> base, const std::vector<std::string>& extra)
{
    for (const auto& e : extra) {
        // The key keeps its '=', so PATH=/x replaces PATH=/bin but leaves PATHEXT=1 alone.
        const std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(base, [&](const std::string& b) { return b.compare(0, key.size(), key) == 0; });
        base.push_back(e);
    }
    return base;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const ChildSetup& setup)
{
    // Everything the child needs is made before the fork: between fork and
    // exec it may call only what is safe there.
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (setup.cpu >= 0)
        CPU_SET(setup.cpu, &cpus);
    // Taken before the fork, so that the child can tell whether it has already been given another
    // parent.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent ended before the line above: nobody would kill the child.
    if (::getppid() != parent)
        ::_exit(126);
    ::setpgid(0, 0);
    if (setup.cpu >= 0)
        ::sched_setaffinity(0, sizeof cpus, &cpus);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(setup.out >= 0 ? setup.out : devnull, 1);
    ::dup2(setup.err >= 0 ? setup.err : devnull, 2);
    // Closing starts at 3, or at 4 when the child is handed a descriptor 3.
    int firstToClose = 3;
    if (setup.fd3 >= 0) {
        ::dup2(setup.fd3, 3);
        firstToClose = 4;
    }
    ::syscall(SYS_close_range, firstToClose, ~0u, 0);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
}

int reap(pid_t pid, Seconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        // With no such child left to wait for, the result is 0, like a clean exit.
        if (r < 0 && errno != EINTR)
            return 0;
        // Tested after waitpid, so even a zero timeout polls once.
        if (Clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void stop(pid_t& pid, int firstSignal)
{
    // kill would take 0 or -1 as a whole set of processes. Below, pid is signalled besides its
    // group because the child may not have reached setpgid yet.
    if (pid <= 0)
        return;
    ::kill(-pid, firstSignal);
    ::kill(pid, firstSignal);
    if (reap(pid, Seconds{3}) == -1) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        reap(pid, Seconds{10});
    }
    pid = -1;
}

}  // namespace harness
