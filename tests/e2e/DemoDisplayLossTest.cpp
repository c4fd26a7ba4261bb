// The demo losing its X display: an X server of the test's own is killed while the demo's
// window is mapped on it; the demo says so in one line on standard error and ends at once with
// exit code 0, as it does for a lost Wayland compositor.
#include "ChildProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What a shell command wrote on its standard output.
std::string Output(const std::string &Command) {
    std::string Text;
    if (std::FILE *Pipe = popen(Command.c_str(), "r")) {
        char Buffer[4096];
        for (std::size_t Read; (Read = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
            Text.append(Buffer, Read);
        pclose(Pipe);
    }
    return Text;
}

// The display number that Xvfb wrote (-displayfd 1) among its messages, or "" so far.
std::string DisplayNumber(const std::string &Written) {
    for (std::size_t Start = 0; Start < Written.size();) {
        const std::size_t End = Written.find('\n', Start);
        if (End == std::string::npos)
            break;
        const std::string Line = Written.substr(Start, End - Start);
        if (!Line.empty() && Line.find_first_not_of("0123456789") == std::string::npos)
            return Line;
        Start = End + 1;
    }
    return "";
}

TEST(DemoLosingItsDisplay, SaysSoInOneLineAndEndsAtOnceWithExitCode0) {
    TestSupport::TChildProgram Server({"/usr/bin/env", "Xvfb", "-displayfd", "1", "-screen", "0",
                                       "1280x1024x24", "-nolisten", "tcp"},
                                      {}, {});
    std::string Number;
    for (const auto Deadline = Clock::now() + 10s; Number.empty() && Clock::now() < Deadline;) {
        std::this_thread::sleep_for(20ms);
        Number = DisplayNumber(Server.Output());
    }
    ASSERT_FALSE(Number.empty()) << "Xvfb did not start: " << Server.Output();
    const std::string Display = ":" + Number;

    // From its own folder, where its texture is.
    const std::filesystem::path Demo = TAVRIX_DEMO;
    TestSupport::TChildProgram Program(
        {"/bin/sh", "-c",
         "cd '" + Demo.parent_path().string() + "' && exec '" + Demo.string() + "'"},
        {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}, {"DISPLAY=" + Display});
    const std::string Find = "DISPLAY=" + Display + " xdotool search --onlyvisible --pid " +
                             std::to_string(Program.Pid()) + " 2>/dev/null";
    bool Shown = false;
    for (const auto Deadline = Clock::now() + 20s;
         !Shown && !Program.Ended() && Clock::now() < Deadline;) {
        std::this_thread::sleep_for(50ms);
        Shown = !Output(Find).empty();
    }
    ASSERT_TRUE(Shown) << "no window of the demo on its display: " << Program.Output();
    std::this_thread::sleep_for(300ms); // drawing and idle between frames
    const std::string Before = Program.Output();

    kill(Server.Pid(), SIGKILL);
    EXPECT_EQ(Program.WaitForExit(5s), "exit code 0") << Program.Output();
    EXPECT_EQ(Program.Output().substr(Before.size()),
              "tavrix: the connection to the display was lost\n");
}

} // namespace
