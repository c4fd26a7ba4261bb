// Modal message boxes: answered by the test hook, open on the real display while the loop goes
// on for timers, sizes and paints but holds back the forms' input, and dismissed by a real
// user's key or click; with TAVRIX_TEST_BOXES_ON_WESTON set, seen and dismissed the same on
// SDL's Wayland driver under a weston nested in the test display.
#include "NestedWeston.h"
#include "PictureForm.h"
#include "RecordingForm.h"
#include "SeenBox.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using TavrixTesting::TShownBox;
using XTools::Id;

const std::string ProgramName = program_invocation_short_name;

class MessageBoxTest : public ::testing::Test {
protected:
    void TearDown() override { TestSupport::InstallDefaultBoxAnswerer(); }

    // Answers every question with `Answer` and records what it was asked.
    void AnswerWith(std::function<bool(const TShownBox &)> Answer) {
        TavrixTesting::SetBoxAnswerer([this, Answer](const TShownBox &Box) {
            Asked.push_back(Box);
            return Answer(Box);
        });
    }

    std::vector<TShownBox> Asked;
};

TEST_F(MessageBoxTest, FirstAnswerOfTrueDismissesTheBoxBeforeItsWindowOpens) {
    AnswerWith([](const TShownBox &) { return true; });
    ShowMessage("Gotowe");
    // Its loop, which asks again on every turn, never ran.
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Owner, nullptr);
    EXPECT_EQ(Asked[0].Title, ProgramName);
    EXPECT_EQ(Asked[0].Text, "Gotowe");
    EXPECT_EQ(Asked[0].Style, MB_OK);
}

TEST_F(MessageBoxTest, ShownTextIsTheMessageExactly) {
    const char *const Texts[] = {"", "Jedna linia", "Pierwsza\nDruga", "Koniec\n",
                                 "Zażółć gęślą jaźń\n\ntrzecia"};
    AnswerWith([](const TShownBox &) { return true; });
    for (const char *Text : Texts) {
        Asked.clear();
        ShowMessage(Text);
        ASSERT_EQ(Asked.size(), 1u);
        EXPECT_EQ(Asked[0].Text, Text);
    }
}

TEST_F(MessageBoxTest, WindowsBoxTellsItsOwnerAndCaption) {
    const auto Owner = TestSupport::MakeForm<TRecordingForm>();
    AnswerWith([](const TShownBox &) { return true; });
    EXPECT_EQ(MessageBoxA(Owner->Handle(), "Tekst", "Podpis", MB_OK | MB_ICONINFORMATION), IDOK);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Owner, Owner->Handle());
    EXPECT_EQ(Asked[0].Title, "Podpis");
    EXPECT_EQ(Asked[0].Text, "Tekst");
    EXPECT_EQ(Asked[0].Style, MB_OK | MB_ICONINFORMATION);
}

// A handler may destroy the box's owner while the box is open (here the answerer, which runs on
// every turn of the box's loop): the box closes as ever, and nothing touches the owner after.
// BoxSeen tells whether the box titled Title is seen, BoxGone waits until it is not.
void ExpectTheOwnerDestroyedWhileItsBoxIsOpenLeftAlone(const std::string &Title,
                                                       const std::function<bool()> &BoxSeen,
                                                       const std::function<bool()> &BoxGone) {
    auto Owner = TestSupport::MakeForm<TRecordingForm>();
    Owner->Show();
    bool Destroyed = false;
    const Clock::time_point Asked = Clock::now();
    TavrixTesting::SetBoxAnswerer([&](const TShownBox &) {
        if (Destroyed || Clock::now() - Asked >= EventTimeout)
            return true;
        if (BoxSeen()) {
            Owner.reset();
            Destroyed = true;
        }
        return false;
    });
    EXPECT_EQ(MessageBoxA(Owner->Handle(), "Tekst", Title.c_str(), MB_OK), IDOK);
    EXPECT_TRUE(Destroyed) << "the box did not open";
    EXPECT_TRUE(BoxGone());
}

TEST_F(MessageBoxTest, TheOwnerDestroyedWhileItsBoxIsOpenIsLeftAlone) {
    const std::string Title = "Właściciel znika";
    ExpectTheOwnerDestroyedWhileItsBoxIsOpenLeftAlone(
        Title, [&] { return !XTools::VisibleWindowsNamed(Title).empty(); },
        [&] { return XTools::VisibleWindowsNamed(Title).empty(); });
}

// A pixel of the information icon's blue disc.
bool IsIconBlue(unsigned char R, unsigned char G, unsigned char B) {
    return B > 150 && R < 80 && G < 140;
}

struct TIconCase {
    const char *Why;
    UINT Style;
    bool Icon;
};

// A box of each style, and the information icon in it where its style asks for it. BluePixels
// counts the icon's pixels in the box seen, -1 while none is seen; AfterEach follows each box.
void ExpectTheIconOfEachStyle(const std::function<int()> &BluePixels,
                              const std::function<void()> &AfterEach) {
    const TIconCase Cases[] = {
        {"information", MB_ICONINFORMATION, true},
        {"information with OK", MB_ICONINFORMATION | MB_OK, true},
        {"plain", MB_OK, false},
    };
    for (const TIconCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        int Blue = -1;
        const Clock::time_point Asked = Clock::now();
        // Asked before the window opens, then on every turn of the box's loop; a box without
        // the icon is looked at for a second, as its first frames may not be drawn yet.
        TavrixTesting::SetBoxAnswerer([&](const TShownBox &) {
            Blue = BluePixels();
            return Blue > 0 || (Blue == 0 && Clock::now() - Asked > std::chrono::seconds(1)) ||
                   Clock::now() - Asked >= EventTimeout;
        });
        MessageBoxA(nullptr, "Wersje", "Ikona", Case.Style);
        ASSERT_GE(Blue, 0) << "the box was not seen";
        if (Case.Icon)
            EXPECT_GT(Blue, 400); // a disc 32 pixels across
        else
            EXPECT_EQ(Blue, 0);
        AfterEach();
    }
}

TEST_F(MessageBoxTest, TheInformationStyleShowsTheInformationIcon) {
    ExpectTheIconOfEachStyle(
        [] {
            const std::vector<unsigned long> Boxes = XTools::VisibleWindowsNamed("Ikona");
            return Boxes.empty() ? -1 : XTools::CountPixels(Boxes[0], IsIconBlue);
        },
        [] {});
}

// A viewer's context behind an open box, on either SDL driver and natively: while the box is seen
// (BoxSeen), and after it, the context is current and the viewer's clears reach its buffer.
// SDL draws a box on Wayland through a GL renderer of its own.
void ExpectTheViewersContextKeptBehindABox(const std::function<bool()> &BoxSeen) {
    auto Viewer = TestSupport::MakeForm<TPictureForm>();
    Viewer->Show();
    const auto ClearsItsBuffer = [&Viewer] {
        if (wglGetCurrentContext() != Viewer->Context)
            return false;
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        unsigned char Pixel[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Pixel);
        return Pixel[0] == 0 && Pixel[1] == 0 && Pixel[2] == 255;
    };
    bool Seen = false, KeptWhileOpen = true;
    const Clock::time_point Asked = Clock::now();
    TavrixTesting::SetBoxAnswerer([&](const TShownBox &) {
        if (!Seen && BoxSeen()) {
            Seen = true;
            return false; // once more, drawn at least once since
        }
        KeptWhileOpen = KeptWhileOpen && (!Seen || ClearsItsBuffer());
        return Seen || Clock::now() - Asked >= EventTimeout;
    });
    MessageBoxA(Viewer->Handle(), "Tekst", "Kontekst", MB_OK);
    TestSupport::InstallDefaultBoxAnswerer();
    ASSERT_TRUE(Seen) << "the box was not seen";
    EXPECT_TRUE(KeptWhileOpen) << "another context was current while the box was open";
    EXPECT_TRUE(ClearsItsBuffer()) << "another context (or none) is current after the box";
}

TEST_F(MessageBoxTest, TheViewersContextStaysCurrentBehindTheBox) {
    ExpectTheViewersContextKeptBehindABox(
        [] { return !XTools::VisibleWindowsNamed("Kontekst").empty(); });
}

// Shows a box while timers tick inside its loop: one plays the user (Answer, until it finds the
// box and answers it), one ends a box nobody closed, which fails the test.
void ShowMessagePlayingTheUser(const std::function<bool()> &Answer) {
    TavrixTesting::SetBoxAnswerer(nullptr);
    TTimer User(nullptr), Deadline(nullptr);
    User.SetInterval(20);
    User.SetOnTimer([&](TObject *) {
        if (Answer())
            User.SetEnabled(false);
    });
    bool TimedOut = false;
    Deadline.SetInterval(static_cast<unsigned>(EventTimeout.count()));
    Deadline.SetOnTimer([&](TObject *) {
        TimedOut = true;
        TavrixTesting::SetBoxAnswerer([](const TShownBox &) { return true; });
    });
    ShowMessage("Kliknij OK");
    EXPECT_FALSE(TimedOut) << "the box stayed open";
}

// Dismisses the open box the way a user would, given its window.
struct TUserCase {
    const char *Why;
    std::function<std::string(unsigned long Box)> Command;
};

TEST_F(MessageBoxTest, UserDismissesTheBoxWithAKeyOrTheButtonOrTheCloseButton) {
    const auto Key = [](const char *Name) {
        return [Name](unsigned long Box) {
            return "xdotool windowactivate --sync " + Id(Box) + " key " + Name;
        };
    };
    const TUserCase Cases[] = {
        {"Return", Key("Return")},
        {"Escape", Key("Escape")},
        {"space", Key("space")},
        // The OK button is centred near the bottom of the box.
        {"click on OK",
         [](unsigned long Box) {
             const XTools::TGeometry Geometry = XTools::Geometry(Box);
             return "xdotool mousemove --window " + Id(Box) + " " +
                    std::to_string(Geometry.Width / 2) + " " +
                    std::to_string(Geometry.Height - 30) + " click 1";
         }},
        {"close button", [](unsigned long Box) { return "wmctrl -i -c " + Id(Box); }},
    };
    for (const TUserCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        unsigned long Box = 0;
        ShowMessagePlayingTheUser([&] {
            const std::vector<unsigned long> Boxes = XTools::VisibleWindowsNamed(ProgramName);
            if (Boxes.empty())
                return false;
            Box = Boxes[0];
            EXPECT_TRUE(XTools::Run(Case.Command(Box)).Succeeded);
            return true;
        });
        EXPECT_NE(Box, 0u) << "no window named " << ProgramName << " opened";
        EXPECT_TRUE(XTools::VisibleWindowsNamed(ProgramName).empty());
    }
}

// --- On Wayland: the boxes seen on weston's desktop, where no X tool finds their windows ------

const bool OnWeston = std::getenv("TAVRIX_TEST_BOXES_ON_WESTON") != nullptr;
unsigned long GDesktop = 0; // weston's X window on the test display

// Weston on the test display and the program on SDL's Wayland driver under it; the X tools stay
// on the test display. Set up before the application is initialised.
class TWestonEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(TestSupport::TNestedWeston::Installed())
            << "weston (tools/install-deps.sh test)";
        FWeston = std::make_unique<TestSupport::TNestedWeston>();
        ASSERT_TRUE(FWeston->WaitUntilListening()) << "weston made no socket";
        for (int Try = 0; Try < 100 && GDesktop == 0; ++Try) {
            std::istringstream Ids(
                XTools::Run(
                    "xdotool search --onlyvisible --class '^Weston Compositor$' 2>/dev/null")
                    .Output);
            Ids >> GDesktop;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_NE(GDesktop, 0u) << "no window of weston's on the test display";
        // The sanitized build's suppressions and preload came with the process (CMakeLists.txt).
        setenv("WAYLAND_DISPLAY", FWeston->Socket().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "wayland", 1);
    }
    void TearDown() override { FWeston.reset(); }

private:
    std::unique_ptr<TestSupport::TNestedWeston> FWeston;
};

const auto *const GWeston =
    OnWeston ? ::testing::AddGlobalTestEnvironment(new TWestonEnvironment) : nullptr;

class MessageBoxOnWaylandTest : public MessageBoxTest {
protected:
    void SetUp() override {
        if (!OnWeston)
            GTEST_SKIP() << "on X11; TAVRIX_TEST_BOXES_ON_WESTON runs these on Wayland";
    }

    static XTools::TScreenshot Desktop() { return XTools::Screenshot(GDesktop); }
    static TestSupport::TSeenBox Box() { return TestSupport::SeenBox(Desktop()); }

    // Waits, within the loop, until no box is seen on the desktop.
    static bool BoxGone() {
        return TavrixTesting::RunUntil([] { return !Box().Seen(); }, EventTimeout);
    }

    // Keys go to weston's window, and from weston to the surface that has its keyboard: the box,
    // mapped last.
    static std::string Key(const char *Name) {
        return "xdotool windowactivate --sync " + Id(GDesktop) + " key " + Name;
    }

    // A click at the desktop's point: the pointer enters weston's window from outside and waits
    // there before it presses (a click right after the move may land where weston's own pointer
    // was).
    static std::string ClickAt(int X, int Y) {
        const XTools::TGeometry Screen = XTools::Geometry(GDesktop);
        return "xdotool mousemove 0 0 mousemove " + std::to_string(Screen.X + X) + " " +
               std::to_string(Screen.Y + Y) + " sleep 0.3 click 1";
    }
};

TEST_F(MessageBoxOnWaylandTest, TheInformationStyleShowsTheInformationIcon) {
    ExpectTheIconOfEachStyle(
        [] {
            const XTools::TScreenshot Shot = Desktop();
            const TestSupport::TSeenBox Seen = TestSupport::SeenBox(Shot);
            if (!Seen.Seen())
                return -1;
            int Blue = 0;
            for (int Y = Seen.Area.Y; Y < Seen.Area.Y + Seen.Area.Height; ++Y)
                for (int X = Seen.Area.X; X < Seen.Area.X + Seen.Area.Width; ++X) {
                    const unsigned char *Pixel = &Shot.Rgb[(size_t(Y) * Shot.Width + X) * 3];
                    Blue += IsIconBlue(Pixel[0], Pixel[1], Pixel[2]);
                }
            return Blue;
        },
        [] {
            TestSupport::InstallDefaultBoxAnswerer();
            EXPECT_TRUE(BoxGone());
        });
}

// Dismisses the box seen on the desktop the way a user would: a shell command.
struct TWaylandUserCase {
    const char *Why;
    std::function<std::string(const TestSupport::TSeenBox &Box)> Command;
};

TEST_F(MessageBoxOnWaylandTest, UserDismissesTheBoxWithAKeyOrTheButton) {
    const TWaylandUserCase Cases[] = {
        {"Return", [](const TestSupport::TSeenBox &) { return Key("Return"); }},
        {"Escape", [](const TestSupport::TSeenBox &) { return Key("Escape"); }},
        {"space", [](const TestSupport::TSeenBox &) { return Key("space"); }},
        {"click on OK",
         [](const TestSupport::TSeenBox &Box) {
             return ClickAt(Box.Button.X + Box.Button.Width / 2,
                            Box.Button.Y + Box.Button.Height / 2);
         }},
    };
    for (const TWaylandUserCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        bool Seen = false;
        ShowMessagePlayingTheUser([&] {
            const TestSupport::TSeenBox Open = Box();
            if (!Open.Seen())
                return false;
            Seen = true;
            EXPECT_TRUE(XTools::Run(Case.Command(Open)).Succeeded);
            return true;
        });
        EXPECT_TRUE(Seen) << "no box on weston's desktop";
        EXPECT_TRUE(BoxGone());
    }
}

TEST_F(MessageBoxOnWaylandTest, TheViewersContextStaysCurrentBehindTheBox) {
    ExpectTheViewersContextKeptBehindABox([] { return Box().Seen(); });
}

// As on X11: a handler destroys the box's owner while the box is open.
TEST_F(MessageBoxOnWaylandTest, TheOwnerDestroyedWhileItsBoxIsOpenIsLeftAlone) {
    ExpectTheOwnerDestroyedWhileItsBoxIsOpenLeftAlone(
        "Właściciel znika", [] { return Box().Seen(); }, BoxGone);
}

class ModalBoxTest : public ShownFormTest {
protected:
    void TearDown() override {
        TestSupport::InstallDefaultBoxAnswerer();
        ShownFormTest::TearDown();
    }

    void ClickAndType() {
        ASSERT_TRUE(XTools::Activate(Window));
        Xdotool("mousemove " + WindowArgument() + " 50 50 click 1 key a");
    }
};

TEST_F(ModalBoxTest, OpenBoxHoldsBackTheFormsInputButNotTimersSizesOrPaints) {
    int Ticks = 0;
    TTimer Ticker(nullptr);
    Ticker.SetInterval(10);
    Ticker.SetOnTimer([&](TObject *) { ++Ticks; });

    // The answerer runs on every turn of the box's loop: it finds the box's window, gives the
    // form real input, a size change from outside and a paint, and dismisses the box once the
    // size has come through (after the input, which was sent first) and 300 ms have passed.
    unsigned long Box = 0;
    const Clock::time_point Asked = Clock::now();
    Clock::time_point Opened;
    int TicksAtOpen = 0;
    std::vector<TMessage> WhileOpen;
    TavrixTesting::SetBoxAnswerer([&](const TShownBox &) {
        if (Box == 0) {
            const std::vector<unsigned long> Boxes = XTools::VisibleWindowsNamed(ProgramName);
            if (Boxes.empty())
                return Clock::now() - Asked >= EventTimeout; // no window: let the test fail

            Box = Boxes[0];
            Form->Messages.clear();
            ClickAndType();
            Xdotool("windowsize " + Id(Window) + " 420 310");
            Form->Perform(WM_PAINT, 0, 0);
            Opened = Clock::now();
            TicksAtOpen = Ticks;
            return false;
        }
        WhileOpen = Form->Messages;
        return (Form->Received(WM_SIZE) &&
                Clock::now() - Opened >= std::chrono::milliseconds(300)) ||
               Clock::now() - Opened >= EventTimeout;
    });
    ShowMessage("Czekaj");

    ASSERT_NE(Box, 0u) << "no window named " << ProgramName << " opened";
    EXPECT_GE(Ticks - TicksAtOpen, 3) << "the timer stood still behind the box";
    const auto Got = [&WhileOpen](UINT Msg) {
        for (const TMessage &Message : WhileOpen)
            if (Message.Msg == Msg)
                return true;
        return false;
    };
    EXPECT_TRUE(Got(WM_SIZE));
    EXPECT_TRUE(Got(WM_PAINT));
    for (const UINT Input : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP, WM_MOUSEMOVE})
        EXPECT_FALSE(Got(Input)) << "message 0x" << std::hex << Input << " came through";
    EXPECT_TRUE(XTools::VisibleWindowsNamed(ProgramName).empty());

    // With the box gone the same input reaches the form.
    Form->Messages.clear();
    ASSERT_NO_FATAL_FAILURE(ClickAndType());
    EXPECT_TRUE(
        WaitFor([this] { return Form->Received(WM_LBUTTONUP) && Form->Received(WM_KEYUP); }));
}

} // namespace
