// A program of the tests run as a child process, as its user starts it: its own environment,
// its standard output and error kept together in a file, killed with the object if it still
// runs. POSIX only: the Linux tests that start programs and drive them from outside.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace TestSupport {

class TChildProgram {
public:
    // Starts Arguments[0] with the rest as its arguments, in the test's environment without
    // the variables named in Unset and with each "NAME=value" of Set in the place of its own.
    // Throws std::runtime_error when the program cannot be started.
    TChildProgram(const std::vector<std::string> &Arguments, const std::vector<std::string> &Unset,
                  const std::vector<std::string> &Set);
    ~TChildProgram();
    TChildProgram(const TChildProgram &) = delete;
    TChildProgram &operator=(const TChildProgram &) = delete;

    pid_t Pid() const { return FPid; }
    bool Ended();
    // How it ended ("exit code 0", "signal 9"), or "still running" once the time is up.
    std::string WaitForExit(std::chrono::milliseconds Timeout);
    // What it has written on its standard output and error so far.
    std::string Output() const;

private:
    std::string FOutputFile;
    pid_t FPid = -1;
    bool FEnded = false;
    int FStatus = 0;
};

} // namespace TestSupport
