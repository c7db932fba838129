/*
 * Starts a program for a test with posix_spawnp, optionally sending its standard output and error
 * together into one pipe, and reads that output line by line within time limits. The constructor
 * spawns the child and keeps the pipe's read end, while readLine and readAll share buffer_, the
 * bytes read past the last newline. wait reaps the child once and caches its exit status. signal
 * and the destructor check that cached status, so a reaped pid is never signalled again. The
 * destructor kills and reaps a child that is still running and closes the pipe.
 */
#include "support/child_process.h"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rq71::test {

namespace {

using Clock = std::chrono::steady_clock;

// The argument and environment arrays point into the caller's strings, which outlive the call.
// const_cast is needed because the spawn API takes char*. The child gets the current environ with
// extraEnv appended, and with stdoutFd given its stdout and stderr both go there. posix_spawnp
// reports failure through its return code, not errno, so that code is thrown.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int stdoutFd) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    for (const auto& e : extraEnv) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDERR_FILENO);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start " + argv[0]);
    return pid;
}

// Turns a wait status into a shell-style code: the exit code, 128 plus the signal number (137
// after SIGKILL), or -1 for anything else.
int exitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                           bool captureOutput) {
    // Without capture both stay -1, so spawn redirects nothing and the child shares the test's
    // output.
    int fds[2] = {-1, -1};
    if (captureOutput && ::pipe2(fds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    try {
        pid_ = spawn(argv, extraEnv, fds[1]);
    } catch (...) {
        if (captureOutput) {
            ::close(fds[0]);
            ::close(fds[1]);
        }
        throw;
    }
    if (captureOutput) {
        ::close(fds[1]);
        out_ = fds[0];
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) {
        signal(SIGKILL);
        wait();
    }
    if (out_ >= 0) ::close(out_);
}

// A buffered line is returned first; otherwise it polls for the time left and appends what it
// reads. At end of output the descriptor is closed and out_ becomes -1. Buffered whole lines are
// still returned after that, but a partial last line stays in buffer_.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    for (;;) {
        if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        if (out_ < 0) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        // A timeout or an interrupted poll loops back to the time check.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        const auto n = ::read(out_, buf, sizeof buf);
        if (n <= 0) {
            ::close(out_);
            out_ = -1;
            continue;
        }
        buffer_.append(buf, static_cast<std::size_t>(n));
    }
}

// Collects whole lines until end of output or the deadline, then appends any partial last line and
// empties buffer_.
std::string ChildProcess::readAll(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    std::string all;
    while (Clock::now() < end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        const auto line = readLine(left);
        if (!line) break;
        all += *line + "\n";
    }
    return all + std::exchange(buffer_, {});
}

void ChildProcess::signal(int sig) {
    if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

int ChildProcess::wait() {
    if (!status_) {
        int status = 0;
        // Repeats waitpid while a signal interrupts it.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // Cached, so later calls and the destructor never wait on a reaped pid.
        status_ = exitStatus(status);
    }
    return *status_;
}

// Output is not captured, so the child writes to the test's own stdout and stderr.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    ChildProcess p(argv, extraEnv, false);
    return p.wait();
}

}  // namespace rq71::test
