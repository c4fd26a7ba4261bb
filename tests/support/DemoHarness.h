// The demo driven from outside for its end-to-end tests: the real tavrix-demo started as a
// child process on a display, its windows found with xwininfo, screenshots of them taken with
// ImageMagick's import and measured in memory, waits for what they show, and the fixture that
// starts the demo and waits for its first frame.
#pragma once

#include "NestedWeston.h"
#include "SeenBox.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace DemoHarness {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The demo's binary, and its texture beside it.
extern const std::filesystem::path DemoBinary;
extern const std::filesystem::path DemoTexture;

// The demo's message boxes carry the program's name as their title.
extern const std::string BoxTitle;
// The start of the main window's title.
extern const std::string MainWindowTitle;

// What a shell command writes on its standard output.
std::string Output(const std::string &Command);

// Runs xdotool with the arguments; whether it exited with 0.
bool Xdotool(const std::string &Arguments);

// The demo as a child process, started in Folder (where it looks for its texture; by default the
// folder of its binary, which holds it) on the given X display (none when null), its standard
// error kept in a pipe. Each of Variables ("NAME=value") takes the place of the test's own;
// WAYLAND_DISPLAY is only passed on among them. It is killed with the object if still running.
class TDemoProcess {
public:
    explicit TDemoProcess(const char *Display, std::vector<std::string> Variables = {},
                          const std::filesystem::path &Folder = DemoBinary.parent_path()) {
        const auto Replaced = [&Variables](const char *Variable) {
            const std::string Name = std::string(Variable, std::strcspn(Variable, "=") + 1);
            return Name == "DISPLAY=" || Name == "WAYLAND_DISPLAY=" ||
                   std::any_of(Variables.begin(), Variables.end(), [&](const std::string &Own) {
                       return Own.compare(0, Name.size(), Name) == 0;
                   });
        };
        for (char **Variable = environ; *Variable; ++Variable)
            if (!Replaced(*Variable))
                Variables.emplace_back(*Variable);
        if (Display)
            Variables.push_back(std::string("DISPLAY=") + Display);
        std::vector<char *> Environment;
        for (std::string &Variable : Variables)
            Environment.push_back(Variable.data());
        Environment.push_back(nullptr);
        const std::string Binary = DemoBinary.string();
        char *const Arguments[] = {const_cast<char *>(Binary.c_str()), nullptr};

        int Pipe[2];
        if (pipe2(Pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        FPid = fork();
        if (FPid == 0) {
            dup2(Pipe[1], STDERR_FILENO);
            if (chdir(Folder.c_str()) == 0)
                execve(Binary.c_str(), Arguments, Environment.data());
            _exit(127);
        }
        close(Pipe[1]);
        FStandardError = Pipe[0];
        fcntl(FStandardError, F_SETFL, O_NONBLOCK);
    }

    ~TDemoProcess() {
        if (!FEnded) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        close(FStandardError);
    }

    TDemoProcess(const TDemoProcess &) = delete;
    TDemoProcess &operator=(const TDemoProcess &) = delete;

    pid_t Pid() const { return FPid; }

    // How the process ended ("exit code 0", "signal 9"), or "still running" after the timeout.
    std::string WaitForExit(std::chrono::milliseconds Timeout) {
        const auto Deadline = Clock::now() + Timeout;
        while (!Ended() && Clock::now() < Deadline)
            std::this_thread::sleep_for(10ms);
        if (!Ended())
            return "still running";
        if (WIFEXITED(FStatus))
            return "exit code " + std::to_string(WEXITSTATUS(FStatus));
        return "signal " + std::to_string(WTERMSIG(FStatus));
    }

    bool Ended() {
        if (!FEnded && waitpid(FPid, &FStatus, WNOHANG) == FPid)
            FEnded = true;
        return FEnded;
    }

    // What the process has written on its standard error so far.
    std::string StandardError() {
        char Buffer[4096];
        ssize_t Read;
        while ((Read = read(FStandardError, Buffer, sizeof Buffer)) > 0)
            FErrorText.append(Buffer, static_cast<size_t>(Read));
        return FErrorText;
    }

private:
    pid_t FPid = -1;
    bool FEnded = false;
    int FStatus = 0;
    int FStandardError = -1;
    std::string FErrorText;
};

// An X server of the test's own (Xvfb, no window manager), which it can take away.
class TPrivateXServer {
public:
    TPrivateXServer() {
        int Pipe[2];
        if (pipe2(Pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        FPid = fork();
        if (FPid == 0) {
            fcntl(Pipe[1], F_SETFD, 0); // Xvfb writes its display number here
            const int Null = open("/dev/null", O_WRONLY);
            dup2(Null, STDOUT_FILENO);
            dup2(Null, STDERR_FILENO);
            const std::string Fd = std::to_string(Pipe[1]);
            // Without -noreset the server resets whenever its last client leaves, and drops a
            // client whose connection it is just setting up: an X tool of the test ending as
            // the demo connects would leave the demo without a display.
            execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-noreset", "-screen", "0",
                   "1280x1024x24", "-nolisten", "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(Pipe[1]);
        std::string Number;
        char Digit;
        while (read(Pipe[0], &Digit, 1) == 1 && Digit != '\n')
            Number += Digit;
        close(Pipe[0]);
        FDisplay = ":" + Number;
    }
    ~TPrivateXServer() { Stop(); }

    TPrivateXServer(const TPrivateXServer &) = delete;
    TPrivateXServer &operator=(const TPrivateXServer &) = delete;

    // ":" when the server did not start.
    const std::string &Display() const { return FDisplay; }

    void Stop() {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
            FPid = -1;
        }
    }

private:
    pid_t FPid = -1;
    std::string FDisplay;
};

// A window as xdotool and xwininfo report it.
struct TWindowInfo {
    std::string Id; // decimal, as xdotool prints it
    std::string Title;
    bool Viewable = false;
    int Width = 0, Height = 0;
};

// The number after "Name: " in xwininfo's answer; 0 without one.
int XwininfoField(const std::string &Info, const std::string &Name);

// The windows that xdotool's search with these arguments finds; on the given display when
// there is one, else on the test's.
std::vector<TWindowInfo> WindowsFound(const std::string &Search, const std::string &Display = "");

// The windows of a process, by the _NET_WM_PID that SDL sets on them.
std::vector<TWindowInfo> WindowsOf(pid_t Pid, const std::string &Display = "");

// A screenshot of a window's client area, 8-bit RGB, rows top down.
struct TShot {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgb;

    bool IsBackground(int X, int Y) const {
        const size_t At = (static_cast<size_t>(Y) * Width + X) * 3;
        return Rgb[At] == 0 && Rgb[At + 1] == 0 && Rgb[At + 2] == 0; // the demo's black
    }
    bool ShowsSomething() const {
        return std::any_of(Rgb.begin(), Rgb.end(), [](std::uint8_t Value) { return Value; });
    }
};

// As a binary PPM, whose header gives the size of the moment: the window may have been
// resized since it was found (the outer size is fitted to the frame once the window manager
// has drawn it).
TShot Screenshot(const TWindowInfo &Window);

// A rectangle of the screen or of a picture.
struct TRect {
    int X = 0, Y = 0, Width = 0, Height = 0;

    bool Contains(int PointX, int PointY) const {
        return PointX >= X && PointX < X + Width && PointY >= Y && PointY < Y + Height;
    }
};

// The sphere on the screen: the box around every pixel that is not background.
TRect SphereBox(const TShot &Shot);

// The width of SphereBox.
int SphereWidth(const TShot &Shot);

// Measures of one pixel (R, G, B), 0 to 255.
double Brightness(const std::uint8_t *Pixel);
double Whiteness(const std::uint8_t *Pixel);
double Colourfulness(const std::uint8_t *Pixel);

// The share of red in the colour, whatever the light on it: one texel lit from many angles
// keeps it.
double RedShare(const std::uint8_t *Pixel);

// Whether the pixel shows the room's blue walls.
bool IsRoomBlue(const std::uint8_t *Pixel);

// The byte offsets of the pixels that Select picks.
template <class TSelect> std::vector<size_t> PixelsWhere(const TShot &Shot, TSelect Select) {
    std::vector<size_t> Offsets;
    for (size_t At = 0; At + 2 < Shot.Rgb.size(); At += 3)
        if (Select(&Shot.Rgb[At]))
            Offsets.push_back(At);
    return Offsets;
}

// The offsets of the pixels that are not background.
std::vector<size_t> SpherePixels(const TShot &Shot);

// The mean of a measure over the given pixels; NaN for none, which fails every comparison.
double Mean(const TShot &Shot, const std::vector<size_t> &Offsets,
            double (*Measure)(const std::uint8_t *));

// The spread of a measure (its mean distance from its mean) over the given pixels.
double Spread(const TShot &Shot, const std::vector<size_t> &Offsets,
              double (*Measure)(const std::uint8_t *));

// Whether the pictures differ anywhere outside the rectangle (in the pictures' coordinates).
bool DifferOutside(const TShot &First, const TShot &Second, const TRect &Hidden);

// The numbers of an xprop answer such as "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5".
std::vector<long> Cardinals(const std::string &Answer);

// A size in pixels, printed as "W x H".
struct TSize {
    int Width = 0, Height = 0;

    bool operator==(const TSize &Other) const {
        return Width == Other.Width && Height == Other.Height;
    }
};

std::ostream &operator<<(std::ostream &Stream, const TSize &Size);

// The desktop's work area as the window manager announces it: what a maximised window fills.
TSize WorkArea();

// Where a window's client area lies on the screen now.
TRect ClientRect(const std::string &Id);

// The same with the window manager's frame around it (left, right, top, bottom in
// _NET_FRAME_EXTENTS); empty while the window has no frame.
TRect OuterRect(const std::string &Id);

// The size of OuterRect.
TSize OuterSize(const std::string &Id);

// Polls until the condition holds or the time is up; whether it held.
template <class TCondition> bool Within(Clock::duration Time, TCondition Condition) {
    const auto Deadline = Clock::now() + Time;
    for (;;) {
        if (Condition())
            return true;
        if (Clock::now() >= Deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
}

// Takes a screenshot of what a test watches.
using TShooter = std::function<TShot()>;

// Two screenshots a moment apart differ.
bool TurningIn(const TShooter &Shoot);

// Within a second and a half the picture stays the same for a moment; input that is still on
// its way gets that long to arrive.
bool HoldsStillIn(const TShooter &Shoot);

// The first screenshot that differs from Before; empty if none came within two seconds.
TShot ChangedIn(const TShot &Before, const TShooter &Shoot);

// The demo started on the test display, its main window found once it shows a frame; with the
// helpers that drive and watch that window.
class RunningDemo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "run on the test display (tools/with-xvfb.sh)";
        Demo.emplace(std::getenv("DISPLAY"));
        ASSERT_NO_FATAL_FAILURE(WaitForFirstFrame());
    }

    void TearDown() override {
        if (HasFailure() && Demo)
            std::cerr << "Standard error of tavrix-demo:\n" << Demo->StandardError() << "\n";
    }

    // Waits until the main window shows a frame; a notice box on the way (the texture's, when
    // tekstura.jpg is missing) is answered with Return, as a user would.
    void WaitForFirstFrame() {
        bool BoxShown = false;
        const auto Deadline = Clock::now() + 15s;
        while (Clock::now() < Deadline && !Demo->Ended()) {
            for (const TWindowInfo &Candidate : WindowsOf(Demo->Pid())) {
                if (!Candidate.Viewable)
                    continue;
                if (Candidate.Title == BoxTitle) {
                    BoxShown = true;
                    Xdotool("windowfocus " + Candidate.Id + " key Return");
                } else if (Candidate.Title.rfind(MainWindowTitle, 0) == 0 &&
                           Screenshot(Candidate).ShowsSomething()) {
                    Window = Candidate;
                    EXPECT_FALSE(BoxShown && std::filesystem::exists(DemoTexture))
                        << "a box was shown although " << DemoTexture << " lies beside the demo";
                    return;
                }
            }
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "no frame of the demo's window; the demo " << Demo->WaitForExit(0ms);
    }

    TShot Shot() {
        TShot Taken = Screenshot(Window);
        EXPECT_FALSE(Taken.Rgb.empty()) << "no screenshot of window " << Window.Id;
        return Taken;
    }

    // The same on the demo's window.
    bool Turning() {
        return TurningIn([this] { return Shot(); });
    }
    bool HoldsStill() {
        return HoldsStillIn([this] { return Shot(); });
    }
    TShot ChangedFrom(const TShot &Before) {
        return ChangedIn(Before, [this] { return Shot(); });
    }

    int CentreX() const { return Window.Width / 2; }
    int CentreY() const { return Window.Height / 2; }
    std::string MoveTo(int X, int Y) const {
        return "mousemove --window " + Window.Id + " " + std::to_string(X) + " " +
               std::to_string(Y);
    }
    void Pointer(const std::string &Actions) { ASSERT_TRUE(Xdotool(Actions)) << Actions; }

    // A press stops the start-up spin (and the release starts nothing).
    void StopTheSpin() {
        ASSERT_NO_FATAL_FAILURE(Pointer(MoveTo(CentreX(), CentreY()) + " click 1"));
        ASSERT_TRUE(HoldsStill()) << "the click did not stop the sphere";
    }

    // Keys are typed as a user types them, into the window with the focus: the one activated
    // last.
    void Activate(const std::string &Id) {
        ASSERT_TRUE(Xdotool("windowactivate --sync " + Id)) << "window " << Id;
    }
    void Press(const std::string &Keys) { ASSERT_TRUE(Xdotool("key --delay 40 " + Keys)) << Keys; }

    // Presses the keys and waits for the picture they make: changed, then still. Empty when
    // the picture did not change.
    TShot PictureAfter(const std::string &Keys) {
        const TShot Before = Shot();
        Press(Keys);
        if (ChangedFrom(Before).Rgb.empty())
            return {};
        EXPECT_TRUE(HoldsStill()) << "the picture went on changing after " << Keys;
        return Shot();
    }

    // Two screenshots a moment apart differ outside the rectangle (in the window's
    // coordinates).
    bool TurningOutside(const TRect &Hidden) {
        const TShot First = Shot();
        std::this_thread::sleep_for(300ms);
        return DifferOutside(First, Shot(), Hidden);
    }

    std::optional<TWindowInfo> ViewableWindowTitled(const std::string &Title) {
        for (const TWindowInfo &Candidate : WindowsOf(Demo->Pid()))
            if (Candidate.Viewable && Candidate.Title == Title)
                return Candidate;
        return std::nullopt;
    }

    std::optional<TDemoProcess> Demo;
    TWindowInfo Window;
};

// The same, skipped when the demo's texture is missing.
class TexturedDemo : public RunningDemo {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(DemoTexture))
            GTEST_SKIP() << "no " << DemoTexture << ": a plain sphere looks the same turned";
        RunningDemo::SetUp();
    }
};

} // namespace DemoHarness
