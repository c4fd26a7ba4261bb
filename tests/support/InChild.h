// Work in a child process (POSIX), for what work in the test's own would hide or never end: its
// memory peak, and work that blocks.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace TestSupport {

// A field of the process's /proc/self/status in KiB ("VmRSS:", "VmHWM:"); 0 without one.
inline long StatusKiB(const char *Field) {
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.rfind(Field, 0) == 0)
            return std::atol(Line.c_str() + std::strlen(Field));
    return 0;
}

// Runs Work in a child process and gives what it returned, or a default TResult (its first
// field false) when it did not return within AllowedMs: work that blocks cannot hang the test,
// and the memory peak the child measures is the work's own. TResult is plain bytes.
template <class TResult, class TWork> TResult InChild(int AllowedMs, const TWork &Work) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return {};
    const pid_t Child = fork();
    if (Child == 0) {
        close(Pipe[0]);
        const TResult Result = Work();
        _exit(write(Pipe[1], &Result, sizeof Result) == sizeof Result ? 0 : 1);
    }
    close(Pipe[1]);
    TResult Result;
    pollfd Reply{Pipe[0], POLLIN, 0};
    if (Child < 0 || poll(&Reply, 1, AllowedMs) != 1 ||
        read(Pipe[0], &Result, sizeof Result) != sizeof Result)
        Result = TResult();
    if (Child > 0) {
        kill(Child, SIGKILL);
        waitpid(Child, nullptr, 0);
    }
    close(Pipe[0]);
    return Result;
}

} // namespace TestSupport
