// End-to-end tests of the demo: the real tavrix-demo on the test display (Xvfb with a window
// manager), real X input from xdotool, and screenshots of its window compared in memory; once
// more on SDL's Wayland driver under a weston nested in the test display.
// Without tekstura.jpg beside the binary the white sphere looks the same at every angle, so
// the cases that watch it turn are skipped then.
#include "DemoHarness.h"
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

namespace {

using namespace DemoHarness;

TEST_F(TexturedDemo, SpinsByItselfFromTheStart) {
    EXPECT_TRUE(Turning());
}

TEST_F(TexturedDemo, AClickOnTheSphereStopsTheSpin) {
    StopTheSpin();
}

TEST_F(TexturedDemo, ALeftDragTurnsTheSphereAndHoldsItWhileTheButtonIsDown) {
    ASSERT_NO_FATAL_FAILURE(StopTheSpin());
    const TShot Before = Shot();
    // 100 px to the right in five moves: a turn of 20 degrees.
    std::string Drag = "mousedown 1";
    for (int Step = 1; Step <= 5; ++Step)
        Drag += " " + MoveTo(CentreX() + 20 * Step, CentreY());
    ASSERT_NO_FATAL_FAILURE(Pointer(Drag));
    const bool Turned = !ChangedFrom(Before).Rgb.empty();
    const bool HeldStill = HoldsStill();
    ASSERT_NO_FATAL_FAILURE(Pointer("mouseup 1"));
    EXPECT_TRUE(Turned) << "the drag did not turn the sphere";
    EXPECT_TRUE(HeldStill) << "the sphere moved while the button was held still";
}

TEST_F(TexturedDemo, AFlickLeavesItTurning) {
    ASSERT_NO_FATAL_FAILURE(StopTheSpin());
    const TShot Before = Shot();
    // Released right after a move of 20 px: a turn of 2 degrees a tick follows.
    ASSERT_NO_FATAL_FAILURE(Pointer("mousedown 1 " + MoveTo(CentreX() + 20, CentreY()) + " " +
                                    MoveTo(CentreX() + 40, CentreY()) + " mouseup 1"));
    ASSERT_FALSE(ChangedFrom(Before).Rgb.empty()) << "the drag did not turn the sphere";
    EXPECT_TRUE(Turning());
}

struct TWheelCase {
    const char *Name;
    int Button;
    double DistanceFactor; // per notch
};

// xdotool's button 4 is a wheel step forward: the camera goes back a tenth of its distance.
const TWheelCase WheelCases[] = {
    {"ForwardMovesTheCameraAway", 4, 1.1},
    {"BackwardBringsItNearer", 5, 0.9},
};

void PrintTo(const TWheelCase &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

class WheelOnTheDemo : public RunningDemo, public ::testing::WithParamInterface<TWheelCase> {};

TEST_P(WheelOnTheDemo, ScalesTheSphereOnTheScreen) {
    // Stopped, so that only the size changes between the two pictures.
    ASSERT_NO_FATAL_FAILURE(StopTheSpin());
    const TShot Before = Shot();
    constexpr int Notches = 3;
    ASSERT_NO_FATAL_FAILURE(Pointer("click --repeat " + std::to_string(Notches) + " --delay 20 " +
                                    std::to_string(GetParam().Button)));
    ASSERT_FALSE(ChangedFrom(Before).Rgb.empty()) << "the wheel changed nothing";
    ASSERT_TRUE(HoldsStill());
    // Through a perspective camera a unit sphere at distance d looks 1/sqrt(d^2 - 1) wide.
    const double Start = 10, End = Start * std::pow(GetParam().DistanceFactor, Notches);
    const double Expected = std::sqrt((Start * Start - 1) / (End * End - 1));
    EXPECT_NEAR(static_cast<double>(SphereWidth(Shot())) / SphereWidth(Before), Expected, 0.015);
}

INSTANTIATE_TEST_SUITE_P(Notches, WheelOnTheDemo, ::testing::ValuesIn(WheelCases),
                         [](const auto &Case) { return std::string(Case.param.Name); });

struct TKeyCase {
    const char *Name;
    const char *Setup; // pressed first, each key changing the picture
    const char *Keys;
    void (*Check)(const TShot &Before, const TShot &After);
};

double SphereMean(const TShot &Shot, double (*Measure)(const std::uint8_t *)) {
    return Mean(Shot, SpherePixels(Shot), Measure);
}

// One colour all over the sphere, lit from many angles: the share of red hardly varies.
bool OneColour(const TShot &Shot, const TShot &Textured) {
    return Spread(Shot, SpherePixels(Shot), RedShare) <
           Spread(Textured, SpherePixels(Textured), RedShare) / 10;
}

// The sphere's mean brightness went from Before to After by a factor within the bounds.
void ExpectBrightnessFactor(const TShot &Before, const TShot &After, double Low, double High) {
    const std::vector<size_t> Sphere = SpherePixels(Before);
    const double Factor = Mean(After, Sphere, Brightness) / Mean(Before, Sphere, Brightness);
    EXPECT_GT(Factor, Low);
    EXPECT_LT(Factor, High);
}

// The demo starts textured, lights 1 and 4 on, ambient level 0.5, no fog, no room, on black.
const TKeyCase KeyCases[] = {
    {"TTakesTheTextureOff", "", "t",
     [](const TShot &Before, const TShot &After) {
         // A white sphere in white light: grey.
         EXPECT_GT(SphereMean(Before, Colourfulness), 20);
         EXPECT_LT(SphereMean(After, Colourfulness), 2);
     }},
    {"IDropsTheTextureCoordinates", "", "i",
     // The texture coordinate of the moment stays on every vertex: one texel all over.
     [](const TShot &Before, const TShot &After) { EXPECT_TRUE(OneColour(After, Before)); }},
    {"NShowsTheBlueRoom", "", "n",
     [](const TShot &Before, const TShot &After) {
         // The room lies around the camera: its walls cover all the background.
         const std::vector<size_t> Background =
             PixelsWhere(Before, [](const std::uint8_t *Pixel) { return Brightness(Pixel) == 0; });
         ASSERT_FALSE(Background.empty());
         const auto Blue = std::count_if(Background.begin(), Background.end(),
                                         [&](size_t At) { return IsRoomBlue(&After.Rgb[At]); });
         EXPECT_GT(static_cast<double>(Blue) / Background.size(), 0.9);
     }},
    {"MFogsTheRoomsWallsWhite", "n", "m",
     [](const TShot &Before, const TShot &After) {
         // White linear fog from 0 to 100: the walls, 3 to 25 away, take on 3 to 25 % white.
         const std::vector<size_t> Walls = PixelsWhere(Before, IsRoomBlue);
         ASSERT_FALSE(Walls.empty());
         EXPECT_GT(Mean(After, Walls, Whiteness), Mean(Before, Walls, Whiteness) + 10);
         EXPECT_GT(Mean(After, Walls, Brightness), Mean(Before, Walls, Brightness) + 10);
     }},
    {"OneSwitchesTheDiffuseLightOff", "", "1",
     [](const TShot &Before, const TShot &After) {
         ExpectBrightnessFactor(Before, After, 0.2, 0.9);
     }},
    {"ZeroAddsALightFromTheViewer", "", "0",
     [](const TShot &Before, const TShot &After) {
         ExpectBrightnessFactor(Before, After, 1.05, 3);
     }},
    // Five steps of 0.01 on a sphere lit by about 1 in all: some 5 % either way.
    {"EqualRaisesTheAmbientLevel", "", "equal equal equal equal equal",
     [](const TShot &Before, const TShot &After) {
         ExpectBrightnessFactor(Before, After, 1.01, 1.15);
     }},
    {"MinusLowersIt", "", "minus minus minus minus minus",
     [](const TShot &Before, const TShot &After) {
         ExpectBrightnessFactor(Before, After, 0.85, 0.99);
     }},
};

void PrintTo(const TKeyCase &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

class KeyOnTheDemo : public TexturedDemo, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(KeyOnTheDemo, ChangesThePictureAsItSays) {
    // Stopped, so that only the key changes the picture.
    ASSERT_NO_FATAL_FAILURE(StopTheSpin());
    ASSERT_NO_FATAL_FAILURE(Activate(Window.Id));
    std::istringstream Setup(GetParam().Setup);
    for (std::string Key; Setup >> Key;)
        ASSERT_FALSE(PictureAfter(Key).Rgb.empty()) << Key << " changed nothing";
    const TShot Before = Shot();
    const TShot After = PictureAfter(GetParam().Keys);
    ASSERT_FALSE(After.Rgb.empty()) << GetParam().Keys << " changed nothing";
    ASSERT_EQ(After.Width, Before.Width);
    ASSERT_EQ(After.Height, Before.Height);
    GetParam().Check(Before, After);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyOnTheDemo, ::testing::ValuesIn(KeyCases),
                         [](const auto &Case) { return std::string(Case.param.Name); });

TEST_F(TexturedDemo, IWhileTexturingIsOffShowsOnlyOnceItIsBackOn) {
    ASSERT_NO_FATAL_FAILURE(StopTheSpin());
    ASSERT_NO_FATAL_FAILURE(Activate(Window.Id));
    const TShot Textured = Shot();
    const TShot Plain = PictureAfter("t");
    ASSERT_FALSE(Plain.Rgb.empty()) << "t changed nothing";
    ASSERT_NO_FATAL_FAILURE(Press("i"));
    ASSERT_TRUE(HoldsStill());
    EXPECT_TRUE(Shot().Rgb == Plain.Rgb) << "i changed the untextured sphere";
    const TShot Retextured = PictureAfter("t");
    ASSERT_FALSE(Retextured.Rgb.empty()) << "t changed nothing";
    EXPECT_TRUE(OneColour(Retextured, Textured)) << "i was lost";
}

struct TMaximise {
    const char *Name;
    void (*Maximise)(const std::string &WindowId);
};

const TMaximise Maximises[] = {
    {"Enter", [](const std::string &) { ASSERT_TRUE(Xdotool("key Return")); }},
    // The form learns of it from the window manager: one Enter restores afterwards.
    {"TheWindowManager",
     [](const std::string &WindowId) {
         ASSERT_EQ(
             std::system(
                 ("wmctrl -i -r " + WindowId + " -b add,maximized_vert,maximized_horz").c_str()),
             0);
     }},
};

void PrintTo(const TMaximise &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

class MaximisingTheDemo : public RunningDemo, public ::testing::WithParamInterface<TMaximise> {
protected:
    // The window manager applies a new size after the demo's call has returned.
    void ExpectOuterSize(const TSize &Size) {
        EXPECT_TRUE(Within(5s, [&] { return OuterSize(Window.Id) == Size; }))
            << "the window with its frame is " << OuterSize(Window.Id) << ", not " << Size;
    }

    // The picture follows the client area: the sphere centred in it and as wide a share of it
    // as at the start (the camera's horizontal angle is fixed).
    void ExpectSphereFitted(double WidthShare) {
        TShot Last;
        TRect Sphere;
        const bool Fitted = Within(3s, [&] {
            const TRect Client = ClientRect(Window.Id);
            Last = Shot();
            Sphere = SphereBox(Last);
            return Last.Width == Client.Width && Last.Height == Client.Height &&
                   std::abs(2 * Sphere.X + Sphere.Width - Last.Width) <= 6 &&
                   std::abs(2 * Sphere.Y + Sphere.Height - Last.Height) <= 6 &&
                   std::abs(static_cast<double>(Sphere.Width) / Last.Width - WidthShare) <
                       0.03 * WidthShare;
        });
        EXPECT_TRUE(Fitted) << "in a picture of " << TSize{Last.Width, Last.Height}
                            << " the sphere lies at " << Sphere.X << ", " << Sphere.Y << ", "
                            << TSize{Sphere.Width, Sphere.Height} << "; at the start it was "
                            << WidthShare << " of the width";
    }
};

TEST_P(MaximisingTheDemo, FillsTheWorkAreaAndOneEnterRestores870x500) {
    const TSize Restored{870, 500}, Maximised = WorkArea();
    ASSERT_GT(Maximised.Width, Restored.Width) << "no work area";
    ASSERT_NO_FATAL_FAILURE(Activate(Window.Id));
    ASSERT_NO_FATAL_FAILURE(ExpectOuterSize(Restored));
    const TShot Start = Shot();
    const double WidthShare = static_cast<double>(SphereBox(Start).Width) / Start.Width;

    ASSERT_NO_FATAL_FAILURE(GetParam().Maximise(Window.Id));
    ExpectOuterSize(Maximised);
    ExpectSphereFitted(WidthShare);

    ASSERT_NO_FATAL_FAILURE(Press("Return"));
    ExpectOuterSize(Restored);
    ExpectSphereFitted(WidthShare);
}

INSTANTIATE_TEST_SUITE_P(Ways, MaximisingTheDemo, ::testing::ValuesIn(Maximises),
                         [](const auto &Case) { return std::string(Case.param.Name); });

// The key that closes the about box.
class AboutBoxOfTheDemo : public TexturedDemo,
                          public ::testing::WithParamInterface<const char *> {};

TEST_P(AboutBoxOfTheDemo, ComesWithF1OverTheTurningSphereAndGoesWithItsKey) {
    ASSERT_NO_FATAL_FAILURE(StopTheSpin());
    ASSERT_NO_FATAL_FAILURE(Pointer("mousedown 1 " + MoveTo(CentreX() + 20, CentreY()) + " " +
                                    MoveTo(CentreX() + 40, CentreY()) + " mouseup 1"));
    ASSERT_TRUE(Turning()) << "the flick did not set the sphere turning";
    ASSERT_NO_FATAL_FAILURE(Activate(Window.Id));
    ASSERT_NO_FATAL_FAILURE(Press("F1"));
    std::optional<TWindowInfo> Box;
    ASSERT_TRUE(Within(5s, [&] { return (Box = ViewableWindowTitled("TTavrix")).has_value(); }))
        << "no window titled TTavrix after F1";

    // A screenshot of the main window shows the box where the box covers it.
    const TRect Main = ClientRect(Window.Id), BoxOuter = OuterRect(Box->Id);
    const TRect Covered{BoxOuter.X - Main.X - 2, BoxOuter.Y - Main.Y - 2, BoxOuter.Width + 4,
                        BoxOuter.Height + 4};
    EXPECT_TRUE(TurningOutside(Covered)) << "the sphere stopped behind the box";
    // A press on the sphere would stop it, were it not for the box.
    const TRect Sphere = SphereBox(Shot());
    const int X = Sphere.X + Sphere.Width / 2, Y = Sphere.Y + 10;
    ASSERT_FALSE(Covered.Contains(X, Y)) << "the box covers the top of the sphere";
    ASSERT_NO_FATAL_FAILURE(Pointer(MoveTo(X, Y) + " click 1"));
    EXPECT_TRUE(TurningOutside(Covered)) << "a click reached the main window past the box";

    ASSERT_NO_FATAL_FAILURE(Activate(Box->Id));
    ASSERT_NO_FATAL_FAILURE(Press(GetParam()));
    EXPECT_TRUE(Within(5s, [&] { return !ViewableWindowTitled("TTavrix"); }))
        << GetParam() << " left the box open";
    // The key was the box's alone: the demo goes on, and its window takes keys again.
    EXPECT_EQ(Demo->WaitForExit(1s), "still running");
    EXPECT_TRUE(Turning());
    ASSERT_NO_FATAL_FAILURE(Activate(Window.Id));
    ASSERT_NO_FATAL_FAILURE(Press("Escape"));
    EXPECT_EQ(Demo->WaitForExit(10s), "exit code 0");
}

INSTANTIATE_TEST_SUITE_P(ClosedWith, AboutBoxOfTheDemo, ::testing::Values("Return", "Escape"),
                         [](const auto &Case) { return std::string(Case.param); });

// The ids of the windows whose title matches the pattern, as any X tool finds them by name.
std::vector<std::string> WindowsNamed(const std::string &Pattern) {
    std::istringstream Ids(XTools::SearchWindows("--name '" + Pattern + "'").Output);
    std::vector<std::string> Found;
    for (std::string Id; Ids >> Id;)
        Found.push_back(Id);
    return Found;
}

// In a UTF-8 locale, where SDL's own title conversion would label WM_NAME "UTF-8", a type the
// X tools do not read.
class DemoInAUtf8Locale : public RunningDemo {
protected:
    void SetUp() override {
        const char *Previous = std::getenv("LC_ALL");
        const std::string Kept = Previous ? Previous : "";
        setenv("LC_ALL", "C.UTF-8", 1);
        RunningDemo::SetUp();
        if (Previous)
            setenv("LC_ALL", Kept.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
};

TEST_F(DemoInAUtf8Locale, XToolsFindItsWindowAndItsBoxByTheirTitles) {
    const std::vector<std::string> Main = WindowsNamed("^Tavrix, OpenGL ");
    EXPECT_NE(std::find(Main.begin(), Main.end(), Window.Id), Main.end())
        << "xdotool search --name does not find the main window";
    ASSERT_NO_FATAL_FAILURE(Activate(Window.Id));
    ASSERT_NO_FATAL_FAILURE(Press("F1"));
    std::optional<TWindowInfo> Box;
    ASSERT_TRUE(Within(5s, [&] { return (Box = ViewableWindowTitled("TTavrix")).has_value(); }))
        << "no window titled TTavrix after F1";
    const std::vector<std::string> Boxes = WindowsNamed("^TTavrix$");
    EXPECT_NE(std::find(Boxes.begin(), Boxes.end(), Box->Id), Boxes.end())
        << "xdotool search --name does not find the about box";
    ASSERT_NO_FATAL_FAILURE(Activate(Box->Id));
    ASSERT_NO_FATAL_FAILURE(Press("Return"));
    EXPECT_TRUE(Within(5s, [&] { return !ViewableWindowTitled("TTavrix"); }));
}

struct TEnding {
    const char *Name;
    void (*End)(pid_t Demo, const std::string &WindowId);
};

const TEnding Endings[] = {
    {"TheWindowManagersClose",
     [](pid_t, const std::string &WindowId) {
         ASSERT_EQ(std::system(("wmctrl -i -c " + WindowId).c_str()), 0)
             << "wmctrl needs a window manager";
     }},
    {"Sigterm", [](pid_t Demo, const std::string &) { ASSERT_EQ(kill(Demo, SIGTERM), 0); }},
    {"Escape",
     [](pid_t, const std::string &WindowId) {
         ASSERT_TRUE(Xdotool("windowactivate --sync " + WindowId + " key Escape"));
     }},
};

void PrintTo(const TEnding &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

class EndingTheDemo : public RunningDemo, public ::testing::WithParamInterface<TEnding> {};

TEST_P(EndingTheDemo, EndsItWithExitCode0) {
    ASSERT_NO_FATAL_FAILURE(GetParam().End(Demo->Pid(), Window.Id));
    EXPECT_EQ(Demo->WaitForExit(10s), "exit code 0");
}

INSTANTIATE_TEST_SUITE_P(Ways, EndingTheDemo, ::testing::ValuesIn(Endings),
                         [](const auto &Case) { return std::string(Case.param.Name); });

TEST(DemoWithoutADisplay, SaysSoOnStandardErrorAndExitsWith0) {
    TDemoProcess Demo(nullptr);
    // A box or a window would wait for a user: only a program that opened nothing ends here.
    EXPECT_EQ(Demo.WaitForExit(10s), "exit code 0");
    std::string Error = Demo.StandardError();
    std::transform(Error.begin(), Error.end(), Error.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    EXPECT_NE(Error.find("no display"), std::string::npos) << Error;
}

TEST(DemoLosingItsDisplay, EndsWhenItsXServerGoesAway) {
    TPrivateXServer Server;
    ASSERT_NE(Server.Display(), ":") << "Xvfb did not start";
    TDemoProcess Demo(Server.Display().c_str());
    // Running once a window of it (its main window, or a notice box first) is on the screen.
    bool Shown = false;
    const auto Deadline = Clock::now() + 15s;
    while (!Shown && Clock::now() < Deadline && !Demo.Ended()) {
        for (const TWindowInfo &Window : WindowsOf(Demo.Pid(), Server.Display()))
            Shown = Shown || Window.Viewable;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(Shown) << "no window of the demo; the demo " << Demo.WaitForExit(0ms)
                       << "; its standard error:\n"
                       << Demo.StandardError();
    Server.Stop();
    EXPECT_NE(Demo.WaitForExit(5s), "still running")
        << "the demo outlived its display; its standard error:\n"
        << Demo.StandardError();
}

// The demo's frame on weston's desktop: the box of the rows and columns that are mostly the
// demo's black (weston's desktop has no such rows; the panel's text has a few black pixels).
TRect BlackArea(const TShot &Desktop) {
    std::vector<int> Rows(Desktop.Height), Columns(Desktop.Width);
    for (int Y = 0; Y < Desktop.Height; ++Y)
        for (int X = 0; X < Desktop.Width; ++X)
            if (Desktop.IsBackground(X, Y)) {
                ++Rows[Y];
                ++Columns[X];
            }
    const auto First = [](const std::vector<int> &Counts, int Least) {
        return static_cast<int>(std::find_if(Counts.begin(), Counts.end(),
                                             [Least](int Count) { return Count >= Least; }) -
                                Counts.begin());
    };
    const auto Last = [](const std::vector<int> &Counts, int Least) {
        return static_cast<int>(Counts.rend() -
                                std::find_if(Counts.rbegin(), Counts.rend(),
                                             [Least](int Count) { return Count >= Least; })) -
               1;
    };
    const int Top = First(Rows, 300), Bottom = Last(Rows, 300);
    const int Left = First(Columns, 150), Right = Last(Columns, 150);
    if (Bottom < Top || Right < Left)
        return {};
    return {Left, Top, Right - Left + 1, Bottom - Top + 1};
}

// The CPU time that a process has used so far (user and system, from /proc).
double CpuSeconds(pid_t Pid) {
    std::istringstream Stat(Output("cat /proc/" + std::to_string(Pid) + "/stat"));
    // Fields 14 and 15; the command name in field 2 has no spaces here (tavrix-demo).
    std::string Skipped;
    for (int Field = 1; Field <= 13; ++Field)
        Stat >> Skipped;
    long User = 0, System = 0;
    Stat >> User >> System;
    return static_cast<double>(User + System) / sysconf(_SC_CLK_TCK);
}

// The pixels of the picture inside the rectangle; empty when the rectangle does not fit.
TShot Crop(const TShot &Shot, const TRect &Area) {
    TShot Cropped;
    if (Area.Width <= 0 || Area.X + Area.Width > Shot.Width || Area.Y + Area.Height > Shot.Height)
        return Cropped;
    Cropped.Width = Area.Width;
    Cropped.Height = Area.Height;
    for (int Y = Area.Y; Y < Area.Y + Area.Height; ++Y) {
        const auto Row =
            Shot.Rgb.begin() + (static_cast<std::ptrdiff_t>(Y) * Shot.Width + Area.X) * 3;
        Cropped.Rgb.insert(Cropped.Rgb.end(), Row, Row + Area.Width * 3);
    }
    return Cropped;
}

// Weston's window on the test display, which shows its desktop.
void FindWestonDesktop(TWindowInfo &Desktop) {
    ASSERT_TRUE(Within(10s, [&] {
        // Weston's X11 backend sets no _NET_WM_PID (nor WM_NAME) on its window; its class tells.
        for (const TWindowInfo &Window : WindowsFound("--class '^Weston Compositor$'"))
            if (Window.Viewable && Window.Width == TestSupport::TNestedWeston::Width)
                Desktop = Window;
        return !Desktop.Id.empty();
    })) << "no window of weston's on the test display";
}

// Native Wayland: the demo gets WAYLAND_DISPLAY and no DISPLAY, so SDL's Wayland driver is
// its only way to the screen. xdotool's input reaches it through weston's X window (moves as
// absolute XTest motion: weston does not follow a warped pointer).
TEST(DemoOnWayland, DrawsOpaqueTurnsWithADragZoomsWithTheWheelAndEndsOnEscape) {
    if (!TestSupport::TNestedWeston::Installed())
        GTEST_SKIP() << "weston is not installed (tools/install-deps.sh test installs it)";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run on the test display (tools/with-xvfb.sh)";
    TestSupport::TNestedWeston Weston;
    ASSERT_TRUE(Weston.WaitUntilListening()) << "weston made no socket";
    TWindowInfo Desktop;
    ASSERT_NO_FATAL_FAILURE(FindWestonDesktop(Desktop));
    const TRect Screen = ClientRect(Desktop.Id);
    ASSERT_FALSE(Screen.Contains(0, 0)) << "weston's window covers the screen's corner";

    TDemoProcess Demo(nullptr, Weston.ProgramEnvironment());
    const auto Report = [&] { return "standard error of tavrix-demo:\n" + Demo.StandardError(); };
    // The frame: the resource's 870 x 500 of black, the background cleared with alpha 0
    // showing as black and not as weston's desktop, and the sphere in its middle.
    TRect Frame;
    const auto FrameShot = [&] { return Crop(Screenshot(Desktop), Frame); };
    ASSERT_TRUE(
        Within(15s,
               [&] {
                   const TShot Shot = Screenshot(Desktop);
                   Frame = BlackArea(Shot);
                   return Frame.Width == 870 && Frame.Height == 500 &&
                          !Crop(Shot, Frame).IsBackground(Frame.Width / 2, Frame.Height / 2);
               }))
        << "no opaque frame of the demo with the sphere in its middle; " << Report();

    const int CentreX = Screen.X + Frame.X + Frame.Width / 2;
    const int CentreY = Screen.Y + Frame.Y + Frame.Height / 2;
    const auto MoveTo = [](int X, int Y) {
        return "mousemove " + std::to_string(X) + " " + std::to_string(Y);
    };
    const auto Still = [&] { return HoldsStillIn(FrameShot); };
    const auto Changed = [&](const TShot &Before) {
        return !ChangedIn(Before, FrameShot).Rgb.empty();
    };
    // The pointer enters weston's window from outside, then a click stops the start-up spin
    // (and gives the demo the keyboard).
    ASSERT_TRUE(Xdotool("windowactivate --sync " + Desktop.Id + " " + MoveTo(0, 0)));
    ASSERT_TRUE(Xdotool(MoveTo(CentreX, CentreY) + " sleep 0.1 click 1"));
    ASSERT_TRUE(Still()) << "the click did not stop the sphere; " << Report();

    TShot Before = FrameShot();
    std::string Drag = "mousedown 1";
    for (int Step = 1; Step <= 5; ++Step)
        Drag += " " + MoveTo(CentreX + 20 * Step, CentreY);
    ASSERT_TRUE(Xdotool(Drag));
    const bool Turned = Changed(Before);
    const bool HeldStill = Still();
    // The release leaves it turning at the last move's speed; a click stops it again.
    ASSERT_TRUE(Xdotool("mouseup 1 sleep 0.1 click 1"));
    EXPECT_TRUE(Turned) << "the drag did not turn the sphere";
    EXPECT_TRUE(HeldStill) << "the sphere moved while the button was held still";
    ASSERT_TRUE(Still());

    // Three notches forward: the camera goes from 10 to 10 * 1.1^3 away, as on X11. Weston
    // draws the pointer into the picture: it waits in a corner of the frame, and the sphere is
    // measured along the middle row.
    const auto WidthThroughTheMiddle = [](const TShot &Shot) {
        int Width = 0;
        for (int X = 0; X < Shot.Width; ++X)
            Width += Shot.IsBackground(X, Shot.Height / 2) ? 0 : 1;
        return Width;
    };
    ASSERT_TRUE(Xdotool(MoveTo(Screen.X + Frame.X + 5, Screen.Y + Frame.Y + 5)));
    ASSERT_TRUE(Still());
    Before = FrameShot();
    ASSERT_TRUE(Xdotool("click --repeat 3 --delay 20 4"));
    EXPECT_TRUE(Changed(Before)) << "the wheel changed nothing";
    ASSERT_TRUE(Still());
    const double End = 10 * std::pow(1.1, 3);
    EXPECT_NEAR(static_cast<double>(WidthThroughTheMiddle(FrameShot())) /
                    WidthThroughTheMiddle(Before),
                std::sqrt((10 * 10 - 1) / (End * End - 1)), 0.015);

    // Stopped, with nothing to do, it sleeps in its wait for the compositor.
    const double CpuBefore = CpuSeconds(Demo.Pid());
    std::this_thread::sleep_for(1s);
    EXPECT_LT(CpuSeconds(Demo.Pid()) - CpuBefore, 0.25) << "seconds of CPU time in a second";

    ASSERT_TRUE(Xdotool("key Escape"));
    EXPECT_EQ(Demo.WaitForExit(10s), "exit code 0") << Report();
}

} // namespace

namespace {

using TestSupport::SeenBox;
using TestSupport::TSeenBox;

// A weston nested in the test display for each test, the demo on SDL's Wayland driver under it
// (started by the test), and what the test sees of weston's desktop.
class DemoBoxesOnWayland : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestSupport::TNestedWeston::Installed())
            GTEST_SKIP() << "weston is not installed (tools/install-deps.sh test installs it)";
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "run on the test display (tools/with-xvfb.sh)";
        Weston.emplace();
        ASSERT_TRUE(Weston->WaitUntilListening()) << "weston made no socket";
        ASSERT_NO_FATAL_FAILURE(FindWestonDesktop(Desktop));
        Screen = ClientRect(Desktop.Id);
        ASSERT_FALSE(Screen.Contains(0, 0)) << "weston's window covers the screen's corner";
    }

    void TearDown() override {
        if (HasFailure() && Demo)
            std::cerr << "Standard error of tavrix-demo:\n" << Demo->StandardError() << "\n";
    }

    // Starts the demo in the folder, with the variables besides weston's.
    void StartDemo(const std::filesystem::path &Folder, std::vector<std::string> Variables = {}) {
        for (const std::string &Variable : Weston->ProgramEnvironment())
            Variables.push_back(Variable);
        Demo.emplace(nullptr, Variables, Folder);
    }

    TShot Shot() { return Screenshot(Desktop); }

    // Waits for a box on the desktop; empty when none came.
    TSeenBox WaitForBox() {
        TSeenBox Box;
        Within(15s, [&] { return (Box = SeenBox(Shot())).Seen() || Demo->Ended(); });
        return Box;
    }

    bool BoxGone() {
        return Within(5s, [&] { return !SeenBox(Shot()).Seen(); });
    }

    // Waits for the demo's 870 x 500 frame on the desktop, with no box over it.
    bool WaitForFrame() {
        return Within(15s, [&] {
            const TShot Desktop = Shot();
            Frame = BlackArea(Desktop);
            return Frame.Width == 870 && Frame.Height == 500 && !SeenBox(Desktop).Seen();
        });
    }

    // Keys go to weston's window, and from weston to the surface that has its keyboard: the one
    // mapped last.
    void Press(const std::string &Key) {
        ASSERT_TRUE(Xdotool("windowactivate --sync " + Desktop.Id + " key " + Key)) << Key;
    }

    // A click at the desktop's point: the pointer enters weston's window from outside and waits
    // there before it presses (see the notes on weston's pointer).
    void ClickAt(int X, int Y) {
        ASSERT_TRUE(Xdotool("mousemove 0 0 mousemove " + std::to_string(Screen.X + X) + " " +
                            std::to_string(Screen.Y + Y) + " sleep 0.3 click 1"));
    }

    // Two shots of the frame a moment apart differ outside the rectangle (in the desktop's
    // coordinates).
    bool FrameTurningOutside(const TRect &Hidden) {
        const TShot First = Shot();
        std::this_thread::sleep_for(300ms);
        const TRect InFrame{Hidden.X - Frame.X, Hidden.Y - Frame.Y, Hidden.Width, Hidden.Height};
        return DifferOutside(Crop(First, Frame), Crop(Shot(), Frame), InFrame);
    }

    std::optional<TestSupport::TNestedWeston> Weston;
    std::optional<TDemoProcess> Demo;
    TWindowInfo Desktop;
    TRect Screen, Frame;
};

// A folder without the demo's texture, removed with the object.
class TFolderWithoutTexture {
public:
    TFolderWithoutTexture()
        : FPath(std::filesystem::temp_directory_path() /
                ("tavrix-e2e-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(FPath);
    }
    ~TFolderWithoutTexture() {
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    TFolderWithoutTexture(const TFolderWithoutTexture &) = delete;
    TFolderWithoutTexture &operator=(const TFolderWithoutTexture &) = delete;

    const std::filesystem::path &Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

TEST_F(DemoBoxesOnWayland, TheMissingTextureNoticeIsSeenAndReturnAnswersIt) {
    const TFolderWithoutTexture Folder;
    const TShot Before = Shot();
    StartDemo(Folder.Path());
    const TSeenBox Box = WaitForBox();
    ASSERT_TRUE(Box.Seen()) << "no box on the desktop; the demo " << Demo->WaitForExit(0ms);
    EXPECT_NE(Shot().Rgb, Before.Rgb);
    // Its words are on the screen, not on standard error.
    EXPECT_EQ(Demo->StandardError().find("Brak pliku tekstury"), std::string::npos);

    ASSERT_NO_FATAL_FAILURE(Press("Return"));
    ASSERT_TRUE(BoxGone()) << "Return left the box open";
    ASSERT_TRUE(WaitForFrame()) << "no frame of the demo after the notice";
    // The white sphere looks the same at every angle: its spin shows as the frames it draws,
    // each some milliseconds of CPU time, where a still demo sleeps (the test above).
    const double CpuBefore = CpuSeconds(Demo->Pid());
    std::this_thread::sleep_for(1s);
    EXPECT_GT(CpuSeconds(Demo->Pid()) - CpuBefore, 0.02) << "seconds of CPU time in a second";
    ASSERT_NO_FATAL_FAILURE(Press("Escape"));
    EXPECT_EQ(Demo->WaitForExit(10s), "exit code 0");
}

// How the about box is answered.
struct TAnswer {
    const char *Name;
    const char *Key; // null: a click on the box's OK button
};

void PrintTo(const TAnswer &Answer, std::ostream *Stream) {
    *Stream << Answer.Name;
}

class AboutBoxOnWayland : public DemoBoxesOnWayland,
                          public ::testing::WithParamInterface<TAnswer> {};

TEST_P(AboutBoxOnWayland, ComesWithF1OverTheTurningSphereAndGoesWithItsAnswer) {
    if (!std::filesystem::exists(DemoTexture))
        GTEST_SKIP() << "no " << DemoTexture << ": a plain sphere looks the same turned";
    StartDemo(DemoBinary.parent_path());
    ASSERT_TRUE(WaitForFrame()) << "no frame of the demo; the demo " << Demo->WaitForExit(0ms);
    ASSERT_NO_FATAL_FAILURE(Press("F1"));
    const TSeenBox Box = WaitForBox();
    ASSERT_TRUE(Box.Seen()) << "no box on the desktop after F1";
    // The start-up spin goes on behind the box: the form's context stayed its own. The box's
    // title bar lies above it.
    const TRect Covered{Box.Area.X - 2, Box.Area.Y - 40, Box.Area.Width + 4, Box.Area.Height + 42};
    EXPECT_TRUE(FrameTurningOutside(Covered)) << "the sphere stopped behind the box";

    if (GetParam().Key)
        ASSERT_NO_FATAL_FAILURE(Press(GetParam().Key));
    else
        ASSERT_NO_FATAL_FAILURE(
            ClickAt(Box.Button.X + Box.Button.Width / 2, Box.Button.Y + Box.Button.Height / 2));
    EXPECT_TRUE(BoxGone()) << GetParam().Name << " left the box open";
    EXPECT_EQ(Demo->WaitForExit(1s), "still running");
    EXPECT_TRUE(FrameTurningOutside({})) << "the sphere stopped after the box";
    ASSERT_NO_FATAL_FAILURE(Press("Escape"));
    EXPECT_EQ(Demo->WaitForExit(10s), "exit code 0");
}

INSTANTIATE_TEST_SUITE_P(AnsweredBy, AboutBoxOnWayland,
                         ::testing::Values(TAnswer{"Return", "Return"}, TAnswer{"Escape", "Escape"},
                                           TAnswer{"AClickOnOK", nullptr}),
                         [](const auto &Case) { return std::string(Case.param.Name); });

// SDL without its renderer for window surfaces (the user's own SDL_FRAMEBUFFER_ACCELERATION)
// has no surface for a box on Wayland: each box says its words in one line and ends as if its
// OK button was pressed, the notice before the frame and the about box once the demo runs.
TEST_F(DemoBoxesOnWayland, ABoxThatCannotBeDrawnWritesOneLineAndEnds) {
    const TFolderWithoutTexture Folder;
    StartDemo(Folder.Path(), {"SDL_FRAMEBUFFER_ACCELERATION=0"});
    ASSERT_TRUE(WaitForFrame()) << "no frame of the demo; the demo " << Demo->WaitForExit(0ms);
    EXPECT_EQ(Demo->StandardError(), "tavrix-demo: Brak pliku tekstury tekstura.jpg\n");

    ASSERT_NO_FATAL_FAILURE(Press("F1"));
    const std::string About = "TTavrix: Tavrix 1.1 Widok OpenGL dla formularzy  OpenGL, wersja ";
    EXPECT_TRUE(Within(5s, [&] {
        return Demo->StandardError().find("\n" + About) != std::string::npos;
    })) << "no line of the about box";
    const std::string Error = Demo->StandardError();
    EXPECT_EQ(std::count(Error.begin(), Error.end(), '\n'), 2) << Error;
    EXPECT_FALSE(SeenBox(Shot()).Seen());
    // It ended: the demo takes its keys again.
    ASSERT_NO_FATAL_FAILURE(Press("Escape"));
    EXPECT_EQ(Demo->WaitForExit(10s), "exit code 0");
}

} // namespace
