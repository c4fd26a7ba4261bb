// The demo on SDL's Wayland driver losing its compositor: weston, nested in the test display, is
// killed while the demo's frame is on its desktop; the demo says so in one line on standard
// error, as it does for a lost X display, and is gone at once.
#include "NestedWeston.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What a shell command wrote on its standard output.
std::string Output(const std::string &Command) {
    std::string Text;
    if (std::FILE *Pipe = popen(Command.c_str(), "r")) {
        char Buffer[1 << 16];
        for (std::size_t Read; (Read = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
            Text.append(Buffer, Read);
        pclose(Pipe);
    }
    return Text;
}

// Whether weston's window on the test display shows the demo's frame: half its 870 x 500
// pixels of black, and its desktop around it (weston's desktop has no black; its window is
// all black before weston first draws).
bool DemoFrameShown() {
    const std::string Id =
        Output("xdotool search --onlyvisible --class '^Weston Compositor$' 2>/dev/null | head -1");
    if (Id.empty())
        return false;
    const std::string Rgb =
        Output("import -window " + Id.substr(0, Id.find('\n')) + " -depth 8 rgb:- 2>/dev/null");
    std::size_t Black = 0;
    for (std::size_t At = 0; At + 2 < Rgb.size(); At += 3)
        Black += Rgb[At] == 0 && Rgb[At + 1] == 0 && Rgb[At + 2] == 0;
    return Black >= 870 * 500 / 2 && Black < Rgb.size() / 3 * 4 / 5;
}

TEST(DemoLosingItsCompositor, SaysSoInOneLineAndEndsAtOnce) {
    if (!TestSupport::TNestedWeston::Installed())
        GTEST_SKIP() << "weston is not installed (tools/install-deps.sh test installs it)";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run on the test display (tools/with-xvfb.sh)";
    TestSupport::TNestedWeston Weston;
    ASSERT_TRUE(Weston.WaitUntilListening()) << "weston made no socket";

    // The demo from its own folder, with weston's WAYLAND_DISPLAY and no DISPLAY, its standard
    // error in a pipe.
    std::vector<std::string> Variables = Weston.ProgramEnvironment();
    for (char **Variable = environ; *Variable; ++Variable)
        if (std::strncmp(*Variable, "DISPLAY=", 8) != 0 &&
            std::strncmp(*Variable, "WAYLAND_DISPLAY=", 16) != 0)
            Variables.emplace_back(*Variable);
    std::vector<char *> Environment;
    for (std::string &Variable : Variables)
        Environment.push_back(Variable.data());
    Environment.push_back(nullptr);
    const std::filesystem::path Demo = TAVRIX_DEMO;
    int Pipe[2];
    ASSERT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
    const pid_t Pid = fork();
    if (Pid == 0) {
        dup2(Pipe[1], STDERR_FILENO);
        char *const Arguments[] = {const_cast<char *>(Demo.c_str()), nullptr};
        if (chdir(Demo.parent_path().c_str()) == 0)
            execve(Demo.c_str(), Arguments, Environment.data());
        _exit(127);
    }
    close(Pipe[1]);
    int Status = 0;
    const auto Ended = [&] { return waitpid(Pid, &Status, WNOHANG) == Pid; };
    bool Gone = false, Shown = false;
    for (const auto Deadline = Clock::now() + 20s; !Shown && !Gone && Clock::now() < Deadline;)
        Shown = DemoFrameShown() || (Gone = Ended());
    ASSERT_TRUE(Shown) << (Gone ? "the demo ended before its frame showed"
                                : "no frame of the demo on weston's desktop");
    // What libdecor said at the start is not the end's.
    const auto TakeError = [&] {
        std::string Text;
        char Buffer[4096];
        for (ssize_t Read; (Read = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
            Text.append(Buffer, static_cast<std::size_t>(Read));
        return Text;
    };
    fcntl(Pipe[0], F_SETFL, O_NONBLOCK);
    TakeError();

    Weston.Kill();
    const auto Killed = Clock::now();
    while (!(Gone = Ended()) && Clock::now() - Killed < 2s)
        std::this_thread::sleep_for(10ms);
    if (!Gone) {
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
    }
    const std::string Error = TakeError();
    close(Pipe[0]);
    EXPECT_TRUE(Gone) << "the demo outlived its compositor by 2 s";
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "status " << Status;
    EXPECT_EQ(Error, "tavrix: the connection to the display was lost\n");
}

} // namespace
