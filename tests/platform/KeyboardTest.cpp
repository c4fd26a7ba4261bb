// Real key presses (xdotool, through the X server) on a focused form: Win32 virtual-key
// codes, system keys, the modifier set of the key-down handler and its place before the hook.
#include "RecordingForm.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

TShiftState ShiftOf(std::initializer_list<TShiftStateElement> Elements) {
    TShiftState Shift;
    for (const TShiftStateElement Element : Elements)
        Shift << Element;
    return Shift;
}

bool IsKeyDown(UINT Msg) {
    return Msg == WM_KEYDOWN || Msg == WM_SYSKEYDOWN;
}
bool IsKeyUp(UINT Msg) {
    return Msg == WM_KEYUP || Msg == WM_SYSKEYUP;
}

// Not the key a case is about: modifiers it holds, and the NumLock that xdotool presses
// around keypad keys.
bool IsSideKey(WPARAM Key) {
    return Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU || Key == VK_NUMLOCK;
}

class KeyboardTest : public ShownFormTest {
protected:
    void SetUp() override {
        ShownFormTest::SetUp();
        Form->OnKeyDown = [this](TObject *, WORD &Key, TShiftState Shift) {
            if (!IsSideKey(Key))
                Handled.emplace_back(Key, Shift);
        };
    }

    // Presses the keys and waits until the main key is released again. xdotool has pressed and
    // released everything before the loop reads the first event, as when the events queue up
    // behind a long frame: what a message says must be the state at its own key press.
    void Press(const std::string &Keys) {
        Form->Messages.clear();
        Handled.clear();
        Xdotool("key " + Keys);
        ASSERT_TRUE(WaitFor([this] {
            for (const TMessage &Message : Form->Messages)
                if (IsKeyUp(Message.Msg) && !IsSideKey(Message.WParam))
                    return true;
            return false;
        })) << Keys
            << ": no key-up arrived";
    }

    std::vector<TMessage> MainKeyDowns() const {
        std::vector<TMessage> Downs;
        for (const TMessage &Message : Form->Messages)
            if (IsKeyDown(Message.Msg) && !IsSideKey(Message.WParam))
                Downs.push_back(Message);
        return Downs;
    }

    std::vector<std::pair<WORD, TShiftState>> Handled;
};

struct TKeyCase {
    const char *Keys; // as xdotool names them
    UINT Msg;
    WORD VirtualKey;
    TShiftState Shift;
};

TEST_F(KeyboardTest, KeysArriveAsWin32VirtualKeysWithTheirModifiers) {
    const TKeyCase Cases[] = {
        {"a", WM_KEYDOWN, 'A', {}},
        {"shift+a", WM_KEYDOWN, 'A', ShiftOf({ssShift})},
        {"ctrl+a", WM_KEYDOWN, 'A', ShiftOf({ssCtrl})},
        {"alt+a", WM_SYSKEYDOWN, 'A', ShiftOf({ssAlt})},
        {"1", WM_KEYDOWN, '1', {}},
        {"0", WM_KEYDOWN, '0', {}},
        {"equal", WM_KEYDOWN, VK_OEM_PLUS, {}},
        {"shift+equal", WM_KEYDOWN, VK_OEM_PLUS, ShiftOf({ssShift})},
        {"minus", WM_KEYDOWN, VK_OEM_MINUS, {}},
        {"KP_Add", WM_KEYDOWN, VK_ADD, {}},
        {"KP_Subtract", WM_KEYDOWN, VK_SUBTRACT, {}},
        {"Return", WM_KEYDOWN, VK_RETURN, {}},
        {"KP_Enter", WM_KEYDOWN, VK_RETURN, {}},
        {"Escape", WM_KEYDOWN, VK_ESCAPE, {}},
        {"F1", WM_KEYDOWN, VK_F1, {}},
        {"F10", WM_SYSKEYDOWN, VK_F10, {}}, // a system key on Win32 too
    };
    for (const TKeyCase &Case : Cases) {
        SCOPED_TRACE(Case.Keys);
        ASSERT_NO_FATAL_FAILURE(Press(Case.Keys));
        const std::vector<TMessage> Downs = MainKeyDowns();
        ASSERT_EQ(Downs.size(), 1u);
        EXPECT_EQ(Downs[0].Msg, Case.Msg);
        EXPECT_EQ(Downs[0].WParam, Case.VirtualKey);
        ASSERT_EQ(Handled.size(), 1u);
        EXPECT_EQ(Handled[0].first, Case.VirtualKey);
        EXPECT_EQ(Handled[0].second, Case.Shift);
    }
}

TEST_F(KeyboardTest, KeyDownHandlerRunsBeforeTheHookAndItsKeyIsWhatTheHookSees) {
    std::vector<std::string> Order;
    Form->OnKeyDown = [&Order](TObject *, WORD &Key, TShiftState) {
        if (Key == 'A') {
            Order.push_back("handler A");
            Key = 'B';
        }
    };
    Form->OnMessage = [&Order](const TMessage &Message) {
        if (IsKeyDown(Message.Msg) || IsKeyUp(Message.Msg))
            Order.push_back(std::string(IsKeyDown(Message.Msg) ? "hook down " : "hook up ") +
                            static_cast<char>(Message.WParam));
    };
    ASSERT_NO_FATAL_FAILURE(Press("a"));
    // The key-up is not the handler's and keeps the key.
    const std::vector<std::string> Expected = {"handler A", "hook down B", "hook up A"};
    EXPECT_EQ(Order, Expected);
}

} // namespace
