// A weston of the test's own, nested in the test display, for programs to run on under SDL's
// Wayland driver. Header only: the end-to-end tests, which link no test support, use it too.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace TestSupport {

// Weston's X11 backend draws its desktop into an X window of Width x Height on the test
// display, times the output scale it is given (its clients then draw at that scale). Its Wayland
// socket lies in XDG_RUNTIME_DIR: a folder of the object's own (mode 0700, as Wayland wants it, and
// removed with the object) when the variable is unset.
class TNestedWeston {
public:
    static constexpr int Width = 1000, Height = 700;

    // Starts weston with the output scale; WaitUntilListening tells whether it came up.
    explicit TNestedWeston(int Scale = 1) : FSocket("tavrix-test-" + std::to_string(getpid())) {
        if (const char *Runtime = std::getenv("XDG_RUNTIME_DIR"); Runtime && *Runtime) {
            FRuntime = Runtime;
        } else {
            char Folder[] = "/tmp/tavrix-runtime-XXXXXX";
            if (!mkdtemp(Folder) || chmod(Folder, 0700) != 0)
                throw std::runtime_error("no runtime folder for weston");
            FRuntime = FOwnRuntime = Folder;
            setenv("XDG_RUNTIME_DIR", Folder, 1);
        }
        const std::string Socket = "--socket=" + FSocket;
        const std::string WidthArgument = "--width=" + std::to_string(Width);
        const std::string HeightArgument = "--height=" + std::to_string(Height);
        const std::string ScaleArgument = "--scale=" + std::to_string(Scale);
        FPid = fork();
        if (FPid == 0) {
            // A test that crashes takes its weston with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int Null = open("/dev/null", O_WRONLY);
            dup2(Null, STDOUT_FILENO);
            dup2(Null, STDERR_FILENO);
            // No blanking of the desktop while the test runs.
            execlp("weston", "weston", "--backend=x11-backend.so", "--use-pixman", Socket.c_str(),
                   WidthArgument.c_str(), HeightArgument.c_str(), ScaleArgument.c_str(),
                   "--idle-time=0", static_cast<char *>(nullptr));
            _exit(127);
        }
    }

    // Ends weston, killed when it has not ended within two seconds.
    ~TNestedWeston() {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (waitpid(FPid, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= Deadline) {
                    kill(FPid, SIGKILL);
                    waitpid(FPid, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (!FOwnRuntime.empty()) {
            std::error_code Ignored;
            std::filesystem::remove_all(FOwnRuntime, Ignored);
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    TNestedWeston(const TNestedWeston &) = delete;
    TNestedWeston &operator=(const TNestedWeston &) = delete;

    // Kills weston at once, as a crash of the compositor would end it.
    void Kill() {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
            FPid = -1;
        }
    }

    // Whether the weston program is on the PATH.
    static bool Installed() { return std::system("command -v weston >/dev/null 2>&1") == 0; }

    // The name of the socket, for WAYLAND_DISPLAY.
    const std::string &Socket() const { return FSocket; }

    // What a program on this weston needs in its environment ("NAME=value" each): its
    // WAYLAND_DISPLAY and, in the sanitized build, what the sanitizers need on Wayland besides.
    std::vector<std::string> ProgramEnvironment() const {
        std::vector<std::string> Variables = {"WAYLAND_DISPLAY=" + FSocket};
        if (const char *Options = std::getenv("TAVRIX_WAYLAND_LSAN_OPTIONS"))
            Variables.push_back(std::string("LSAN_OPTIONS=") + Options);
        if (const char *Preload = std::getenv("TAVRIX_EGL_PRELOAD")) {
            const char *Own = std::getenv("LD_PRELOAD");
            Variables.push_back(std::string("LD_PRELOAD=") + Preload + ":" + (Own ? Own : ""));
        }
        return Variables;
    }

    // The arguments of `env` that start a program on this weston instead of the X display:
    // "-u DISPLAY" and each of ProgramEnvironment, quoted for the shell.
    std::string EnvArguments() const {
        std::string Arguments = "-u DISPLAY";
        for (const std::string &Variable : ProgramEnvironment())
            Arguments += " '" + Variable + "'";
        return Arguments;
    }

    // Waits for the socket; false when it did not come within the time or weston ended.
    bool WaitUntilListening(std::chrono::milliseconds Patience = std::chrono::seconds(10)) {
        const auto Deadline = std::chrono::steady_clock::now() + Patience;
        while (!std::filesystem::exists(FRuntime + "/" + FSocket)) {
            if (std::chrono::steady_clock::now() >= Deadline)
                return false;
            if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
                FPid = -1; // ended already: nothing to stop
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    std::string FSocket, FRuntime, FOwnRuntime;
    pid_t FPid = -1;
};

} // namespace TestSupport
