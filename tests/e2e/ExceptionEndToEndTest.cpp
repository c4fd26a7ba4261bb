// Exceptions from handlers as the user of a program meets them: a real viewer whose key and
// timer handlers throw (exception_viewer), on the test display, real keys from xdotool, its
// boxes found as X tools find windows and compared through screenshots.
#include "ChildProgram.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program's boxes carry its name as their title.
const std::string BoxTitle = "exception_viewer";
const std::string Message = "Nie można zapisać klatki: brak miejsca na dysku";

// Asks again every 50 ms until the condition holds (true) or the time is up (false).
bool Eventually(const std::function<bool()> &Condition, Clock::duration Time = 5s) {
    for (const auto Deadline = Clock::now() + Time; !Condition(); std::this_thread::sleep_for(50ms))
        if (Clock::now() >= Deadline)
            return false;
    return true;
}

std::string Output(const std::string &Command) {
    return XTools::Run(Command).Output;
}

bool Contains(const std::string &Text, const std::string &Part) {
    return Text.find(Part) != std::string::npos;
}

class ExceptionViewer : public ::testing::Test {
protected:
    void Start(const std::vector<std::string> &Arguments = {}) {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "run on the test display (tools/with-xvfb.sh)";
        std::vector<std::string> Command{TAVRIX_EXCEPTION_VIEWER};
        Command.insert(Command.end(), Arguments.begin(), Arguments.end());
        Viewer.emplace(Command, std::vector<std::string>{"WAYLAND_DISPLAY"},
                       std::vector<std::string>{});
        ASSERT_TRUE(Eventually([this] { return !VisibleWindows("^Tavrix, OpenGL").empty(); }, 15s))
            << "no main window; the viewer " << Viewer->WaitForExit(0ms) << "\n"
            << Viewer->Output();
        Main = VisibleWindows("^Tavrix, OpenGL")[0];
    }

    void TearDown() override {
        if (HasFailure() && Viewer)
            std::cerr << "Output of exception_viewer:\n" << Viewer->Output() << "\n";
    }

    // The viewer's mapped windows whose title matches the pattern, as xdotool finds them.
    std::vector<std::string> VisibleWindows(const std::string &Pattern) const {
        std::istringstream Ids(Output("xdotool search --all --onlyvisible --pid " +
                                      std::to_string(Viewer->Pid()) + " --name '" + Pattern +
                                      "' 2>/dev/null"));
        std::vector<std::string> Found;
        for (std::string Id; Ids >> Id;)
            Found.push_back(Id);
        return Found;
    }
    std::vector<std::string> Boxes() const { return VisibleWindows("^" + BoxTitle + "$"); }

    // Typed into the window as a user types: it is activated first.
    void Press(const std::string &Window, const std::string &Key) {
        ASSERT_EQ(std::system(("xdotool windowactivate --sync " + Window + " key " + Key).c_str()),
                  0)
            << Key;
    }

    // The box that the key opens, once its window is mapped.
    std::string BoxAfter(const std::string &Key) {
        Press(Main, Key);
        std::string Box;
        EXPECT_TRUE(Eventually(
            [&] {
                const std::vector<std::string> Found = Boxes();
                Box = Found.empty() ? "" : Found[0];
                return !Box.empty();
            },
            5s))
            << "no box after " << Key;
        return Box;
    }

    void Dismiss(const std::string &Box) {
        Press(Box, "Return");
        EXPECT_TRUE(Eventually([this] { return Boxes().empty(); })) << "the box stays open";
    }

    // The window's picture, as ImageMagick's import takes it.
    static std::string Picture(const std::string &Window) {
        return Output("import -window " + Window + " -depth 8 ppm:- 2>/dev/null");
    }

    // Whether the key's box comes to show the picture (its drawing may come a moment after its
    // window is mapped).
    bool BoxShows(const std::string &Box, const std::string &Expected) {
        return Eventually([&] { return Picture(Box) == Expected; }, 3s);
    }

    std::optional<TestSupport::TChildProgram> Viewer;
    std::string Main;
};

TEST_F(ExceptionViewer, AKeyHandlersExceptionShowsItsMessageInABoxAndTheProgramGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // ShowMessage with the exception's message: the box the exception's must look like.
    const std::string Reference = BoxAfter("M");
    ASSERT_FALSE(Reference.empty());
    std::string Expected;
    ASSERT_TRUE(Eventually(
        [&] {
            const std::string Before = Picture(Reference);
            std::this_thread::sleep_for(200ms);
            Expected = Picture(Reference);
            return !Expected.empty() && Expected == Before;
        },
        3s))
        << "no settled picture of the box";
    ASSERT_NO_FATAL_FAILURE(Dismiss(Reference));

    // An Exception and a std::runtime_error of the message.
    for (const char *Key : {"E", "R"}) {
        const std::string Box = BoxAfter(Key);
        ASSERT_FALSE(Box.empty());
        EXPECT_TRUE(BoxShows(Box, Expected))
            << "the exception's box does not show its message (" << Key << ")";
        ASSERT_NO_FATAL_FAILURE(Dismiss(Box));
    }

    // Another type (an int) is shown with an empty message: another picture.
    const std::string Empty = BoxAfter("O");
    ASSERT_FALSE(Empty.empty());
    EXPECT_FALSE(BoxShows(Empty, Expected)) << "a box of no text looks like the message's";
    ASSERT_NO_FATAL_FAILURE(Dismiss(Empty));

    ASSERT_NO_FATAL_FAILURE(Press(Main, "C"));
    EXPECT_TRUE(Eventually([this] { return Contains(Viewer->Output(), "key C 1\n"); }))
        << "the key after the exceptions did nothing";
    EXPECT_EQ(Viewer->WaitForExit(0ms), "still running");
    ASSERT_NO_FATAL_FAILURE(Press(Main, "Escape"));
    EXPECT_EQ(Viewer->WaitForExit(10s), "exit code 0");
}

// Every tick throws: the first exception's box stays alone while the ticks go on behind it,
// each of the others one line on standard error.
TEST_F(ExceptionViewer, AHandlerThatThrowsAtEveryTickOpensOneBoxNotAStack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string Box = BoxAfter("T");
    ASSERT_FALSE(Box.empty());
    size_t MostBoxes = 0;
    EXPECT_TRUE(Eventually(
        [&] {
            MostBoxes = std::max(MostBoxes, Boxes().size());
            return Contains(Viewer->Output(), "tavrix: tick 50\n");
        },
        10s))
        << "the ticks stopped behind the box";
    EXPECT_EQ(MostBoxes, 1u);
    EXPECT_EQ(Boxes(), std::vector<std::string>{Box});
    const std::string Written = Viewer->Output();
    for (int Tick = 2; Tick <= 50; ++Tick)
        EXPECT_TRUE(Contains(Written, "tavrix: tick " + std::to_string(Tick) + "\n")) << Tick;
    EXPECT_FALSE(Contains(Written, "tavrix: tick 1\n")) << "the box's own exception";
    ASSERT_NO_FATAL_FAILURE(Dismiss(Box));
    ASSERT_NO_FATAL_FAILURE(Press(Main, "Escape"));
    EXPECT_EQ(Viewer->WaitForExit(10s), "exit code 0");
}

TEST_F(ExceptionViewer, OnExceptionReceivesTheKeyHandlersExceptionAndNoBoxOpens) {
    ASSERT_NO_FATAL_FAILURE(Start({"--on-exception"}));
    ASSERT_NO_FATAL_FAILURE(Press(Main, "E"));
    EXPECT_TRUE(Eventually(
        [this] { return Contains(Viewer->Output(), "OnException: " + Message + "\n"); }));
    // A std::runtime_error as an Exception of its message.
    ASSERT_NO_FATAL_FAILURE(Press(Main, "R"));
    EXPECT_TRUE(Eventually([this] {
        return Contains(Viewer->Output(),
                        "OnException: " + Message + "\nOnException: " + Message + "\n");
    }));
    ASSERT_NO_FATAL_FAILURE(Press(Main, "C"));
    EXPECT_TRUE(Eventually([this] { return Contains(Viewer->Output(), "key C 1\n"); }));
    EXPECT_TRUE(Boxes().empty());
    ASSERT_NO_FATAL_FAILURE(Press(Main, "Escape"));
    EXPECT_EQ(Viewer->WaitForExit(10s), "exit code 0");
}

} // namespace
