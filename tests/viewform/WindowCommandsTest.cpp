// Enter, Escape and F1 on a view form, and its record of whether the window is maximised, on
// the real display with a window manager (openbox): keys through the hook and from the X
// server, the maximise that the window manager carries out after the call, the about box.
#include "TestSupport.h"
#include "XTools.h"

#include "Tavrix.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using TestSupport::Frames;

namespace {

constexpr std::chrono::milliseconds EventTimeout{5000};

class TCommandForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    ~TCommandForm() override {
        if (SayWhenDestroyed)
            std::fprintf(stderr, "form destroyed\n");
    }
    void DrawScene() override {}

    std::vector<TMessage> Messages;
    bool SayWhenDestroyed = false;
    using TTavrix::FMaximized;
    using TTavrix::FPhi;

protected:
    void WndProc(TMessage &Message) override {
        // The base class acts first, so a recorded message is one already handled and its effects
        // can be checked. A message sent while another is being handled is therefore listed before
        // it.
        TTavrix::WndProc(Message);
        Messages.push_back(Message);
    }
};

struct TSize {
    int Width, Height;
    bool operator==(const TSize &Other) const {
        return Width == Other.Width && Height == Other.Height;
    }
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of TSize;
// without it a failed comparison would print raw bytes.
void PrintTo(const TSize &Size, std::ostream *Out) {
    *Out << Size.Width << "x" << Size.Height;
}

class WindowCommands : public ::testing::Test {
protected:
    void SetUp() override {
        Frames().Reset();
        TestSupport::Boxes().Clear();
        Form = TestSupport::MakeForm<TCommandForm>();
    }
    // The answerers that tests install refer to their local variables, so the default goes back
    // even after a test has left early by a failed ASSERT.
    void TearDown() override { TestSupport::InstallDefaultBoxAnswerer(); }

    // Shown, framed by the window manager with its outer size fitted, and focused.
    void ShowFramed() {
        Form->Show();
        Window = TavrixTesting::NativeWindowId(*Form);
        // Framing happens after Show returns, so the loop has to run until outer and client size
        // agree with the frame: with side borders of 1, a client width of 300 needs a form width
        // of 302. A size noted earlier could still change. A failed ASSERT here leaves only this
        // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(TavrixTesting::RunUntil(
            [this] {
                const XTools::TFrameExtents Frame = XTools::FrameExtents(Window);
                return Frame.Top > 0 &&
                       Form->ClientWidth() + Frame.Left + Frame.Right == Form->Width() &&
                       Form->ClientHeight() + Frame.Top + Frame.Bottom == Form->Height();
            },
            EventTimeout))
            << "the window manager did not frame the window";
        ASSERT_TRUE(XTools::Activate(Window));
    }

    TSize ClientSize() const { return {Form->ClientWidth(), Form->ClientHeight()}; }
    static TSize Viewport() {
        GLint Box[4] = {};
        glGetIntegerv(GL_VIEWPORT, Box);
        return {Box[2], Box[3]};
    }
    bool WaitForClientSize(const std::function<bool(TSize)> &Done) {
        return TavrixTesting::RunUntil([&] { return Done(ClientSize()); }, EventTimeout);
    }
    void Key(WORD Code) { Form->Perform(WM_KEYDOWN, Code, 1); }
    bool SystemCommandReceived() const {
        for (const TMessage &Message : Form->Messages)
            if (Message.Msg == WM_SYSCOMMAND)
                return true;
        return false;
    }

    TestSupport::TFormPtr<TCommandForm> Form;
    unsigned long Window = 0;
};

TEST_F(WindowCommands, EnterMaximisesAndEnterAgainRestoresWithAFrameAtEachNewSize) {
    ASSERT_NO_FATAL_FAILURE(ShowFramed());
    const TSize Normal = ClientSize();
    Form->Messages.clear();

    Key(VK_RETURN);
    EXPECT_TRUE(Form->FMaximized);
    EXPECT_EQ(Viewport(), ClientSize()); // rebuilt for the size of the moment
    // The window manager maximises after the call; the resize that follows draws the frame.
    Frames().Capture = true;
    ASSERT_TRUE(WaitForClientSize([](TSize Size) {
        return Size.Width > 1200 && Size.Height > 900;
    })) << "not maximised";
    // The client size can change before the frame for it is drawn, so the captured frame is
    // awaited too.
    ASSERT_TRUE(TavrixTesting::RunUntil(
        [this] {
            return Frames().Width == ClientSize().Width && Frames().Height == ClientSize().Height;
        },
        EventTimeout));
    EXPECT_EQ(Viewport(), ClientSize());
    const std::vector<std::string> State = XTools::NetWmState(Window);
    EXPECT_NE(std::find(State.begin(), State.end(), "_NET_WM_STATE_MAXIMIZED_HORZ"), State.end());

    Key(VK_RETURN);
    EXPECT_FALSE(Form->FMaximized);
    ASSERT_TRUE(WaitForClientSize([&](TSize Size) { return Size == Normal; })) << "not restored";
    ASSERT_TRUE(TavrixTesting::RunUntil(
        [&] { return Frames().Width == Normal.Width && Frames().Height == Normal.Height; },
        EventTimeout));
    Frames().Capture = false;
    EXPECT_EQ(Viewport(), Normal);
    // The form's own maximise and restore are no system commands.
    EXPECT_FALSE(SystemCommandReceived());
}

struct TSystemCommandCase {
    const char *Name;
    bool Before;
    WPARAM Command;
    bool After;
};

TEST_F(WindowCommands, OnlyMaximiseAndRestoreCommandsWriteTheRecordWhateverTheirLowBits) {
    // System commands carry four low bits that do not belong to the command: SC_MAXIMIZE | 0x2 is
    // 0xF032, and masking with 0xFFF0 gives 0xF030 back. Minimise comes from both states, to show
    // that it writes neither value.
    const TSystemCommandCase Cases[] = {
        {"maximise", false, SC_MAXIMIZE, true},
        {"maximise, low bits set", false, SC_MAXIMIZE | 0x2, true},
        {"restore", true, SC_RESTORE, false},
        {"restore, low bits set", true, SC_RESTORE | 0xF, false},
        {"maximise when maximised", true, SC_MAXIMIZE, true},
        {"minimise", true, SC_MINIMIZE, true},
        {"minimise", false, SC_MINIMIZE, false},
        {"close", true, SC_CLOSE, true},
        {"move", false, 0xF010, false},
        {"size", true, 0xF000, true},
    };
    for (const TSystemCommandCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Form->FMaximized = Case.Before;
        const int FramesBefore = Frames().Count;
        Form->Perform(WM_SYSCOMMAND, Case.Command, 0);
        EXPECT_EQ(Form->FMaximized, Case.After);
        EXPECT_EQ(Frames().Count, FramesBefore);
    }
    EXPECT_TRUE(Form->Visible() == false); // nothing showed the window
}

TEST_F(WindowCommands, EnterAfterTheWindowManagersMaximiseRestores) {
    ASSERT_NO_FATAL_FAILURE(ShowFramed());
    const TSize Normal = ClientSize();
    ASSERT_TRUE(
        XTools::Run("wmctrl -i -r " + XTools::Id(Window) + " -b add,maximized_vert,maximized_horz")
            .Succeeded);
    // The record follows a maximise that the form did not start. If it stayed false, the Enter
    // below would maximise again and not restore.
    ASSERT_TRUE(TavrixTesting::RunUntil([this] { return Form->FMaximized; }, EventTimeout))
        << "the maximise did not reach the record";
    Key(VK_RETURN);
    EXPECT_FALSE(Form->FMaximized);
    EXPECT_TRUE(WaitForClientSize([&](TSize Size) { return Size == Normal; }));
}

struct TSystemKeyCase {
    const char *Name;
    UINT Msg;
    WORD Key;
};

TEST_F(WindowCommands, SystemKeysAndOtherKeysCommandNothing) {
    ASSERT_NO_FATAL_FAILURE(ShowFramed());
    // Bit 29 is the Alt flag and the low word the repeat count, together 0x20000001.
    const LPARAM AltHeld = 1 | (LPARAM(1) << 29);
    const TSystemKeyCase Cases[] = {
        {"Alt+Enter", WM_SYSKEYDOWN, VK_RETURN},
        {"Alt+Escape", WM_SYSKEYDOWN, VK_ESCAPE},
        {"Alt+F1", WM_SYSKEYDOWN, VK_F1},
        {"F10", WM_SYSKEYDOWN, VK_F10},
        {"A", WM_KEYDOWN, 'A'},
        {"Enter let go", WM_KEYUP, VK_RETURN},
        {"Escape let go", WM_KEYUP, VK_ESCAPE},
        {"F1 let go", WM_KEYUP, VK_F1},
    };
    const TSize Normal = ClientSize();
    for (const TSystemKeyCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Form->Perform(Case.Msg, Case.Key, Case.Msg == WM_SYSKEYDOWN ? AltHeld : 1);
        EXPECT_FALSE(Form->FMaximized);
        EXPECT_TRUE(Form->Visible());
    }
    EXPECT_TRUE(TestSupport::Boxes().Texts.empty());
    // A maximise would be carried out only after the call, so the loop runs for a while, on a
    // condition that is never met, before the size is compared.
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(ClientSize(), Normal);
}

struct TRealKeyCase {
    const char *Keys;
    bool Toggles;
};

TEST_F(WindowCommands, RealEnterTogglesWithCtrlOrShiftAndEachRepeatButNotWithAlt) {
    ASSERT_NO_FATAL_FAILURE(ShowFramed());
    const TRealKeyCase Cases[] = {
        {"Return", true},
        {"ctrl+Return", true},
        {"shift+Return", true},
        {"alt+Return", false},
    };
    for (const TRealKeyCase &Case : Cases) {
        SCOPED_TRACE(Case.Keys);
        // The window is not restored between cases, so each compares with the state it found: from
        // false the record goes to true, false and true, and stays true with Alt.
        const bool Before = Form->FMaximized;
        Form->Messages.clear();
        ASSERT_TRUE(XTools::Activate(Window));
        ASSERT_TRUE(XTools::Run(std::string("xdotool key ") + Case.Keys).Succeeded);
        // The release follows the press, so once it is recorded the press has been handled. With
        // Alt the release can come as a system key or, if Alt went up first, as a plain one.
        ASSERT_TRUE(TavrixTesting::RunUntil(
            [this] {
                for (const TMessage &Message : Form->Messages)
                    if ((Message.Msg == WM_KEYUP || Message.Msg == WM_SYSKEYUP) &&
                        Message.WParam == VK_RETURN)
                        return true;
                return false;
            },
            EventTimeout))
            << "the key did not arrive";
        EXPECT_EQ(Form->FMaximized, Case.Toggles ? !Before : Before);
    }
    // Three auto-repeated key-downs are three presses.
    const bool Before = Form->FMaximized;
    // Bit 30 says that the key was already down, as in auto-repeat. Three toggles, an odd number,
    // end on the other state; if repeats were ignored, the record would stay as it was.
    const LPARAM Repeated = 1 | (LPARAM(1) << 30);
    for (int Press = 0; Press < 3; ++Press)
        Form->Perform(WM_KEYDOWN, VK_RETURN, Repeated);
    EXPECT_EQ(Form->FMaximized, !Before);
}

// The about text for the context of the moment.
std::string AboutText(const std::string &Credit) {
    // glGetString gives null without a current context, and a std::string must not be built from
    // null, so the version is left empty.
    const auto Text = [](const GLubyte *Version) {
        return Version ? std::string(reinterpret_cast<const char *>(Version)) : std::string();
    };
    return "Tavrix 1.1\n" + Credit + "\n\nOpenGL, wersja " + Text(glGetString(GL_VERSION)) +
           "\nGLU, wersja " + Text(gluGetString(GLU_VERSION));
}

TEST_F(WindowCommands, F1ShowsTheAboutBoxOwnedByTheFormWithTheVersionsInUse) {
    std::vector<TavrixTesting::TShownBox> Shown;
    TavrixTesting::SetBoxAnswerer([&](const TavrixTesting::TShownBox &Box) {
        Shown.push_back(Box);
        return true;
    });
    Key(VK_F1);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Title, "TTavrix");
    EXPECT_EQ(Shown[0].Style, MB_ICONINFORMATION | MB_OK);
    EXPECT_EQ(Shown[0].Owner, Form->Handle());
    const std::string &Text = Shown[0].Text;
    // The credit is taken from the box's own second line and put back into the expected text, so
    // the comparison fixes everything except its wording.
    const size_t CreditStart = Text.find('\n') + 1;
    const std::string Credit = Text.substr(CreditStart, Text.find('\n', CreditStart) - CreditStart);
    EXPECT_FALSE(Credit.empty());
    EXPECT_EQ(Text, AboutText(Credit));
    ASSERT_NE(glGetString(GL_VERSION), nullptr);
    EXPECT_NE(Text.find("OpenGL, wersja " +
                        std::string(reinterpret_cast<const char *>(glGetString(GL_VERSION)))),
              std::string::npos);
}

TEST_F(WindowCommands, TheSpinGoesOnBehindTheOpenAboutBox) {
    ASSERT_NO_FATAL_FAILURE(ShowFramed());
    Form->StartFreeRotation(10, 0, 0);
    const float Start = Form->FPhi;
    int FramesAtOpen = -1;
    bool Turned = false;
    // The box runs its own loop inside the key call, so no RunUntil limits it; past this time the
    // answerer lets the box close and Turned stays false.
    const auto Deadline = std::chrono::steady_clock::now() + EventTimeout;
    // Asked on every turn of the box's own loop, with its window open.
    TavrixTesting::SetBoxAnswerer([&](const TavrixTesting::TShownBox &) {
        if (FramesAtOpen < 0)
            FramesAtOpen = Frames().Count;
        // Both are needed: the angle could change without a picture, and frames could be drawn of
        // a scene at rest.
        Turned = Form->FPhi >= Start + 5 && Frames().Count >= FramesAtOpen + 5;
        return Turned || std::chrono::steady_clock::now() > Deadline;
    });
    Key(VK_F1);
    EXPECT_TRUE(Turned) << "the scene stood still behind the box";
}

TEST_F(WindowCommands, EscapeHidesAFormThatIsNotTheMainForm) {
    ASSERT_NO_FATAL_FAILURE(ShowFramed());
    Key(VK_ESCAPE);
    EXPECT_FALSE(Form->Visible());
    EXPECT_FALSE(Application->Terminated());
}

// Runs in a child process of its own: the main form, its loop, the end of the program.
[[noreturn]] void RunTheMainFormUntilEscape() {
    TCommandForm *Main = nullptr;
    // The first form made this way becomes the main form, and the application owns it, so Main is
    // never deleted here.
    Application->CreateForm(&Main);
    Main->SayWhenDestroyed = true;
    TTimer User(nullptr);
    User.SetInterval(50);
    User.SetOnTimer([&](TObject *) {
        // The timer would fire again every 50 ms; switched off first, it sends a single Escape.
        User.SetEnabled(false);
        Main->Perform(WM_KEYDOWN, VK_ESCAPE, 1);
    });
    TTimer Deadline(nullptr);
    Deadline.SetInterval(static_cast<unsigned>(EventTimeout.count()));
    Deadline.SetOnTimer([](TObject *) {
        std::fprintf(stderr, "the loop went on after Escape\n");
        // _Exit runs no destructors, so the form's line is missing and the code is 3, either of
        // which fails the test.
        std::_Exit(3);
    });
    Application->Run();
    std::fprintf(stderr, "loop ended\n");
    std::exit(0); // the application destroys its forms on the way out
}

TEST(WindowCommandsOfTheMainForm, EscapeEndsTheMessageLoopAndTheFormIsDestroyedAtExit) {
    // The child starts the test program anew and runs only this test, so it does not share the
    // parent's X connection or its threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The two lines must follow each other: the form outlives the loop and goes only on the way
    // out.
    EXPECT_EXIT(RunTheMainFormUntilEscape(), ::testing::ExitedWithCode(0),
                "loop ended\nform destroyed\n");
}

} // namespace
