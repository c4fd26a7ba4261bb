// The testing header's helpers for a user's own forms: key and mouse messages sent through the
// hook with a set of modifiers, the frame log and the box log.
#include "PictureForm.h"
#include "RecordingForm.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace Tavrix::TavrixTesting {
// gtest's printer for boxes, where gtest looks for it.
void PrintTo(const TShownBox &Box, std::ostream *Out) {
    *Out << "{owner " << Box.Owner << ", \"" << Box.Title << "\", \"" << Box.Text << "\", 0x"
         << std::hex << Box.Style << std::dec << "}";
}
} // namespace Tavrix::TavrixTesting

namespace {

using TavrixTesting::TShownBox;

// Streams each element into an initially empty set, so an element given twice counts once and an
// empty list gives the empty set. Returning the set by value lets a case table build its modifiers
// in place.
TShiftState ShiftOf(std::initializer_list<TShiftStateElement> Elements) {
    TShiftState Shift;
    for (const TShiftStateElement Element : Elements)
        Shift << Element;
    return Shift;
}

// The form is made but not shown: the helpers hand their messages straight to its hook. Two
// records fill side by side, Messages with whatever the hook saw and Handled with the modifier set
// each OnKeyDown was given. gtest builds the fixture anew for each test, but cases within a test
// share the form and must clear what they count.
class SendTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = TestSupport::MakeForm<TRecordingForm>();
        Form->OnKeyDown = [this](TObject *, WORD &, TShiftState Shift) {
            Handled.push_back(Shift);
        };
    }

    TestSupport::TFormPtr<TRecordingForm> Form;
    std::vector<TShiftState> Handled; // the modifier set of each key event
};

// One key press and what the hook should hear of it: a key message with Msg, Key and LParam, then
// one character message for each UTF-16 unit of Typed. An empty Typed means that the key message
// comes alone.
struct TKeyCase {
    const char *Why;
    WORD Key;
    TShiftState Shift;
    UINT Msg;
    LPARAM LParam;
    std::u16string Typed; // the characters that follow, each a WM_CHAR (WM_SYSCHAR after Alt)
};

TEST_F(SendTest, SendKeyGivesTheKeyEventItsModifiersAndThenTheRealOnesAgain) {
    // The low word of a key message's LParam is the repeat count, here 1; bit 29 is the context
    // flag that says Alt is down. Alt+A thus expects 0x20000001, while F10 is a WM_SYSKEYDOWN
    // without the flag, as no Alt is held.
    const LPARAM Once = 1, AltContext = LPARAM(1) << 29;
    // Ctrl turns a letter into its control character, 'A' & 0x1F = 1, and Enter from "\r" into
    // "\n". Ctrl with Alt is no system key: it expects a plain WM_KEYDOWN, no context flag and no
    // character.
    const TKeyCase Cases[] = {
        {"A", 'A', {}, WM_KEYDOWN, Once, u"a"},
        {"Shift+A", 'A', ShiftOf({ssShift}), WM_KEYDOWN, Once, u"A"},
        {"Ctrl+Shift+A", 'A', ShiftOf({ssCtrl, ssShift}), WM_KEYDOWN, Once, u"\x01"},
        {"Alt+A", 'A', ShiftOf({ssAlt}), WM_SYSKEYDOWN, Once | AltContext, u"a"},
        {"Ctrl+Alt+A, AltGr of a layout without it", 'A', ShiftOf({ssCtrl, ssAlt}), WM_KEYDOWN,
         Once, u""},
        {"Shift+1", '1', ShiftOf({ssShift}), WM_KEYDOWN, Once, u"!"},
        {"Shift and the ;: key", VK_OEM_1, ShiftOf({ssShift}), WM_KEYDOWN, Once, u":"},
        {"the keypad's 7", VK_NUMPAD7, {}, WM_KEYDOWN, Once, u"7"},
        {"Space", VK_SPACE, {}, WM_KEYDOWN, Once, u" "},
        {"Enter", VK_RETURN, {}, WM_KEYDOWN, Once, u"\r"},
        {"Ctrl+Enter", VK_RETURN, ShiftOf({ssCtrl}), WM_KEYDOWN, Once, u"\n"},
        {"F1", VK_F1, {}, WM_KEYDOWN, Once, u""},
        {"F10", VK_F10, {}, WM_SYSKEYDOWN, Once, u""},
        {"Shift alone", VK_SHIFT, ShiftOf({ssShift}), WM_KEYDOWN, Once, u""},
    };
    for (const TKeyCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        Form->Messages.clear();
        Handled.clear();
        TavrixTesting::SendKey(*Form, Case.Key, Case.Shift);
        // Fatal on purpose, since the loop below indexes Messages up to Typed.size(). Shift+A
        // needs 2 messages, F1 just 1.
        ASSERT_EQ(Form->Messages.size(), 1 + Case.Typed.size());
        EXPECT_EQ(Form->Messages[0].Msg, Case.Msg);
        EXPECT_EQ(Form->Messages[0].WParam, Case.Key);
        EXPECT_EQ(Form->Messages[0].LParam, Case.LParam);
        // The kind of character message follows the kind of key message. F10 picks WM_SYSCHAR too,
        // but types nothing, so the loop never uses it.
        const UINT Character = Case.Msg == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
        for (size_t At = 0; At < Case.Typed.size(); ++At) {
            EXPECT_EQ(Form->Messages[At + 1].Msg, Character);
            EXPECT_EQ(Form->Messages[At + 1].WParam, static_cast<WPARAM>(Case.Typed[At]));
            EXPECT_EQ(Form->Messages[At + 1].LParam, Case.LParam);
        }
        // A plain Perform afterwards has the real record: no key is held on the test display.
        Form->Perform(WM_KEYDOWN, 'B', 1);
        // The first entry comes from SendKey, the second from Perform. Had SendKey left its
        // modifiers in force, the second would equal Case.Shift instead of the empty set. The
        // exact length also shows that character messages do not raise OnKeyDown.
        const std::vector<TShiftState> Expected = {Case.Shift, TShiftState()};
        EXPECT_EQ(Handled, Expected);
    }
}

// Send makes the call under test; the other fields are the packed values it must produce. X and Y
// are unsigned words, so a negative coordinate is written as its 16-bit pattern: -5 is 65536 - 5 =
// 65531.
struct TPointerCase {
    const char *Why;
    std::function<void(TCustomForm &)> Send;
    UINT Msg;
    WPARAM WParam;
    WORD X, Y;
};

TEST_F(SendTest, MouseAndWheelMessagesCarryTheirButtonsModifiersAndPointAsWords) {
    using TavrixTesting::SendMouse;
    using TavrixTesting::SendWheel;
    const TPointerCase Cases[] = {
        {"left press with Shift",
         [](TCustomForm &F) {
             // The button flag is passed by the caller, MK_SHIFT is added from the modifier set:
             // 0x0001 | 0x0004 = 0x0005 in WParam.
             SendMouse(F, WM_LBUTTONDOWN, 10, 20, MK_LBUTTON, ShiftOf({ssShift}));
         },
         WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 10, 20},
        {"drag left of and above the window with Ctrl",
         [](TCustomForm &F) { SendMouse(F, WM_MOUSEMOVE, -5, -7, MK_RBUTTON, ShiftOf({ssCtrl})); },
         WM_MOUSEMOVE, MK_RBUTTON | MK_CONTROL, 65531, 65529},
        {"release with Alt, which has no flag",
         [](TCustomForm &F) { SendMouse(F, WM_MBUTTONUP, 300, 200, 0, ShiftOf({ssAlt})); },
         WM_MBUTTONUP, 0, 300, 200},
        {"a notch towards the user with a button and Ctrl",
         [](TCustomForm &F) {
             // The signed delta travels in WParam's high word, so -120 is expected as 65536 - 120
             // = 65416, with the button and modifier flags in the low word.
             SendWheel(F, WM_MOUSEWHEEL, -WHEEL_DELTA, 700, 400, MK_LBUTTON, ShiftOf({ssCtrl}));
         },
         WM_MOUSEWHEEL, MAKEWPARAM(MK_LBUTTON | MK_CONTROL, 65416), 700, 400},
        {"two notches to the right",
         [](TCustomForm &F) { SendWheel(F, WM_MOUSEHWHEEL, 2 * WHEEL_DELTA, 0, 5); },
         WM_MOUSEHWHEEL, MAKEWPARAM(0, 240), 0, 5},
    };
    for (const TPointerCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        Form->Messages.clear();
        Case.Send(*Form);
        ASSERT_EQ(Form->Messages.size(), 1u);
        EXPECT_EQ(Form->Messages[0].Msg, Case.Msg);
        EXPECT_EQ(Form->Messages[0].WParam, Case.WParam);
        EXPECT_EQ(Form->Messages[0].LParam, MAKELPARAM(Case.X, Case.Y));
    }
}

TEST_F(SendTest, TheMouseHelpersRefuseOtherMessagesAndModifierFlagsInButtons) {
    using TavrixTesting::SendMouse;
    using TavrixTesting::SendWheel;
    // Each helper takes its own family of messages, so the wheel is refused by SendMouse and a
    // move by SendWheel. MK_SHIFT and MK_CONTROL are refused among the buttons because modifiers
    // have to come through the set.
    const std::function<void(TCustomForm &)> Refused[] = {
        [](TCustomForm &F) { SendMouse(F, WM_KEYDOWN, 1, 1); },
        [](TCustomForm &F) { SendMouse(F, WM_MOUSEWHEEL, 1, 1); },
        [](TCustomForm &F) { SendMouse(F, WM_LBUTTONDOWN, 1, 1, MK_LBUTTON | MK_SHIFT); },
        [](TCustomForm &F) { SendWheel(F, WM_MOUSEMOVE, WHEEL_DELTA, 1, 1); },
        [](TCustomForm &F) { SendWheel(F, WM_MOUSEWHEEL, WHEEL_DELTA, 1, 1, MK_CONTROL); },
    };
    for (const auto &Send : Refused)
        EXPECT_THROW(Send(*Form), Exception);
    // The refusal must come before anything is sent: a helper that threw after dispatching would
    // leave a message here.
    EXPECT_TRUE(Form->Messages.empty());
}

TEST(FrameLogTest, ReadsTheFrameBeforeItsSwapTopRowFirst) {
    const auto Form = TestSupport::MakeForm<TPictureForm>();
    TavrixTesting::TFrameLog Log;
    // Must be set before the draw, because pixels are read only while capturing.
    Log.Capture = true;
    Form->Draw();
    EXPECT_EQ(Log.Count, 1);
    ASSERT_EQ(Log.Width, Form->ClientWidth());
    ASSERT_EQ(Log.Height, Form->ClientHeight());
    ASSERT_EQ(Log.Rgba.size(), static_cast<size_t>(Log.Width) * Log.Height * 4);
    // Three bytes only: the alpha of the window's pixels is left unchecked.
    const std::vector<std::uint8_t> FirstPixel(Log.Rgba.begin(), Log.Rgba.begin() + 3);
    EXPECT_EQ(FirstPixel, (std::vector<std::uint8_t>{0, 255, 0}));
    // The samples fix the orientation and both borders: rows 0 and 1 are green up to column 2 and
    // red from column 3, and blue starts at row 2. A log stored bottom row first would give blue
    // at (0, 0).
    EXPECT_EQ(Log.PixelAt(0, 0), Green);
    EXPECT_EQ(Log.PixelAt(2, 1), Green);
    EXPECT_EQ(Log.PixelAt(3, 0), Red);
    EXPECT_EQ(Log.PixelAt(Log.Width - 1, 1), Red);
    EXPECT_EQ(Log.PixelAt(0, 2), Blue);
    EXPECT_EQ(Log.PixelAt(Log.Width - 1, Log.Height - 1), Blue);
    // One point just past each edge. Without a check on X, (Width, 0) would silently read the
    // first pixel of row 1.
    for (const auto &[X, Y] : {std::pair{-1, 0}, {0, -1}, {Log.Width, 0}, {0, Log.Height}})
        EXPECT_THROW(Log.PixelAt(X, Y), Exception) << X << ", " << Y;
}

TEST(FrameLogTest, CountsWithoutReadingUnlessCapturingAndOnlyWhileItIsTheNewestLog) {
    const auto Form = TestSupport::MakeForm<TPictureForm>();
    TavrixTesting::TFrameLog Older;
    {
        // Construction alone makes this the newest log, so the next two draws count here and not
        // in Older.
        TavrixTesting::TFrameLog Newer;
        Form->Draw();
        Form->Draw();
        EXPECT_EQ(Newer.Count, 2);
        EXPECT_TRUE(Newer.Rgba.empty());
        EXPECT_THROW(Newer.PixelAt(0, 0), Exception);
        // Install makes an existing log the newest again; the third draw goes to it and Newer
        // stays at 2.
        Older.Install();
        Form->Draw();
        EXPECT_EQ(Newer.Count, 2);
    }
    // One draw in all reached Older. It also keeps its place after Newer's destruction, as the
    // captured draw below shows.
    EXPECT_EQ(Older.Count, 1);
    Older.Capture = true;
    Form->Draw();
    EXPECT_EQ(Older.PixelAt(0, 0), Green);
    Older.Reset();
    EXPECT_EQ(Older.Count, 0);
    EXPECT_EQ(Older.Width, 0);
    EXPECT_THROW(Older.PixelAt(0, 0), Exception);
    // Older is the newest log and about to be destroyed, so the log shared through TestSupport
    // takes its place first.
    TestSupport::Frames().Install();
}

class BoxLogTest : public ::testing::Test {
protected:
    // The tests replace the process-wide answerer, so each must put the default back. gtest runs
    // this even after a fatal assertion in the test body.
    void TearDown() override { TestSupport::InstallDefaultBoxAnswerer(); }
};

TEST_F(BoxLogTest, RecordsEachBoxWithItsOwnerTitleTextAndStyleAndDismissesItAtOnce) {
    const auto Owner = TestSupport::MakeForm<TRecordingForm>();
    const std::string Program = TAVRIX_TEST_PROGRAM;
    TavrixTesting::TBoxLog Log;
    ShowMessage("Pierwsza");
    EXPECT_EQ(MessageBoxA(Owner->Handle(), "Druga", "Tytuł", MB_OK | MB_ICONINFORMATION), IDOK);
    Exception Error("Trzecia");
    Application->ShowException(&Error);
    // Boxes without an owner of their own, from ShowMessage and ShowException, are expected with a
    // null owner, the program's name as title and plain MB_OK.
    const std::vector<TShownBox> Expected = {
        {nullptr, Program, "Pierwsza", MB_OK},
        {Owner->Handle(), "Tytuł", "Druga", MB_OK | MB_ICONINFORMATION},
        {nullptr, Program, "Trzecia", MB_OK}};
    EXPECT_EQ(Log.Shown, Expected);
    // Texts holds the same boxes in the same order as Shown, and Clear must empty both.
    EXPECT_EQ(Log.Texts, (std::vector<AnsiString>{"Pierwsza", "Druga", "Trzecia"}));
    Log.Clear();
    EXPECT_TRUE(Log.Shown.empty());
    EXPECT_TRUE(Log.Texts.empty());
}

TEST_F(BoxLogTest, TheNewestAnswererAnswersAndADestroyedLogLeavesAnotherAnswererInPlace) {
    int Asked = 0;
    {
        TavrixTesting::TBoxLog Older;
        TavrixTesting::TBoxLog Newer;
        ShowMessage("a");
        Older.Install();
        ShowMessage("b");
        EXPECT_EQ(Older.Texts, std::vector<AnsiString>{"b"});
        EXPECT_EQ(Newer.Texts, std::vector<AnsiString>{"a"});
        // Installed last, so it outranks both logs while they are destroyed at the end of the
        // block. It refers to the local Asked, and TearDown replaces it once the test body has
        // ended.
        TavrixTesting::SetBoxAnswerer([&Asked](const TShownBox &) {
            ++Asked;
            return true;
        });
    }
    // Reaches the lambda only if neither log's destructor removed an answerer that was not its
    // own.
    ShowMessage("c");
    EXPECT_EQ(Asked, 1);
}

} // namespace
