// The libraries the real demo has mapped on X11: none of SDL2's, nor those SDL2 brings along
// for sound and the session (PulseAudio, ALSA, the codecs, systemd, libgcrypt), nor the mesh
// library's importer (assimp, with its draco and minizip) or stb, which only the ImGui widgets
// (Tavrix::imgui) bring, from its first shown frame to after
// its about box has come and gone. The demo starts from its folder in the test display's own
// environment, as a user starts it there.
#include "ChildProgram.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::filesystem::path DemoBinary = TAVRIX_DEMO;

// The file names of the shared objects mapped in the process.
std::set<std::string> MappedLibraries(pid_t Pid) {
    std::ifstream Maps("/proc/" + std::to_string(Pid) + "/maps");
    std::set<std::string> Names;
    for (std::string Line; std::getline(Maps, Line);) {
        const size_t Slash = Line.rfind('/');
        if (Slash != std::string::npos && Line.find(".so", Slash) != std::string::npos)
            Names.insert(Line.substr(Slash + 1));
    }
    return Names;
}

// Those of Names that begin with one of the unwanted prefixes, comma-separated.
std::string Unwanted(const std::set<std::string> &Names) {
    static const char *const Prefixes[] = {"libpulse",   "libasound", "libsndfile",  "libFLAC",
                                           "libvorbis",  "libopus",   "libmpg123",   "libmp3lame",
                                           "libsystemd", "libgcrypt", "libSDL2-2.0", "libSDL2_ttf",
                                           "libassimp",  "libdraco",  "libminizip", "libstb"};
    std::string Found;
    for (const std::string &Name : Names)
        for (const char *Prefix : Prefixes)
            if (Name.rfind(Prefix, 0) == 0)
                Found += (Found.empty() ? "" : ", ") + Name;
    return Found;
}

bool HasLibrary(const std::set<std::string> &Names, const std::string &Prefix) {
    for (const std::string &Name : Names)
        if (Name.rfind(Prefix, 0) == 0)
            return true;
    return false;
}

template <class TCondition> bool Within(Clock::duration Time, TCondition Condition) {
    const auto Deadline = Clock::now() + Time;
    while (!Condition()) {
        if (Clock::now() > Deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The process's viewable windows (by the _NET_WM_PID on them).
std::vector<unsigned long> ViewableWindowsOf(pid_t Pid) {
    std::istringstream Ids(
        XTools::Run("xdotool search --onlyvisible --pid " + std::to_string(Pid) + " 2>/dev/null")
            .Output);
    std::vector<unsigned long> Windows;
    for (unsigned long Id; Ids >> Id;)
        Windows.push_back(Id);
    return Windows;
}

void ExpectNoUnwantedLibraries(pid_t Pid, const char *When) {
    const std::set<std::string> Mapped = MappedLibraries(Pid);
    ASSERT_TRUE(HasLibrary(Mapped, "libjpeg"))
        << When << ": libjpeg not among the maps read, " << Mapped.size() << " libraries";
    EXPECT_EQ(Unwanted(Mapped), "") << When << ": mapped libraries the demo does not need";
}

TEST(DemoLibraries, NoneOfSdlsNorItsSoundAndSessionLibrariesOnX11) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run on the test display (tools/with-xvfb.sh)";
    TestSupport::TChildProgram Demo({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\"",
                                     DemoBinary.parent_path().string(), DemoBinary.string()},
                                    {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}, {});
    std::vector<unsigned long> Main;
    ASSERT_TRUE(Within(15s, [&] { return !(Main = ViewableWindowsOf(Demo.Pid())).empty(); }))
        << "no window of the demo; it " << Demo.WaitForExit(0ms) << ":\n"
        << Demo.Output();
    ASSERT_NO_FATAL_FAILURE(ExpectNoUnwantedLibraries(Demo.Pid(), "shown"));

    ASSERT_TRUE(XTools::Activate(Main.front()));
    ASSERT_TRUE(XTools::Run("xdotool key F1").Succeeded);
    std::vector<unsigned long> Box;
    ASSERT_TRUE(Within(5s, [&] { return !(Box = XTools::VisibleWindowsNamed("TTavrix")).empty(); }))
        << "no about box after F1";
    ExpectNoUnwantedLibraries(Demo.Pid(), "with the about box");
    ASSERT_TRUE(XTools::Activate(Box.front()));
    ASSERT_TRUE(XTools::Run("xdotool key Return").Succeeded);
    ASSERT_TRUE(Within(5s, [] { return XTools::VisibleWindowsNamed("TTavrix").empty(); }))
        << "Return left the about box open";
    ExpectNoUnwantedLibraries(Demo.Pid(), "after the about box");
    EXPECT_EQ(Demo.WaitForExit(0ms), "still running");
}

} // namespace
