// The keyboard focus as the hook hears it, with a window manager (openbox): WM_KILLFOCUS when
// another window takes the focus, WM_SETFOCUS when it comes back, once for each change.
#include "RecordingForm.h"

#include <string>
#include <vector>

namespace {

std::vector<UINT> FocusMessages(const TRecordingForm &Form) {
    std::vector<UINT> Result;
    for (const TMessage &Message : Form.Messages)
        if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS)
            Result.push_back(Message.Msg);
    return Result;
}

// Lets the messages of what the focus did so far come, then forgets them.
void Settle(TRecordingForm &A, TRecordingForm &B) {
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(200));
    A.Messages.clear();
    B.Messages.clear();
}

// The other window takes the focus through the window manager (xdotool windowactivate) or
// straight from the server (xdotool windowfocus, as a program's XSetInputFocus), then gives it
// back.
TEST_F(ShownFormTest, FocusTakenByAnotherWindowAndGivenBackIsToldOnceEach) {
    auto Other = TestSupport::MakeForm<TRecordingForm>();
    Other->Show();
    const unsigned long OtherWindow = TavrixTesting::NativeWindowId(*Other);
    ASSERT_TRUE(WaitFor([&] { return Other->Received(WM_PAINT); }));
    for (const std::string Command : {"windowactivate", "windowfocus"}) {
        SCOPED_TRACE(Command);
        Xdotool(Command + " --sync " + XTools::Id(Window));
        Settle(*Form, *Other);
        Xdotool(Command + " --sync " + XTools::Id(OtherWindow));
        EXPECT_TRUE(WaitFor([&] { return Form->Received(WM_KILLFOCUS); }));
        Xdotool(Command + " --sync " + XTools::Id(Window));
        EXPECT_TRUE(WaitFor([&] { return Form->Received(WM_SETFOCUS); }));
        EXPECT_TRUE(WaitFor([&] { return Other->Received(WM_KILLFOCUS); }));
        TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(200)); // a repeat
        EXPECT_EQ(FocusMessages(*Form), (std::vector<UINT>{WM_KILLFOCUS, WM_SETFOCUS}));
        EXPECT_EQ(FocusMessages(*Other), (std::vector<UINT>{WM_SETFOCUS, WM_KILLFOCUS}));
        for (const TMessage &Message : Form->Messages) {
            if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS) {
                EXPECT_EQ(Message.WParam, 0u);
            }
        }
    }
}

} // namespace
