// Files dropped on a form: WM_DROPFILES and the calls that read its HDROP, the text/uri-list of
// X11 and Wayland sources decoded (through the testing hook), and real drops from an XDND source
// of the tests' own (tests/support/XdndSource.cpp) on the native X11 backend and on SDL's X11
// driver (TAVRIX_BACKEND=sdl2), whose drops tell no point: there it is 0,0; on Wayland from a
// data-device source of the tests' own (tests/support/WaylandDragSource.c) under a nested
// weston, onto the drop probe.
#include "ChildProgram.h"
#include "NestedWeston.h"
#include "RecordingForm.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the form read from a drop, through the Win32 calls.
struct TDropSeen {
    std::vector<std::string> Files;
    POINT Point{-1, -1};
    BOOL Inside = FALSE;
};

// Reads the drop as a Win32 program does: the count, each name's length, then the name.
TDropSeen ReadDrop(HDROP Drop) {
    TDropSeen Seen;
    const UINT Count = DragQueryFile(Drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT Index = 0; Index < Count; ++Index) {
        std::string Name(DragQueryFile(Drop, Index, nullptr, 0) + 1, '\0');
        Name.resize(DragQueryFile(Drop, Index, Name.data(), static_cast<UINT>(Name.size())));
        Seen.Files.push_back(Name);
    }
    Seen.Inside = DragQueryPoint(Drop, &Seen.Point);
    return Seen;
}

// A form that reads every drop it gets and finishes it.
class DropFormTest : public ShownFormTest {
protected:
    void SetUp() override {
        ShownFormTest::SetUp();
        Form->OnMessage = [this](const TMessage &Message) {
            if (Message.Msg != WM_DROPFILES)
                return;
            const HDROP Drop = reinterpret_cast<HDROP>(Message.WParam);
            Drops.push_back(ReadDrop(Drop));
            DragFinish(Drop);
        };
    }

    std::vector<TDropSeen> Drops;
};

// --- The calls on a drop, and the lists decoded ----------------------------------------------

using DroppedListTest = DropFormTest;

struct TListCase {
    const char *List;
    std::vector<std::string> Files;
};

TEST_F(DroppedListTest, FileUrisAreDecodedAndEverythingElseIsSkipped) {
    const TListCase Cases[] = {
        {"file:///tmp/a.txt\r\n", {"/tmp/a.txt"}},
        {"file://localhost/tmp/a%20b.txt", {"/tmp/a b.txt"}},
        {"FILE://LocalHost/x", {"/x"}},
        {"file:/tmp/short", {"/tmp/short"}},
        {"file:///tmp/%C5%81%c3%b3d%C5%BA.obj",
         {"/tmp/\xC5\x81\xC3\xB3"
          "d\xC5\xBA.obj"}},
        {"file:///tmp/\xC5\x81\xC3\xB3"
         "d\xC5\xBA raw.obj",
         {"/tmp/\xC5\x81\xC3\xB3"
          "d\xC5\xBA raw.obj"}},
        {"file:///tmp/q%3F.txt?query#part", {"/tmp/q?.txt"}},
        {"http://example.com/a.txt", {}},
        {"file://elsewhere/tmp/a.txt", {}},
        {"file:///tmp/bad%2", {}},
        {"file:///tmp/bad%zz", {}},
        {"file:///tmp/nul%00byte", {}},
        {"file:relative/a.txt", {}},
        {"file://", {}},
        {"", {}},
        // Comments, LF alone, a last line without its end, a bad URI among good ones.
        {"# a comment\r\nfile:///a\nhttp://x/y\r\nfile:///b%2\r\nfile:///c d\r\n\r\nfile:///e",
         {"/a", "/c d", "/e"}},
    };
    for (const TListCase &Case : Cases) {
        SCOPED_TRACE(Case.List);
        Drops.clear();
        TavrixTesting::SendDroppedUriList(*Form, Case.List, 5, 6);
        if (Case.Files.empty()) {
            EXPECT_TRUE(Drops.empty()) << "a drop of no file was sent";
            continue;
        }
        ASSERT_EQ(Drops.size(), 1u);
        EXPECT_EQ(Drops[0].Files, Case.Files);
        EXPECT_EQ(Drops[0].Point.x, 5);
        EXPECT_EQ(Drops[0].Point.y, 6);
        EXPECT_TRUE(Drops[0].Inside);
    }
}

TEST_F(DroppedListTest, ListsBeyondTheBoundsAreCutOrRefused) {
    std::string Many;
    for (int File = 0; File < 5000; ++File)
        Many += "file:///f" + std::to_string(File) + "\r\n";
    TavrixTesting::SendDroppedUriList(*Form, Many, 1, 1);
    ASSERT_EQ(Drops.size(), 1u);
    ASSERT_EQ(Drops[0].Files.size(), 4096u) << "the files of a drop are bounded";
    EXPECT_EQ(Drops[0].Files.back(), "/f4095");

    Drops.clear();
    const std::string Huge = "file:///" + std::string(std::size_t(1) << 20, 'a');
    EXPECT_EQ(TavrixTesting::SendDroppedUriList(*Form, Huge, 1, 1), 0);
    EXPECT_TRUE(Drops.empty()) << "a list over 1 MiB is refused";
}

TEST_F(DroppedListTest, DragQueryFileCountsMeasuresAndCutsAsWin32) {
    HDROP Kept = nullptr;
    Form->OnMessage = [&Kept](const TMessage &Message) {
        if (Message.Msg == WM_DROPFILES)
            Kept = reinterpret_cast<HDROP>(Message.WParam);
    };
    // "/tmp/Łódź": Ł is the two bytes after "/tmp/".
    TavrixTesting::SendDroppedUriList(*Form, "file:///tmp/%C5%81%C3%B3d%C5%BA\r\nfile:///b\r\n", -3,
                                      7);
    ASSERT_NE(Kept, nullptr);
    EXPECT_EQ(DragQueryFile(Kept, 0xFFFFFFFF, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFile(Kept, 0, nullptr, 0), 12u) << "the length without the null";
    char Buffer[32];
    std::memset(Buffer, 'x', sizeof Buffer);
    EXPECT_EQ(DragQueryFile(Kept, 0, Buffer, 13), 12u);
    EXPECT_STREQ(Buffer, "/tmp/\xC5\x81\xC3\xB3"
                         "d\xC5\xBA");
    std::memset(Buffer, 'x', sizeof Buffer);
    EXPECT_EQ(DragQueryFile(Kept, 0, Buffer, 12), 10u) << "cut before the last character";
    EXPECT_STREQ(Buffer, "/tmp/\xC5\x81\xC3\xB3"
                         "d");
    std::memset(Buffer, 'x', sizeof Buffer);
    EXPECT_EQ(DragQueryFile(Kept, 0, Buffer, 7), 5u) << "never half a character";
    EXPECT_STREQ(Buffer, "/tmp/");
    EXPECT_EQ(DragQueryFile(Kept, 1, Buffer, 1), 0u);
    EXPECT_STREQ(Buffer, "");
    EXPECT_EQ(DragQueryFile(Kept, 1, Buffer, 0), 0u);
    EXPECT_EQ(DragQueryFile(Kept, 2, Buffer, sizeof Buffer), 0u) << "no third file";
    POINT Point{};
    EXPECT_FALSE(DragQueryPoint(Kept, &Point)) << "left of the client area";
    EXPECT_EQ(Point.x, -3);
    EXPECT_EQ(Point.y, 7);

    DragFinish(Kept);
    EXPECT_EQ(DragQueryFile(Kept, 0xFFFFFFFF, nullptr, 0), 0u) << "a finished drop is gone";
    EXPECT_FALSE(DragQueryPoint(Kept, &Point));
    DragFinish(Kept); // twice: nothing
    DragFinish(nullptr);
}

TEST_F(DroppedListTest, DropsNeverFinishedAreFreedBeyondSixteen) {
    std::vector<HDROP> Kept;
    Form->OnMessage = [&Kept](const TMessage &Message) {
        if (Message.Msg == WM_DROPFILES)
            Kept.push_back(reinterpret_cast<HDROP>(Message.WParam));
    };
    for (int Drop = 0; Drop < 17; ++Drop)
        TavrixTesting::SendDroppedUriList(*Form, "file:///a", 0, 0);
    ASSERT_EQ(Kept.size(), 17u);
    EXPECT_EQ(DragQueryFile(Kept[0], 0xFFFFFFFF, nullptr, 0), 0u) << "the oldest was freed";
    for (std::size_t Drop = 1; Drop < Kept.size(); ++Drop)
        EXPECT_EQ(DragQueryFile(Kept[Drop], 0xFFFFFFFF, nullptr, 0), 1u) << Drop;
    for (HDROP Drop : Kept)
        DragFinish(Drop);
}

// --- Real drops from an XDND source ------------------------------------------------------

// SDL's drops tell no point.
bool OnSdl() {
    const char *Backend = std::getenv("TAVRIX_BACKEND");
    return Backend && std::string(Backend) == "sdl2";
}

// Runs the source at the point of the window's client area (device pixels) with the arguments
// (its options first, then its URIs) while the loop runs, until it has ended; returns what it
// wrote.
std::string DragOnto(unsigned long Window, int X, int Y,
                     const std::vector<std::string> &Arguments) {
    const XTools::TGeometry Client = XTools::Geometry(Window);
    std::vector<std::string> Command = {TAVRIX_XDND_SOURCE};
    std::vector<std::string> Rest = Arguments;
    while (!Rest.empty() && Rest[0].compare(0, 2, "--") == 0) {
        Command.push_back(Rest[0]);
        Rest.erase(Rest.begin());
    }
    Command.push_back(std::to_string(Client.X + X));
    Command.push_back(std::to_string(Client.Y + Y));
    Command.insert(Command.end(), Rest.begin(), Rest.end());
    TestSupport::TChildProgram Source(Command, {}, {});
    EXPECT_TRUE(TavrixTesting::RunUntil([&] { return Source.Ended(); }, std::chrono::seconds(15)))
        << "the source never ended";
    // A drop that the source saw finished has reached the form already (it comes in the same
    // turn of the loop as the finish); one that should not come gets a moment more.
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(100));
    return Source.Output();
}

class XdndDropTest : public DropFormTest {
protected:
    std::string DragOnto(int X, int Y, const std::vector<std::string> &Arguments) {
        return ::DragOnto(Window, X, Y, Arguments);
    }
};

struct TXdndCase {
    const char *Name;
    std::vector<std::string> Uris;
    std::vector<std::string> Files;
    int X, Y;
};

TEST_F(XdndDropTest, DropGivesTheNamesAndThePoint) {
    DragAcceptFiles(Form->Handle(), TRUE);
    const TXdndCase Cases[] = {
        {"one file", {"file:///tmp/model.obj"}, {"/tmp/model.obj"}, 37, 41},
        {"three files with spaces and Polish letters",
         {"file:///tmp/my%20scans/%C5%81%C3%B3d%C5%BA%20map.png",
          "file:///tmp/za%C5%BC%C3%B3%C5%82%C4%87%20g%C4%99%C5%9Bl%C4%85.ply",
          "file:///tmp/plain name.stl"},
         {"/tmp/my scans/\xC5\x81\xC3\xB3"
          "d\xC5\xBA map.png",
          "/tmp/za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85.ply",
          "/tmp/plain name.stl"},
         150,
         90},
    };
    for (const TXdndCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Drops.clear();
        const std::string Said = DragOnto(Case.X, Case.Y, Case.Uris);
        EXPECT_NE(Said.find("finished accepted"), std::string::npos) << Said;
        ASSERT_EQ(Drops.size(), 1u) << Said;
        EXPECT_EQ(Drops[0].Files, Case.Files);
        EXPECT_EQ(Drops[0].Point.x, OnSdl() ? 0 : Case.X);
        EXPECT_EQ(Drops[0].Point.y, OnSdl() ? 0 : Case.Y);
        EXPECT_TRUE(Drops[0].Inside);
    }
}

TEST_F(XdndDropTest, WindowThatTakesNoFilesGetsNone) {
    const std::string Never = DragOnto(30, 30, {"file:///tmp/a.txt"});
    // Turned on and off again: XdndAware goes with it.
    DragAcceptFiles(Form->Handle(), TRUE);
    DragAcceptFiles(Form->Handle(), FALSE);
    const std::string Withdrawn = DragOnto(60, 30, {"file:///tmp/b.txt"});
    EXPECT_TRUE(Drops.empty()) << Never << Withdrawn;
    if (!OnSdl()) { // SDL's windows all take drops for SDL, which keeps them to itself
        EXPECT_NE(Never.find("no target"), std::string::npos) << Never;
        EXPECT_NE(Withdrawn.find("no target"), std::string::npos) << Withdrawn;
    }
}

TEST_F(XdndDropTest, SourceThatNeverGivesItsListIsGivenUpAndTheNextDropWorks) {
    if (OnSdl())
        GTEST_SKIP() << "SDL's own wait for a source";
    DragAcceptFiles(Form->Handle(), TRUE);
    const std::string Silent = DragOnto(20, 20, {"--silent", "file:///tmp/never.txt"});
    EXPECT_NE(Silent.find("finished refused"), std::string::npos) << Silent;
    EXPECT_TRUE(Drops.empty());
    const std::string Next = DragOnto(25, 25, {"file:///tmp/next.txt"});
    ASSERT_EQ(Drops.size(), 1u) << Next;
    EXPECT_EQ(Drops[0].Files, std::vector<std::string>{"/tmp/next.txt"});
}

TEST_F(XdndDropTest, ListInPiecesIsTakenWholeAndOneClaimingTooMuchIsRefused) {
    if (OnSdl())
        GTEST_SKIP() << "SDL's own transfer";
    DragAcceptFiles(Form->Handle(), TRUE);
    // 300 long names: some 64 KiB, sent in 4 KiB pieces.
    std::vector<std::string> Arguments = {"--incr"}, Files;
    for (int File = 0; File < 300; ++File) {
        Files.push_back("/tmp/" + std::string(200, 'n') + std::to_string(File));
        Arguments.push_back("file://" + Files.back());
    }
    const std::string Pieces = DragOnto(10, 10, Arguments);
    EXPECT_NE(Pieces.find("finished accepted"), std::string::npos) << Pieces;
    ASSERT_EQ(Drops.size(), 1u) << Pieces;
    EXPECT_EQ(Drops[0].Files, Files);

    Drops.clear();
    const std::string TooMuch = DragOnto(12, 12, {"--incr=2000000", "file:///tmp/a.txt"});
    EXPECT_NE(TooMuch.find("finished refused"), std::string::npos) << TooMuch;
    EXPECT_TRUE(Drops.empty());
}

// At scale 2 (Xft.dpi 192, read when the window is made) the point is in logical pixels, as the
// mouse messages give it.
TEST(XdndScaledDropTest, PointIsInLogicalPixels) {
    ASSERT_EQ(TestSupport::Shell("echo 'Xft.dpi: 192' | xrdb -merge"), 0) << "xrdb is needed";
    auto Form = TestSupport::MakeForm<TRecordingForm>();
    Form->Show();
    TestSupport::Shell("echo 'Xft.dpi: 96' | xrdb -merge"); // the other tests' windows: scale 1
    const unsigned long Window = TavrixTesting::NativeWindowId(*Form);
    ASSERT_TRUE(WaitFor([&] { return Form->Received(WM_PAINT); })) << "never painted";
    DragAcceptFiles(Form->Handle(), TRUE);
    std::vector<TDropSeen> Drops;
    Form->OnMessage = [&Drops](const TMessage &Message) {
        if (Message.Msg == WM_DROPFILES) {
            Drops.push_back(ReadDrop(reinterpret_cast<HDROP>(Message.WParam)));
            DragFinish(reinterpret_cast<HDROP>(Message.WParam));
        }
    };
    const std::string Said = DragOnto(Window, 75, 83, {"file:///tmp/a.obj"});
    ASSERT_EQ(Drops.size(), 1u) << Said;
    EXPECT_EQ(Drops[0].Point.x, 37);
    EXPECT_EQ(Drops[0].Point.y, 41);
}

TEST_F(XdndDropTest, NoDropIsTakenWhileAModalBoxIsOpen) {
    DragAcceptFiles(Form->Handle(), TRUE);
    const XTools::TGeometry Client = XTools::Geometry(Window);
    // The drag starts once the box is up (its first question comes inside its modal time), at
    // the form's corner, away from the box; the box stays until the source has ended.
    std::unique_ptr<TestSupport::TChildProgram> Source;
    TavrixTesting::SetBoxAnswerer([&](const TavrixTesting::TShownBox &) {
        if (!Source)
            Source = std::make_unique<TestSupport::TChildProgram>(
                std::vector<std::string>{TAVRIX_XDND_SOURCE, std::to_string(Client.X + 4),
                                         std::to_string(Client.Y + 4), "file:///tmp/a.txt"},
                std::vector<std::string>{}, std::vector<std::string>{});
        return Source->Ended();
    });
    ShowMessage("Czekaj");
    TestSupport::InstallDefaultBoxAnswerer();
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(Drops.empty());
    if (!OnSdl()) { // SDL answers the source itself
        EXPECT_NE(Source->Output().find("target " + std::to_string(Window) + "\nstatus refuse"),
                  std::string::npos)
            << Source->Output();
    }
}

// --- A real drop on Wayland ------------------------------------------------------------------

#ifdef TAVRIX_BACKEND_SDL2
// Waits until the program has written Text; false when it did not within the time.
bool WaitForOutput(const TestSupport::TChildProgram &Program, const std::string &Text) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Program.Output().find(Text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The source's window covers weston's output and takes the press in its middle; once the drag
// has started it shows nothing, and the held pointer moves on over the probe's window, which
// lies under the middle wherever weston has put it.
TEST(DropOnWaylandTest, DropFromADataDeviceSourceGivesItsNamesAtZeroZero) {
    using TestSupport::TNestedWeston;
    if (!TNestedWeston::Installed())
        GTEST_SKIP() << "weston is not installed (tools/install-deps.sh test installs it)";
    TNestedWeston Weston;
    ASSERT_TRUE(Weston.WaitUntilListening()) << "weston made no socket";
    TestSupport::TChildProgram Probe({TAVRIX_DROP_PROBE}, {"DISPLAY"}, Weston.ProgramEnvironment());
    ASSERT_TRUE(WaitForOutput(Probe, "painted drop probe")) << Probe.Output();
    TestSupport::TChildProgram Source(
        {TAVRIX_WAYLAND_DRAG_SOURCE, std::to_string(TNestedWeston::Width),
         std::to_string(TNestedWeston::Height),
         "file:///tmp/my%20scans/%C5%81%C3%B3d%C5%BA%20map.png",
         "file:///tmp/za%C5%BC%C3%B3%C5%82%C4%87%20g%C4%99%C5%9Bl%C4%85.ply",
         "file:///tmp/plain%20name.stl"},
        // What libwayland keeps of a client that ends as this one does is no leak of ours.
        {"DISPLAY"}, {"WAYLAND_DISPLAY=" + Weston.Socket(), "LSAN_OPTIONS=detect_leaks=0"});
    ASSERT_TRUE(WaitForOutput(Source, "ready")) << Source.Output();
    const XTools::TCommandResult Found =
        XTools::SearchWindows("--onlyvisible --class '^Weston Compositor$'");
    ASSERT_TRUE(Found.Succeeded) << "no window of weston's";
    const std::string Desktop = Found.Output.substr(0, Found.Output.find('\n'));
    const auto At = [&Desktop](int X, int Y) {
        return "mousemove --window " + Desktop + " " + std::to_string(X) + " " + std::to_string(Y);
    };
    const int X = TNestedWeston::Width / 2, Y = TNestedWeston::Height / 2;
    // The pointer enters weston's window at its corner and moves to the place, waits, then
    // presses: weston's own pointer must have come there first.
    ASSERT_TRUE(
        XTools::Run("xdotool " + At(0, 0) + " " + At(X, Y) + " sleep 0.3 mousedown 1").Succeeded);
    const bool Dragging = WaitForOutput(Source, "dragging");
    XTools::Run("xdotool " + At(X + 15, Y + 10) + " sleep 0.2 " + At(X + 30, Y + 20) +
                " sleep 0.3 mouseup 1");
    ASSERT_TRUE(Dragging) << Source.Output();
    EXPECT_EQ(Source.WaitForExit(std::chrono::seconds(10)), "exit code 0") << Source.Output();
    ASSERT_TRUE(WaitForOutput(Probe, "end")) << Probe.Output();
    EXPECT_NE(Probe.Output().find("drop probe drop 0 0 in\n"
                                  "file /tmp/my scans/\xC5\x81\xC3\xB3"
                                  "d\xC5\xBA map.png\n"
                                  "file /tmp/za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 "
                                  "g\xC4\x99\xC5\x9Bl\xC4\x85.ply\n"
                                  "file /tmp/plain name.stl\n"
                                  "end\n"),
              std::string::npos)
        << Probe.Output();
}

// The drop probe's window gives up the keyboard focus to a second one that weston maps, and
// gets it back when that one's program ends.
TEST(FocusOnWaylandTest, ASecondWindowTakesTheFocusAndGivesItBackWhenItEnds) {
    using TestSupport::TNestedWeston;
    if (!TNestedWeston::Installed())
        GTEST_SKIP() << "weston is not installed (tools/install-deps.sh test installs it)";
    TNestedWeston Weston;
    ASSERT_TRUE(Weston.WaitUntilListening()) << "weston made no socket";
    TestSupport::TChildProgram Probe({TAVRIX_DROP_PROBE}, {"DISPLAY"}, Weston.ProgramEnvironment());
    // The probe's focus changes so far, "in" or "out" each, once it has told Count of them.
    const auto Changes = [&Probe](std::size_t Count) {
        std::vector<std::string> Told;
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Told.size() < Count && std::chrono::steady_clock::now() < Deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Told.clear();
            std::istringstream Lines(Probe.Output());
            for (std::string Line; std::getline(Lines, Line);)
                if (Line.rfind("drop probe focus ", 0) == 0)
                    Told.push_back(Line.substr(17));
        }
        return Told;
    };
    ASSERT_EQ(Changes(1), std::vector<std::string>{"in"}) << Probe.Output();
    {
        TestSupport::TChildProgram Other({TAVRIX_DROP_PROBE}, {"DISPLAY"},
                                         Weston.ProgramEnvironment());
        ASSERT_TRUE(WaitForOutput(Other, "drop probe focus in")) << Other.Output();
        ASSERT_EQ(Changes(2), (std::vector<std::string>{"in", "out"})) << Probe.Output();
        kill(Other.Pid(), SIGTERM);
        EXPECT_EQ(Other.WaitForExit(std::chrono::seconds(10)), "exit code 0") << Other.Output();
    }
    EXPECT_EQ(Changes(3), (std::vector<std::string>{"in", "out", "in"})) << Probe.Output();
    // A repeat would have come by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Changes(3).size(), 3u) << Probe.Output();
}
#endif

} // namespace
