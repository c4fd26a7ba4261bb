// The clipboard as its user meets it: the real viewer (clipboard_viewer), its keys typed by
// xdotool. On X11 the other side of the clipboard is xclip: text both ways, large texts (INCR
// both ways), owners that are gone or silent, texts over the bound, and the view state copied
// from one running viewer to another with Ctrl+C and Ctrl+V. On Wayland (SDL's driver under a
// weston nested in the test display) it is wl-copy and wl-paste.
#include "ChildProgram.h"
#include "NestedWeston.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using TestSupport::TChildProgram;

bool Eventually(const std::function<bool()> &Condition, Clock::duration Time = 10s) {
    for (const auto Deadline = Clock::now() + Time; !Condition(); std::this_thread::sleep_for(50ms))
        if (Clock::now() >= Deadline)
            return false;
    return true;
}

std::string ReadFile(const std::filesystem::path &File) {
    std::ifstream In(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path &File, const std::string &Text) {
    std::ofstream(File, std::ios::binary) << Text;
}

// A text of about Size bytes in lines, Polish letters in each.
std::string LargeText(size_t Size) {
    std::string Text;
    for (int Line = 0; Text.size() < Size; ++Line)
        Text += "wiersz " + std::to_string(Line) + ": zażółć gęślą jaźń\n";
    return Text;
}

const std::string Polish = "Zażółć gęślą jaźń — ZAŻÓŁĆ";

// One viewer, its window and what it wrote so far.
class TViewer {
public:
    TViewer(const std::filesystem::path &Folder, std::vector<std::string> Arguments) {
        std::vector<std::string> Command{TAVRIX_CLIPBOARD_VIEWER, "--copy-from",
                                         (Folder / "copy").string(), "--paste-to",
                                         (Folder / "paste").string()};
        Command.insert(Command.end(), Arguments.begin(), Arguments.end());
        FProgram = std::make_unique<TChildProgram>(
            Command, std::vector<std::string>{"WAYLAND_DISPLAY"}, std::vector<std::string>{});
        Eventually(
            [this] {
                const XTools::TCommandResult Found =
                    XTools::SearchWindows("--onlyvisible --pid " + std::to_string(FProgram->Pid()));
                std::istringstream(Found.Output) >> FWindow;
                return !FWindow.empty() || FProgram->Ended();
            },
            20s);
    }

    const std::string &Window() const { return FWindow; }
    std::string Output() const { return FProgram->Output(); }

    // Typed into the window as a user types: it is activated first.
    bool Press(const std::string &Key) {
        return std::system(("xdotool windowactivate --sync " + FWindow + " key " + Key).c_str()) ==
               0;
    }

    // The rest of the next line that starts with Prefix after those taken before; nullopt when
    // none came in time.
    std::optional<std::string> NextLine(const std::string &Prefix, Clock::duration Time = 10s) {
        std::optional<std::string> Found;
        Eventually(
            [&] {
                const std::string Written = Output();
                size_t At = 0;
                for (int Seen = 0;; ++Seen) {
                    At = Written.find(Prefix, At);
                    if (At == std::string::npos || (At > 0 && Written[At - 1] != '\n'))
                        return false;
                    const size_t End = Written.find('\n', At);
                    if (End == std::string::npos)
                        return false;
                    if (Seen == FTaken[Prefix]) {
                        Found = Written.substr(At + Prefix.size(), End - At - Prefix.size());
                        ++FTaken[Prefix];
                        return true;
                    }
                    At = End;
                }
            },
            Time);
        return Found;
    }

    // The view state as the viewer writes it after W.
    std::optional<std::string> View() {
        if (!Press("W"))
            return std::nullopt;
        return NextLine("view: ");
    }

    std::string End() {
        Press("Escape");
        return FProgram->WaitForExit(10s);
    }

private:
    std::unique_ptr<TChildProgram> FProgram;
    std::string FWindow;
    std::map<std::string, int> FTaken;
};

// The program's file, as the child's start needs it.
std::string XclipPath() {
    std::string Path = XTools::Run("command -v xclip").Output;
    return Path.substr(0, Path.find('\n'));
}

// xclip as the owner of the clipboard, in the foreground until it is destroyed or loses it.
class TXclipOwner {
public:
    TXclipOwner(const std::filesystem::path &File, const std::string &Target = "UTF8_STRING")
        : FProgram(
              {XclipPath(), "-i", "-quiet", "-selection", "clipboard", "-t", Target, File.string()},
              {}, {}) {
        FReady = Eventually([&] {
            return XTools::Run("xclip -o -selection clipboard -t TARGETS 2>/dev/null")
                       .Output.find(Target) != std::string::npos;
        });
    }
    bool Ready() const { return FReady; }
    pid_t Pid() const { return FProgram.Pid(); }

private:
    TChildProgram FProgram;
    bool FReady = false;
};

class ClipboardOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "run on the test display (tools/with-xvfb.sh)";
        Folder = std::filesystem::temp_directory_path() /
                 ("tavrix-clipboard-" + std::to_string(getpid()));
        std::filesystem::create_directories(Folder);
    }

    void TearDown() override {
        for (auto &Each : Viewers) {
            if (HasFailure())
                std::cerr << "Output of clipboard_viewer:\n" << Each->Output() << "\n";
        }
        Viewers.clear();
        std::error_code Ignored;
        std::filesystem::remove_all(Folder, Ignored);
    }

    TViewer &Start(std::vector<std::string> Arguments = {}) {
        Viewers.push_back(std::make_unique<TViewer>(Folder, std::move(Arguments)));
        EXPECT_FALSE(Viewers.back()->Window().empty()) << "no window; " << Viewers.back()->Output();
        return *Viewers.back();
    }

    // The clipboard as xclip reads it, in the target.
    std::string Xclip(const std::string &Target = "UTF8_STRING") {
        const std::filesystem::path Out = Folder / "xclip-out";
        XTools::Run("xclip -o -selection clipboard -t " + Target + " > " + Out.string() +
                    " 2>/dev/null");
        return ReadFile(Out);
    }

    // Puts the text on the clipboard through the viewer's S, as the program's SetAsText.
    void CopyFrom(TViewer &Viewer, const std::string &Text) {
        WriteFile(Folder / "copy", Text);
        ASSERT_TRUE(Viewer.Press("S"));
        ASSERT_TRUE(Viewer.NextLine("copied")) << "S did nothing";
    }

    // The clipboard's text as the viewer's P reads it, and the cause it wrote for an empty one.
    std::string Paste(TViewer &Viewer, std::string *Cause = nullptr) {
        EXPECT_TRUE(Viewer.Press("P"));
        const std::optional<std::string> Size = Viewer.NextLine("pasted ");
        EXPECT_TRUE(Size) << "P did nothing";
        const std::string Text = ReadFile(Folder / "paste");
        EXPECT_EQ(Size.value_or(""), std::to_string(Text.size()));
        if (Text.empty()) {
            const std::optional<std::string> Written = Viewer.NextLine("cause: ");
            if (Cause)
                *Cause = Written.value_or("(none written)");
        }
        return Text;
    }

    std::filesystem::path Folder;
    std::vector<std::unique_ptr<TViewer>> Viewers;
};

// --- Text both ways -------------------------------------------------------------------------

struct TTextCase {
    const char *Name;
    std::string Text;
};

class ClipboardText : public ClipboardOnX11, public ::testing::WithParamInterface<TTextCase> {};

// 2 MiB goes by INCR both ways: past one request of ours (256 KiB) and of xclip's (1 MiB).
INSTANTIATE_TEST_SUITE_P(, ClipboardText,
                         ::testing::Values(TTextCase{"Short", Polish},
                                           TTextCase{"Large", LargeText(2u << 20)}),
                         [](const auto &Case) { return std::string(Case.param.Name); });

TEST_P(ClipboardText, TheFormsTextIsReadByXclipAndXclipsTextByTheForm) {
    const std::string &Text = GetParam().Text;
    TViewer &Viewer = Start();
    ASSERT_NO_FATAL_FAILURE(CopyFrom(Viewer, Text));
    EXPECT_TRUE(Xclip() == Text) << "xclip read " << Xclip().size() << " bytes of " << Text.size();
    // Served again, while the program runs.
    EXPECT_TRUE(Xclip() == Text);
    EXPECT_TRUE(Paste(Viewer) == Text) << "the owner reading its own text";

    const std::string Theirs = "xclip: " + Text;
    WriteFile(Folder / "theirs", Theirs);
    TXclipOwner Owner(Folder / "theirs");
    ASSERT_TRUE(Owner.Ready());
    const std::string Pasted = Paste(Viewer);
    EXPECT_TRUE(Pasted == Theirs) << "the form read " << Pasted.size() << " bytes of "
                                  << Theirs.size();
    EXPECT_EQ(Viewer.End(), "exit code 0");
}

// --- Targets and encodings ------------------------------------------------------------------

TEST_F(ClipboardOnX11, TheFormOffersItsTargetsAndLatin1AsString) {
    TViewer &Viewer = Start();
    ASSERT_NO_FATAL_FAILURE(CopyFrom(Viewer, "Grüß Zażółć"));
    const std::string Targets = Xclip("TARGETS");
    for (const char *Target : {"TARGETS", "UTF8_STRING", "TEXT", "STRING"})
        EXPECT_NE(Targets.find(Target), std::string::npos) << Target << " in " << Targets;
    EXPECT_EQ(Xclip("TEXT"), "Grüß Zażółć");
    // Latin-1, '?' for what it has not.
    EXPECT_EQ(Xclip("STRING"), "Gr\xfc\xdf Za?\xf3??");
    EXPECT_EQ(Xclip("image/png"), "") << "a target not offered";
}

TEST_F(ClipboardOnX11, TheFormReadsLatin1StringsAndMendsBrokenUtf8) {
    TViewer &Viewer = Start();
    WriteFile(Folder / "latin1", "Gr\xfc\xdf");
    {
        TXclipOwner Owner(Folder / "latin1", "STRING");
        ASSERT_TRUE(Owner.Ready());
        EXPECT_EQ(Paste(Viewer), "Grüß");
    }
    WriteFile(Folder / "broken", "a\xff"
                                 "b\xc3");
    TXclipOwner Owner(Folder / "broken");
    ASSERT_TRUE(Owner.Ready());
    EXPECT_EQ(Paste(Viewer), "a\xef\xbf\xbd"
                             "b\xef\xbf\xbd");
}

// --- Owners gone, silent, and texts over the bound ------------------------------------------

TEST_F(ClipboardOnX11, AnOwnerGoneGivesTheEmptyTextAndASilentOneAnEmptyTextInTime) {
    TViewer &Viewer = Start();
    WriteFile(Folder / "theirs", "soon gone");
    {
        TXclipOwner Owner(Folder / "theirs");
        ASSERT_TRUE(Owner.Ready());
    }
    std::string Cause;
    EXPECT_EQ(Paste(Viewer, &Cause), "");
    EXPECT_EQ(Cause, "") << "no owner is no failure";

    TXclipOwner Silent(Folder / "theirs");
    ASSERT_TRUE(Silent.Ready());
    ASSERT_EQ(kill(Silent.Pid(), SIGSTOP), 0);
    EXPECT_EQ(Paste(Viewer, &Cause), "");
    EXPECT_EQ(Cause, "Clipboard: the owner gave no answer in 2 s");
    kill(Silent.Pid(), SIGCONT);
    // The viewer goes on.
    ASSERT_NO_FATAL_FAILURE(CopyFrom(Viewer, "again"));
    EXPECT_EQ(Xclip(), "again");
}

TEST_F(ClipboardOnX11, ATextOverSixteenMebibytesIsRefusedWithItsCause) {
    TViewer &Viewer = Start();
    WriteFile(Folder / "huge", std::string((16u << 20) + 1, 'x'));
    TXclipOwner Owner(Folder / "huge");
    ASSERT_TRUE(Owner.Ready());
    std::string Cause;
    EXPECT_EQ(Paste(Viewer, &Cause), "");
    EXPECT_EQ(Cause, "Clipboard: the text is larger than 16 MiB");
    ASSERT_NO_FATAL_FAILURE(CopyFrom(Viewer, "after"));
    EXPECT_EQ(Xclip(), "after");
}

// --- The view state -------------------------------------------------------------------------

const std::string Turned = "phi=30 theta=-20 distance=7.5 shiftx=0.5 shifty=-0.25 speedphi=0 "
                           "speedtheta=0 damping=0.3 spinning=0";

TEST_F(ClipboardOnX11, CtrlCAndCtrlVCarryTheCameraFromOneViewerToAnother) {
    TViewer &From = Start({"--state", Turned, "--caption", "from"});
    TViewer &To = Start({"--caption", "to"});
    const std::optional<std::string> Before = To.View();
    ASSERT_TRUE(Before);
    ASSERT_NE(*Before, Turned);

    ASSERT_TRUE(From.Press("ctrl+c"));
    EXPECT_EQ(From.View(), Turned); // after the copy: the keys are handled in order
    EXPECT_EQ(Xclip(), Turned);
    ASSERT_TRUE(To.Press("ctrl+v"));
    EXPECT_EQ(To.View(), Turned) << "the camera did not come over";

    // A text that is no view state changes nothing.
    WriteFile(Folder / "words", "phi=1 nonsense");
    TXclipOwner Owner(Folder / "words");
    ASSERT_TRUE(Owner.Ready());
    ASSERT_TRUE(From.Press("ctrl+v"));
    EXPECT_EQ(From.View(), Turned);
}

TEST_F(ClipboardOnX11, WithThePropertyOffCtrlCAndCtrlVDoNothing) {
    TViewer &Viewer = Start({"--off"});
    const std::optional<std::string> Before = Viewer.View();
    ASSERT_TRUE(Before);
    WriteFile(Folder / "state", Turned);
    TXclipOwner Owner(Folder / "state");
    ASSERT_TRUE(Owner.Ready());
    ASSERT_TRUE(Viewer.Press("ctrl+v"));
    ASSERT_TRUE(Viewer.Press("ctrl+c"));
    EXPECT_EQ(Viewer.View(), Before);
    EXPECT_EQ(Xclip(), Turned) << "the clipboard changed";
}

// --- Wayland --------------------------------------------------------------------------------

// The compositor offers the selection to the client with the keyboard alone: wl-copy and
// wl-paste map a surface of their own for a moment, and when it goes weston gives the keyboard
// back to the viewer, which is then offered wl-copy's text.
TEST(ClipboardOnWayland, TheFormsTextIsReadByWlPasteAndWlCopysTextByTheForm) {
    if (!TestSupport::TNestedWeston::Installed())
        GTEST_SKIP() << "weston is not installed (tools/install-deps.sh test installs it)";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run on the test display (tools/with-xvfb.sh)";
    TestSupport::TNestedWeston Weston;
    ASSERT_TRUE(Weston.WaitUntilListening()) << "weston made no socket";
    std::string Desktop;
    ASSERT_TRUE(Eventually([&] {
        std::istringstream(
            XTools::SearchWindows("--onlyvisible --class '^Weston Compositor$'").Output) >>
            Desktop;
        return !Desktop.empty();
    })) << "no window of weston's on the test display";

    const std::filesystem::path Folder = std::filesystem::temp_directory_path() /
                                         ("tavrix-clipboard-wayland-" + std::to_string(getpid()));
    std::filesystem::create_directories(Folder);
    const std::string Mine = "z Waylandu: " + Polish, Theirs = "od wl-copy: " + Polish;
    WriteFile(Folder / "copy", Mine);
    TChildProgram Viewer({TAVRIX_CLIPBOARD_VIEWER, "--copy-from", (Folder / "copy").string(),
                          "--paste-to", (Folder / "paste").string()},
                         {"DISPLAY"}, Weston.ProgramEnvironment());
    // Keys go to weston's window, and from weston to the surface with its keyboard.
    const auto Press = [&](const std::string &Key) {
        return std::system(("xdotool windowactivate --sync " + Desktop + " key " + Key).c_str()) ==
               0;
    };
    // A key until the viewer answers it: the first ones may come before its surface has the
    // keyboard.
    const auto Answered = [&](const std::string &Key, const std::string &Line) {
        return Eventually(
            [&] {
                Press(Key);
                return Eventually([&] { return Viewer.Output().find(Line) != std::string::npos; },
                                  300ms);
            },
            20s);
    };
    // wl-copy answers each read with a cat it starts then, and SDL waits 14 ms for the text: the
    // GL driver that the sanitized build preloads for the viewer makes each start slower than
    // that under load, so wl-copy and wl-paste go without it.
    const std::string Environment = "env " + Weston.EnvArguments() + " env -u LD_PRELOAD ";

    ASSERT_TRUE(Answered("S", "copied\n")) << "the viewer took no key; " << Viewer.Output();
    EXPECT_EQ(XTools::Run(Environment + "wl-paste -n").Output, Mine);
    // Served again, while the program runs.
    EXPECT_EQ(XTools::Run(Environment + "wl-paste -n").Output, Mine);

    WriteFile(Folder / "theirs", Theirs);
    ASSERT_TRUE(XTools::Run(Environment + "wl-copy < " + (Folder / "theirs").string()).Succeeded);
    ASSERT_TRUE(Answered("P", "pasted " + std::to_string(Theirs.size()) + "\n")) << Viewer.Output();
    EXPECT_EQ(ReadFile(Folder / "paste"), Theirs);

    Press("Escape");
    EXPECT_EQ(Viewer.WaitForExit(10s), "exit code 0") << Viewer.Output();
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
}

} // namespace
