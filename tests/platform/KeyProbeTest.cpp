// A real program's keyboard from outside (key_probe, KeyProbe.cpp, driven by
// probes/TypeIntoKeyProbe.sh): on an X display of its own without a window manager (openbox
// keeps Print Screen for itself), the first key pressed once its window shows, and Print Screen's
// key-up; on Wayland under a nested weston, the codes and characters of a few keys.
#include "NestedWeston.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the probe wrote for the keys (xdotool's names) pressed into the window the search finds.
std::string TypeIntoProbe(const std::string &Display, const std::string &Environment,
                          const std::string &Search, const std::string &Keys) {
    const XTools::TCommandResult Result =
        XTools::Run(Display + " sh " TAVRIX_TYPE_INTO_PROBE " " TAVRIX_KEY_PROBE " '" +
                    Environment + "' '" + Search + "' " + Keys + " 2>&1");
    EXPECT_TRUE(Result.Succeeded) << Result.Output;
    return Result.Output;
}

bool Contains(const std::string &Text, const std::string &Part) {
    return Text.find(Part) != std::string::npos;
}

// The first key reaches the program with its character as soon as the window shows: text input
// is on from the start, not opened at the first key. Print Screen gives its key-up alone.
TEST(KeyProbeTest, TheFirstKeyAfterStartTypesItsCharacterAndPrintScreenGivesAKeyUp) {
    const std::string Output = TypeIntoProbe(TAVRIX_WITH_XVFB " --no-wm", "", "--name ^key.probe$",
                                             "a Print shift+1 Escape");
    EXPECT_TRUE(Contains(Output, "painted\ndown 41\nchar 0061\nup 41\nup 2C\n"
                                 "down 31\nchar 0021\nup 31\ndown 1B\nchar 001B\nup 1B\n"))
        << Output;
}

// On Wayland the same codes and characters: xdotool's keys reach weston's X window, and weston
// gives the keyboard to the probe's new surface. The keypad follows the compositor's NumLock,
// set before the program started.
TEST(KeyProbeTest, OnWaylandKeysGiveTheSameCodesAndCharacters) {
    if (!TestSupport::TNestedWeston::Installed())
        GTEST_SKIP() << "weston is not installed (tools/install-deps.sh test installs it)";
    TestSupport::TNestedWeston Weston;
    ASSERT_TRUE(Weston.WaitUntilListening()) << "weston made no socket";
    std::string Environment = "-u DISPLAY";
    for (const std::string &Variable : Weston.ProgramEnvironment())
        Environment += " " + Variable;
    // NumLock on before the program starts: its keypad types digits. (Put back at the end.)
    ASSERT_TRUE(XTools::Run("xdotool search --sync --onlyvisible --class ^Weston.Compositor$ "
                            "windowactivate --sync key Num_Lock")
                    .Succeeded);
    const std::string Output = TypeIntoProbe(
        "", Environment, "--class ^Weston.Compositor$",
        "a shift+1 semicolon slash bracketleft apostrophe F5 ctrl+a alt+a 87 Num_Lock Escape");
    EXPECT_TRUE(Contains(Output, "down 41\nchar 0061\nup 41\n"
                                 "down 31\nchar 0021\nup 31\n"
                                 "down BA\nchar 003B\nup BA\n"
                                 "down BF\nchar 002F\nup BF\n"
                                 "down DB\nchar 005B\nup DB\n"
                                 "down DE\nchar 0027\nup DE\n"
                                 "down 74\nup 74\n"
                                 "down 41\nchar 0001\nup 41\n"
                                 "sysdown 41\nsyschar 0061\nup 41\n"
                                 "down 61\nchar 0031\nup 61\n"
                                 "down 1B\nchar 001B\nup 1B\n"))
        << Output;
}

} // namespace
