// What the Win32 backend does with the system's own parts: titles and box texts in UTF-16,
// the user's number format, thread timers in the system's modal loop, the system's message
// boxes, the window procedure's messages and OpenGL through WGL, asked of the system and of GL.
#include "RecordingForm.h"
#include "Tavrix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using TestSupport::Boxes;
using TestSupport::Frames;
using TestSupport::MakeForm;

namespace {

// Reads the title back from the system itself. The buffer starts zeroed, so an untitled window or
// a failed call gives an empty string; a title longer than 255 characters would come back cut.
std::wstring WindowText(HWND Window) {
    wchar_t Text[256] = {};
    GetWindowTextW(Window, Text, 256);
    return Text;
}

// "Zażółć gęślą jaźń" and the rest as the system's UTF-16 has them.
struct TTitleCase {
    const char *Utf8;
    const wchar_t *Utf16;
};
// The cases take UTF-8 sequences of two, three and four bytes. "Pr\xC3\xB3" and "ba" are separate
// literals because a hex escape takes every hex digit after it, and b and a are hex digits. The
// empty title comes last, after a title that is not empty, so a window that kept its old text
// would be noticed.
const TTitleCase TitleCases[] = {
    {"Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84",
     L"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144"},
    {"Pr\xC3\xB3"
     "ba \xE2\x80\x93 okno",
     L"Pr\u00F3ba \u2013 okno"},
    {"\xF0\x9F\x99\x82 poza BMP", L"\U0001F642 poza BMP"}, // a surrogate pair
    {"", L""},
};

TEST(Win32WindowTest, TitlesReachTheSystemAsUtf16) {
    // The first check is made before any SetCaption, so it covers the title given at creation. The
    // loop then compares both ways: what the system holds in UTF-16 and what the form returns in
    // UTF-8.
    const auto Form = MakeForm<TRecordingForm>();
    const HWND Window = Form->Handle();
    EXPECT_EQ(WindowText(Window), L"Pr\u00F3ba \u2013 okno") << "the resource's caption";
    for (const TTitleCase &Case : TitleCases) {
        Form->SetCaption(Case.Utf8);
        EXPECT_EQ(WindowText(Window), Case.Utf16) << Case.Utf8;
        EXPECT_EQ(Form->Caption(), Case.Utf8);
    }
}

TEST(Win32WindowTest, ANewWindowHasTheResourcesOuterSizeAndHearsCreationOnce) {
    const auto Form = MakeForm<TRecordingForm>();
    const HWND Window = Form->Handle();
    RECT Outer{}, Client{};
    GetWindowRect(Window, &Outer);
    GetClientRect(Window, &Client);
    const TFormResource &Resource = TRecordingForm::FormResource();
    EXPECT_EQ(Outer.right - Outer.left, Resource.Width);
    EXPECT_EQ(Outer.bottom - Outer.top, Resource.Height);
    // GetClientRect gives a left and top of 0, so right and bottom are the client area's width and
    // height.
    EXPECT_EQ(Form->ClientWidth(), Client.right);
    EXPECT_EQ(Form->ClientHeight(), Client.bottom);
    EXPECT_LT(Client.right, Resource.Width) << "the frame takes its part";
    // The system's own WM_CREATE and first WM_SIZE, sent inside CreateWindowExW, stay out.
    ASSERT_EQ(Form->Named(WM_CREATE).size(), 1u);
    // These size checks are ASSERTs because the lines below index the recorded messages, which
    // must not be empty.
    ASSERT_EQ(Form->Named(WM_SIZE).size(), 1u);
    EXPECT_EQ(Form->Messages[0].Msg, UINT(WM_CREATE));
    EXPECT_EQ(Form->Named(WM_SIZE)[0].LParam, MAKELPARAM(Client.right, Client.bottom));
    // A window handle has 32 significant bits even in a 64-bit program, so the cast to unsigned
    // long, 32 bits on Windows, loses nothing.
    EXPECT_EQ(TavrixTesting::NativeWindowId(*Form),
              static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(Window)));
    // With CS_OWNDC each GetDC on this window returns the same device context, so the pixel format
    // set on it stays in force.
    EXPECT_EQ(GetClassLongPtrW(Window, GCL_STYLE) & CS_OWNDC, ULONG_PTR(CS_OWNDC));
}

TEST(Win32WindowTest, PostedMessagesReachTheHookWithTheirParameters) {
    const auto Form = MakeForm<TRecordingForm>();
    const HWND Window = Form->Handle();
    Form->Messages.clear();
    // No message kind appears twice, because the matching below goes by kind alone. WM_MOUSEHWHEEL
    // stays last: the wait ends when it arrives, and posted messages keep their order. The high
    // words carry signs and flags that must survive: -WHEEL_DELTA is 0xFF88 as a WORD, and the key
    // release has bits 30 and 31 set.
    const TMessage Posted[] = {
        {WM_KEYDOWN, 'A', 0x001E0001, 0},
        {WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001), 0},
        {WM_SYSKEYDOWN, 'X', 0x202D0001, 0},
        {WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(10, 20), 0},
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(11, 21), 0},
        {WM_LBUTTONUP, 0, MAKELPARAM(12, 22), 0},
        {WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(13, 23), 0},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(300, 200), 0},
        {WM_MOUSEHWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-WHEEL_DELTA)),
         MAKELPARAM(301, 201), 0},
    };
    for (const TMessage &Message : Posted)
        ASSERT_TRUE(PostMessageW(Window, Message.Msg, Message.WParam, Message.LParam));
    ASSERT_TRUE(WaitFor([&] { return Form->Received(WM_MOUSEHWHEEL); }));
    // The window may also hear messages of the system's own, so just the posted kinds are kept, in
    // the order they arrived. An extra or missing one changes the size, which is checked before
    // Posted is indexed.
    std::vector<TMessage> Heard;
    for (const TMessage &Message : Form->Messages)
        for (const TMessage &Sent : Posted)
            if (Message.Msg == Sent.Msg)
                Heard.push_back(Message);
    ASSERT_EQ(Heard.size(), std::size(Posted));
    for (size_t I = 0; I < Heard.size(); ++I) {
        EXPECT_EQ(Heard[I].Msg, Posted[I].Msg) << I;
        EXPECT_EQ(Heard[I].WParam, Posted[I].WParam) << I;
        EXPECT_EQ(Heard[I].LParam, Posted[I].LParam) << I;
    }
}

TEST(Win32WindowTest, CloseFromTheSystemHidesASecondFormAndKeepsItsWindow) {
    const auto Form = MakeForm<TRecordingForm>();
    Form->Show();
    const HWND Window = Form->Handle();
    // Makes sure the window was visible to begin with, so that finding it hidden below can be put
    // down to WM_CLOSE.
    ASSERT_TRUE(IsWindowVisible(Window));
    ASSERT_TRUE(PostMessageW(Window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return Form->Received(WM_CLOSE); }));
    EXPECT_FALSE(IsWindowVisible(Window));
    EXPECT_FALSE(Form->Visible());
    EXPECT_TRUE(IsWindow(Window)) << "the form owns its window until it is destroyed";
}

// Alt with a letter or the space bar would open the system menu, whose own loop would hold the
// program's: the hook hears the key, and no system command follows.
TEST(Win32WindowTest, AltWithALetterOrTheSpaceBarOpensNoSystemMenu) {
    const auto Form = MakeForm<TRecordingForm>();
    Form->Show();
    const struct {
        WORD Key;
        LPARAM ScanCode;
    } Keys[] = {{'F', 0x21}, {VK_SPACE, 0x39}};
    // Should a menu open, its loop ends soon, and the test fails instead of waiting for ever.
    const UINT_PTR MenuEnder =
        SetTimer(nullptr, 0, 500, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
    for (const auto &Key : Keys) {
        SCOPED_TRACE(Key.Key);
        // Forgets the earlier key's messages, or the second wait would end at once on the first
        // key's WM_SYSKEYDOWN.
        Form->Messages.clear();
        // As the keyboard sends it, Alt held; the loop's TranslateMessage makes WM_SYSCHAR of it.
        const LPARAM Data = 1 | (Key.ScanCode << 16) | (LPARAM(1) << 29);
        // For F the data is 0x20210001: a repeat count of 1, scan code 0x21 from bit 16 and bit 29
        // for Alt held. The space bar gives 0x20390001.
        ASSERT_TRUE(PostMessageW(Form->Handle(), WM_SYSKEYDOWN, Key.Key, Data));
        ASSERT_TRUE(WaitFor([&] { return Form->Received(WM_SYSKEYDOWN); }));
        // A menu command would follow the key only after further turns of the loop, so the loop
        // runs on for 200 ms before its absence is checked.
        TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_FALSE(Form->Received(WM_SYSCOMMAND));
    }
    // A timer without a window is known by the id SetTimer returned. It repeats every 500 ms until
    // killed, so it covers both keys.
    KillTimer(nullptr, MenuEnder);
}

TEST(Win32WindowTest, ModifiersAreTheKeyboardStateAsOfTheMessage) {
    const auto Form = MakeForm<TRecordingForm>();
    std::vector<TShiftState> Seen;
    Form->OnKeyDown = [&](TObject *, WORD &, TShiftState Shift) { Seen.push_back(Shift); };
    BYTE Before[256] = {}, Held[256] = {};
    ASSERT_TRUE(GetKeyboardState(Before));
    std::copy(std::begin(Before), std::end(Before), Held);
    // The high bit of a key's byte marks it as held. Posting a key message does not change this
    // table, so Shift and Ctrl have to be set in it by hand.
    Held[VK_SHIFT] = Held[VK_CONTROL] = 0x80;
    ASSERT_TRUE(SetKeyboardState(Held));
    ASSERT_TRUE(PostMessageW(Form->Handle(), WM_KEYDOWN, 'B', 0x00300001));
    // The result is not asserted here: a failure would leave the test before the keyboard state is
    // put back. The size check after the restore catches a key that never came.
    WaitFor([&] { return !Seen.empty(); });
    ASSERT_TRUE(SetKeyboardState(Before));
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0], TShiftState() << ssShift << ssCtrl);
    // A test's own set comes first.
    TavrixTesting::SendKey(*Form, 'B', TShiftState() << ssAlt);
    // Nothing waits here, so SendKey must have called the handler by the time it returns. Alt
    // alone is expected, whatever the keyboard's state.
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_EQ(Seen[1], TShiftState() << ssAlt);
}

// SM_CXSCREEN and SM_CYSCREEN measure the primary monitor, not the whole virtual desktop. The last
// check keeps two zeros from passing as equal.
TEST(Win32WindowTest, TheScreenIsTheSystemsDesktop) {
    EXPECT_EQ(Tavrix::Screen->Width(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(Tavrix::Screen->Height(), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GT(Tavrix::Screen->Width(), 0);
}

// Run by CTest with the user's locale set and the separator it must give.
TEST(UserLocaleTest, NumbersTakeTheUsersDecimalSeparator) {
    const char *Expected = std::getenv("TAVRIX_EXPECTED_DECIMAL_SEPARATOR");
    if (!Expected)
        GTEST_SKIP() << "runs with the locale that CTest sets";
    Application->Initialize(); // takes the user's locale again (the tests pin ".")
    const AnsiString Separator = FormatSettings.DecimalSeparator;
    // The separator is copied out first and the global one pinned again before any check, so the
    // other tests in this process keep their ".".
    FormatSettings.DecimalSeparator = ".";
    EXPECT_EQ(Separator, Expected);
    // The separator goes in through explicit settings, as the global one is "." again. With a
    // comma expected, 2.5 gives "2,5" and -0.125 gives "-0,125"; 1E20 has no fraction and must
    // show no separator.
    TFormatSettings Settings;
    Settings.DecimalSeparator = Separator;
    EXPECT_EQ(FloatToStr(2.5, Settings), std::string("2") + Expected + "5");
    EXPECT_EQ(FloatToStr(-0.125, Settings), std::string("-0") + Expected + "125");
    EXPECT_EQ(FloatToStr(1e20, Settings), "1E20");
}

// The title of ShowMessage's boxes.
const wchar_t *const ProgramTitle = L"" TAVRIX_TEST_PROGRAM;

// A real box of the system, found by its title as a user would see it.
HWND FindBox(const wchar_t *Title) {
    // "#32770" is the system's window class for dialogs, message boxes included. The whole title
    // must match, and the result is null while no such box is open.
    return FindWindowW(L"#32770", Title);
}

std::wstring BoxText(HWND Box) {
    wchar_t Text[256] = {};
    GetDlgItemTextW(Box, 0xFFFF, Text, 256); // the static text of a message box
    return Text;
}

// An answerer that returns true at once keeps a box from opening, so these tests start with none.
// TearDown runs even after a failed ASSERT and puts the default back, so later tests do not wait
// on a real box.
class RealBoxTest : public ::testing::Test {
protected:
    void SetUp() override { TavrixTesting::SetBoxAnswerer(nullptr); }
    void TearDown() override { TestSupport::InstallDefaultBoxAnswerer(); }
};

TEST_F(RealBoxTest, ABoxShowsItsUtf8TextsAndHoldsTheOwnerUntilOkIsPressed) {
    const auto Owner = MakeForm<TRecordingForm>();
    Owner->Show();
    const TTitleCase &Title = TitleCases[0];
    HWND Seen = nullptr;
    std::wstring SeenText;
    // Starts as true so that the check below fails if the handler never saw the box.
    bool OwnerEnabled = true;
    int Ticks = 0;
    // Our timers tick inside the system's modal loop: one of them presses OK.
    TTimer Presser(nullptr);
    Presser.SetInterval(20);
    Presser.SetOnTimer([&](TObject *) {
        ++Ticks;
        // The box is pressed once; later ticks are just counted.
        if (Seen)
            return;
        // The first ticks may come before the box exists; the next one, 20 ms later, looks again.
        Seen = FindBox(Title.Utf16);
        if (!Seen)
            return;
        SeenText = BoxText(Seen);
        OwnerEnabled = IsWindowEnabled(Owner->Handle());
        // Everything is read before this line, since the press closes the box. It is posted, not
        // sent, so this handler returns before the box's loop acts on it.
        PostMessageW(Seen, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    const int Result = MessageBoxA(Owner->Handle(), "Tre\xC5\x9B\xC4\x87 \xE2\x80\x93 ok",
                                   Title.Utf8, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(Result, IDOK) << LastPlatformError();
    ASSERT_NE(Seen, nullptr) << "the box never showed with its title";
    EXPECT_EQ(SeenText, L"Tre\u015B\u0107 \u2013 ok");
    EXPECT_FALSE(OwnerEnabled) << "the owner takes no input while its box is open";
    EXPECT_TRUE(IsWindowEnabled(Owner->Handle()));
    EXPECT_FALSE(IsWindow(Seen)) << "the box is gone when the call returns";
    EXPECT_GE(Ticks, 1);
}

// The system's own focus messages reach the hook: the box takes the focus from its owner and
// gives it back when it closes.
TEST_F(RealBoxTest, TheOwnerHearsItsBoxTakeTheFocusAndGiveItBack) {
    const auto Owner = MakeForm<TRecordingForm>();
    Owner->Show();
    // The focus must have arrived before the messages are cleared, or the WM_SETFOCUS of showing
    // the owner could be recorded as the box's.
    ASSERT_TRUE(WaitFor([&] { return GetFocus() == Owner->Handle(); }));
    Owner->Messages.clear();
    HWND Seen = nullptr;
    TTimer Presser(nullptr);
    Presser.SetInterval(20);
    Presser.SetOnTimer([&](TObject *) {
        if (!Seen && (Seen = FindBox(L"Fokus")) != nullptr)
            PostMessageW(Seen, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(MessageBoxA(Owner->Handle(), "Okno", "Fokus", MB_OK), IDOK);
    ASSERT_NE(Seen, nullptr);
    std::vector<UINT> Focus;
    for (const TMessage &Message : Owner->Messages)
        if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS)
            Focus.push_back(Message.Msg);
    // Comparing the whole list checks the order as well as the count: one loss, then one gain.
    EXPECT_EQ(Focus, (std::vector<UINT>{WM_KILLFOCUS, WM_SETFOCUS}));
}

TEST_F(RealBoxTest, TheAnswererIsAskedWhileTheBoxIsOpenAndDismissesIt) {
    std::vector<bool> WindowOpen;
    TavrixTesting::SetBoxAnswerer([&](const TavrixTesting::TShownBox &Box) {
        EXPECT_EQ(Box.Title, TAVRIX_TEST_PROGRAM) << "the program's name";
        EXPECT_EQ(Box.Text, "Czekam");
        WindowOpen.push_back(FindBox(ProgramTitle) != nullptr);
        // The first call says no, so the box opens; the second says no from inside it; the third
        // says yes and dismisses it. The state seen in between is not checked.
        return WindowOpen.size() >= 3;
    });
    ShowMessage("Czekam");
    ASSERT_GE(WindowOpen.size(), 3u);
    EXPECT_FALSE(WindowOpen[0]) << "asked once before the box opens";
    EXPECT_TRUE(WindowOpen.back()) << "then inside the box's own loop";
    EXPECT_EQ(FindBox(ProgramTitle), nullptr);
}

TEST_F(RealBoxTest, AFirstAnswerMeansNoBoxAtAll) {
    bool Opened = false;
    TTimer Watcher(nullptr);
    Watcher.SetInterval(10);
    // Once true, Opened stays true, so a box seen by a single tick is enough to fail the test.
    Watcher.SetOnTimer([&](TObject *) { Opened = Opened || FindBox(ProgramTitle); });
    TavrixTesting::SetBoxAnswerer([](const TavrixTesting::TShownBox &) { return true; });
    ShowMessage("Od razu");
    // A box opened by ShowMessage would let the watcher tick in its own loop; these 50 ms also
    // catch one that opens after the call has returned.
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(Opened);
}

// A view form whose scene is a green square in the middle of a red background.
class TSquareForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    void AfterConstruction() override {
        TTavrix::AfterConstruction();
        // The colour is in 0x00BBGGRR order, so this is red, read back from GL below as 255, 0, 0.
        SetKolorTla(0x0000FF);
    }
    void DrawScene() override {
        // With lighting on, GL would shade the square and it might not come out as pure green.
        // Lighting is switched on again because GL state outlasts the frame.
        glDisable(GL_LIGHTING);
        glColor3ub(0, 255, 0);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, 0);
        glVertex3f(1, -1, 0);
        glVertex3f(1, 1, 0);
        glVertex3f(-1, 1, 0);
        glEnd();
        glEnable(GL_LIGHTING);
    }
};

TEST(WglTest, TheViewFormDrawsThroughTheSystemsPixelFormatAndContext) {
    const auto Form = MakeForm<TSquareForm>();
    Form->Show();
    const HDC Dc = GetDC(Form->Handle()); // the window's own DC (CS_OWNDC)
    const int Format = GetPixelFormat(Dc);
    ASSERT_GT(Format, 0) << "the view form set a pixel format";
    PIXELFORMATDESCRIPTOR Described{};
    ASSERT_GT(DescribePixelFormat(Dc, Format, sizeof Described, &Described), 0);
    const DWORD Wanted = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    // Masking with Wanted lets the format have further flags; just these three are required.
    EXPECT_EQ(Described.dwFlags & Wanted, Wanted);
    EXPECT_GE(Described.cDepthBits, 16);
    ASSERT_NE(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), Dc);
    ReleaseDC(Form->Handle(), Dc);

    // The log is emptied and capturing is on for this one paint, so a count of 1 means that the
    // single WM_PAINT showed exactly one frame.
    Frames().Reset();
    Frames().Capture = true;
    Form->Perform(WM_PAINT, 0, 0);
    Frames().Capture = false;
    ASSERT_EQ(Frames().Count, 1) << "SwapBuffers shows the frame to the frame log first";
    const int W = Form->ClientWidth(), H = Form->ClientHeight();
    ASSERT_EQ(Frames().Width, W);
    ASSERT_EQ(Frames().Height, H);
    EXPECT_EQ(Frames().PixelAt(W / 2, H / 2), 0x00FF00u) << "the square";
    EXPECT_EQ(Frames().PixelAt(1, 1), 0x0000FFu) << "the background";

    // The same frame asked of GL itself, just before the swap.
    GLubyte Centre[4] = {}, Corner[4] = {};
    // The pixels have to be read before the swap, as the back buffer's contents are undefined
    // after it. The hook writes to this test's local arrays, so it is removed right after the
    // paint.
    TavrixTesting::SetBeforeSwap([&] {
        glReadBuffer(GL_BACK);
        glReadPixels(W / 2, H / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Centre);
        // GL counts rows from the bottom: with H at 200, row 198 is the second from the top, the
        // same place as PixelAt(1, 1).
        glReadPixels(1, H - 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Corner);
    });
    Form->Perform(WM_PAINT, 0, 0);
    TavrixTesting::SetBeforeSwap(nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ((std::vector<int>{Centre[0], Centre[1], Centre[2]}), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ((std::vector<int>{Corner[0], Corner[1], Corner[2]}), (std::vector<int>{255, 0, 0}));
}

TEST(WglTest, FailuresKeepTheSystemsCause) {
    const auto Form = MakeForm<TSquareForm>();
    const HDC Dc = GetDC(Form->Handle());
    ClearPlatformError();
    // A window takes one pixel format for its life.
    PIXELFORMATDESCRIPTOR Request{};
    // Any format but the window's own: 2 if it has 1, otherwise 1. Asking for the one already set
    // would not be refused.
    const int Other = GetPixelFormat(Dc) == 1 ? 2 : 1;
    EXPECT_FALSE(SetPixelFormat(Dc, Other, &Request));
    // rfind with position 0 matches only at the start, so the message must begin with the name of
    // the call that failed.
    EXPECT_EQ(LastPlatformError().rfind("SetPixelFormat: error ", 0), 0u) << LastPlatformError();

    TavrixTesting::FailMakeCurrent(true);
    // The current context is passed back in, so the same call can be made again below, and its
    // success changes nothing for the form.
    EXPECT_FALSE(wglMakeCurrent(Dc, wglGetCurrentContext()));
    TavrixTesting::FailMakeCurrent(false);
    EXPECT_NE(LastPlatformError().find("wglMakeCurrent: refused"), std::string::npos);
    EXPECT_TRUE(wglMakeCurrent(Dc, wglGetCurrentContext())) << LastPlatformError();
    ReleaseDC(Form->Handle(), Dc);
    // Leaves no recorded error behind for a later test to find.
    ClearPlatformError();
}

} // namespace
