// A program that a test starts, its standard output and error on one pipe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace rq71::test {

class ChildProcess {
public:
    // Starts argv[0] (searched in PATH) with the test's environment plus
    // `extraEnv` ("NAME=value"). Throws std::system_error when it cannot.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                          bool captureOutput = true);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its output, without the newline; nothing at the end of
    // the output or when the time is up.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Everything it writes until it closes its output (or the time is up).
    std::string readAll(std::chrono::milliseconds timeout);
    void signal(int sig);
    // Its exit status (128 + signal number when a signal ended it).
    int wait();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};

// Runs a program to its end, its output unread; returns its exit status.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

}  // namespace rq71::test
