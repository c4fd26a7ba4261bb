/*
 * The constructor prepares a scratch file and an environment, then spawns the program with both
 * output streams sent to that file. Ended polls the child without blocking and stores its status
 * once it has been reaped; WaitForExit and the destructor both go through it, so the child is not
 * waited for again after that. Output reads the file by name, independently of the child's state.
 */
#include "ChildProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace TestSupport {

namespace {

std::string VariableName(const std::string &Variable) {
    // Without '=' find gives npos and the whole text is the name, so plain names from Unset and
    // "NAME=value" entries from Set compare alike.
    return Variable.substr(0, Variable.find('='));
}

std::string ScratchFile() {
    // A writable array, because mkstemp replaces the X's in place.
    char Name[] = "/tmp/tavrix-child-output-XXXXXX";
    const int Fd = mkstemp(Name);
    if (Fd < 0)
        throw std::runtime_error("mkstemp failed");
    close(Fd);
    return Name;
}

} // namespace

TChildProgram::TChildProgram(const std::vector<std::string> &Arguments,
                             const std::vector<std::string> &Unset,
                             const std::vector<std::string> &Set)
    : FOutputFile(ScratchFile()) {
    std::vector<std::string> Environment;
    for (char **Variable = environ; *Variable; ++Variable) {
        const std::string Name = VariableName(*Variable);
        const auto Named = [&Name](const std::string &Other) {
            return VariableName(Other) == Name;
        };
        // Variables in Set are dropped here as well: "A=1" inherited and "A=2" in Set leave just
        // "A=2", not two entries for one name.
        if (std::none_of(Unset.begin(), Unset.end(), Named) &&
            std::none_of(Set.begin(), Set.end(), Named))
            Environment.emplace_back(*Variable);
    }
    Environment.insert(Environment.end(), Set.begin(), Set.end());
    // These arrays point into the strings of Environment and Arguments, so neither may change
    // before the spawn. Both end with a null pointer, as posix_spawn expects.
    std::vector<char *> EnvironmentPointers, ArgumentPointers;
    for (std::string &Variable : Environment)
        EnvironmentPointers.push_back(Variable.data());
    EnvironmentPointers.push_back(nullptr);
    for (const std::string &Argument : Arguments)
        ArgumentPointers.push_back(const_cast<char *>(Argument.c_str()));
    ArgumentPointers.push_back(nullptr);

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, FOutputFile.c_str(), O_WRONLY | O_TRUNC, 0644);
    // This must follow the open: descriptor 2 then shares the file and its write position with 1,
    // so the two streams do not overwrite each other.
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    const int Failed = posix_spawn(&FPid, ArgumentPointers[0], &Actions, nullptr,
                                   ArgumentPointers.data(), EnvironmentPointers.data());
    posix_spawn_file_actions_destroy(&Actions);
    // posix_spawn returns the error number itself. The destructor does not run when a constructor
    // throws, so the file is removed here.
    if (Failed) {
        std::remove(FOutputFile.c_str());
        throw std::runtime_error("cannot start " + Arguments[0] + ": " + std::strerror(Failed));
    }
}

TChildProgram::~TChildProgram() {
    // A reaped pid may already belong to another process, so the kill is reserved for a child that
    // has not been reaped.
    if (!Ended()) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    std::remove(FOutputFile.c_str());
}

bool TChildProgram::Ended() {
    // WNOHANG makes waitpid return 0 while the child runs.
    if (!FEnded && waitpid(FPid, &FStatus, WNOHANG) == FPid)
        FEnded = true;
    return FEnded;
}

std::string TChildProgram::WaitForExit(std::chrono::milliseconds Timeout) {
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    while (!Ended() && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // One more look, since the child may have ended during the last sleep.
    if (!Ended())
        return "still running";
    if (WIFEXITED(FStatus))
        return "exit code " + std::to_string(WEXITSTATUS(FStatus));
    return "signal " + std::to_string(WTERMSIG(FStatus));
}

std::string TChildProgram::Output() const {
    std::ifstream In(FOutputFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

} // namespace TestSupport
