// A form that records every message its hook sees (after the base handling, as a real form's
// hook would look at it), and a fixture that shows one on the real display with the focus.
#pragma once

#include "FormResource.h"
#include "TestSupport.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <vector>

class TRecordingForm : public TForm {
public:
    using TForm::TForm;

    static const TFormResource &FormResource() {
        // a three-byte UTF-8 character in the title
        static const TFormResource Resource =
            TestSupport::Resource(100, 80, 400, 300, "Próba – okno");
        return Resource;
    }

    std::vector<TMessage> Messages;
    // Called for each message after it is recorded.
    std::function<void(const TMessage &)> OnMessage;

    // The messages with this Msg, in order of arrival.
    std::vector<TMessage> Named(UINT Msg) const {
        std::vector<TMessage> Result;
        for (const TMessage &Message : Messages)
            if (Message.Msg == Msg)
                Result.push_back(Message);
        return Result;
    }
    bool Received(UINT Msg) const { return !Named(Msg).empty(); }

protected:
    void WndProc(TMessage &Message) override {
        TForm::WndProc(Message);
        Messages.push_back(Message);
        if (OnMessage)
            OnMessage(Message);
    }
};

// Long enough for a loaded 2-core machine; the tests only wait this long when they fail.
constexpr std::chrono::milliseconds EventTimeout{4000};

inline bool WaitFor(const std::function<bool()> &Done) {
    return TavrixTesting::RunUntil(Done, EventTimeout);
}

namespace Tavrix {
// gtest's printer for modifier sets: "{ssShift, ssCtrl}" (in the set's namespace, where gtest
// looks for it).
inline void PrintTo(const TShiftState &Shift, std::ostream *Out) {
    static const char *const Names[] = {"ssShift", "ssAlt",    "ssCtrl",  "ssLeft",
                                        "ssRight", "ssMiddle", "ssDouble"};
    *Out << '{';
    const char *Separator = "";
    for (int Element = ssShift; Element <= ssDouble; ++Element)
        if (Shift.Contains(static_cast<TShiftStateElement>(Element))) {
            *Out << Separator << Names[Element];
            Separator = ", ";
        }
    *Out << '}';
}
} // namespace Tavrix

inline short SignedWord(WORD Word) {
    return static_cast<short>(Word);
}

// The window manager has framed the form's window, the form has fitted its outer size to the
// resource, and the hook has heard the client size that left.
inline bool FrameFitted(const TRecordingForm &Form, unsigned long Window) {
    const TFormResource &Resource = TRecordingForm::FormResource();
    const XTools::TGeometry Client = XTools::Geometry(Window);
    const XTools::TFrameExtents Frame = XTools::FrameExtents(Window);
    const std::vector<TMessage> Sizes = Form.Named(WM_SIZE);
    return Frame.Top > 0 && Client.Width + Frame.Left + Frame.Right == Resource.Width &&
           Client.Height + Frame.Top + Frame.Bottom == Resource.Height && !Sizes.empty() &&
           LOWORD(Sizes.back().LParam) == Client.Width &&
           HIWORD(Sizes.back().LParam) == Client.Height;
}

// A shown, painted and focused recording form; its messages so far are cleared.
class ShownFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = TestSupport::MakeForm<TRecordingForm>();
        Form->Show();
        Window = TavrixTesting::NativeWindowId(*Form);
        ASSERT_NE(Window, 0u);
        ASSERT_TRUE(WaitFor([this] { return Form->Received(WM_PAINT); })) << "never painted";
        // The form fits its outer size to the frame once the window manager has put it
        // around the window; tests of window messages start after that. (When it never
        // happens, FormWindowTest says so: here it only costs the wait.)
        TavrixTesting::RunUntil([this] { return FrameFitted(*Form, Window); },
                                std::chrono::seconds(1));
        ASSERT_TRUE(XTools::Activate(Window));
        Form->Messages.clear();
    }

    // Runs an xdotool command line (without the program name) and asserts that it worked.
    void Xdotool(const std::string &Arguments) {
        ASSERT_TRUE(XTools::Run("xdotool " + Arguments).Succeeded) << Arguments;
    }

    // Starts xdotool and returns at once, so that the loop reads each event as it comes, as in
    // a program that keeps up with its user.
    void StartXdotool(const std::string &Arguments) {
        ASSERT_EQ(TestSupport::Shell("xdotool " + Arguments + " >/dev/null 2>&1 &"), 0)
            << Arguments;
    }

    std::string WindowArgument() const { return "--window " + XTools::Id(Window); }

    TestSupport::TFormPtr<TRecordingForm> Form;
    unsigned long Window = 0;
};
