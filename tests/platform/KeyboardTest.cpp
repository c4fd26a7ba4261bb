// Real key presses (xdotool, through the X server) on a focused form: Win32 virtual-key
// codes, system keys, the modifier set of the key-down handler and its place before the hook,
// and the characters the key-downs type (WM_CHAR, WM_SYSCHAR), with a US and a Polish keymap.
#include "KeyMessages.h"
#include "RecordingForm.h"

#include "XTools.h"

#include <unistd.h>

#include <chrono>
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

using TestSupport::IsSideKey;

struct TKeyCase {
    const char *Keys; // as xdotool names them
    UINT Msg;
    WORD VirtualKey;
    TShiftState Shift;
};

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

    // Turns NumLock on or off: the keypad's 5 (keycode 84, which xdotool presses without asking
    // for NumLock) tells which it is.
    void SetNumLock(bool On) {
        for (int Turn = 0; Turn < 2; ++Turn) {
            ASSERT_NO_FATAL_FAILURE(Press("84"));
            const std::vector<TMessage> Downs = MainKeyDowns();
            ASSERT_EQ(Downs.size(), 1u);
            if ((Downs[0].WParam == VK_NUMPAD5) == On)
                return;
            Xdotool("key Num_Lock");
        }
        FAIL() << "NumLock did not change";
    }

    // Presses each case's keys: one key-down of the case's message and code, and the handler
    // ran with the case's modifiers.
    template <size_t Count> void ExpectCodes(const TKeyCase (&Cases)[Count]) {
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

    std::vector<std::pair<WORD, TShiftState>> Handled;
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
    ExpectCodes(Cases);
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

// Every key of a US keyboard but the modifiers and the locks, by the name xdotool gives its
// symbol: the punctuation keys by their place, the keypad with NumLock on (xdotool presses
// NumLock around KP_1) and off, the function keys, navigation, Pause and the Windows keys.
TEST_F(KeyboardTest, EveryKeyArrivesWithItsWin32Code) {
    const TKeyCase Cases[] = {
        {"semicolon", WM_KEYDOWN, VK_OEM_1, {}},
        {"slash", WM_KEYDOWN, VK_OEM_2, {}},
        {"shift+slash", WM_KEYDOWN, VK_OEM_2, ShiftOf({ssShift})},
        {"grave", WM_KEYDOWN, VK_OEM_3, {}},
        {"bracketleft", WM_KEYDOWN, VK_OEM_4, {}},
        {"backslash", WM_KEYDOWN, VK_OEM_5, {}},
        {"bracketright", WM_KEYDOWN, VK_OEM_6, {}},
        {"apostrophe", WM_KEYDOWN, VK_OEM_7, {}},
        {"comma", WM_KEYDOWN, VK_OEM_COMMA, {}},
        {"period", WM_KEYDOWN, VK_OEM_PERIOD, {}},
        {"94", WM_KEYDOWN, VK_OEM_102, {}}, // by its keycode: the ISO key beside the left Shift
        {"F2", WM_KEYDOWN, VK_F2, {}},
        {"F5", WM_KEYDOWN, VK_F5, {}},
        {"F11", WM_KEYDOWN, VK_F11, {}},
        {"F12", WM_KEYDOWN, VK_F12, {}},
        {"alt+F2", WM_SYSKEYDOWN, VK_F2, ShiftOf({ssAlt})},
        {"ctrl+alt+a", WM_KEYDOWN, 'A', ShiftOf({ssAlt, ssCtrl})}, // no system key on Win32
        {"Tab", WM_KEYDOWN, VK_TAB, {}},
        {"BackSpace", WM_KEYDOWN, VK_BACK, {}},
        {"space", WM_KEYDOWN, VK_SPACE, {}},
        {"Insert", WM_KEYDOWN, VK_INSERT, {}},
        {"Delete", WM_KEYDOWN, VK_DELETE, {}},
        {"Home", WM_KEYDOWN, VK_HOME, {}},
        {"End", WM_KEYDOWN, VK_END, {}},
        {"Prior", WM_KEYDOWN, VK_PRIOR, {}},
        {"Next", WM_KEYDOWN, VK_NEXT, {}},
        {"Left", WM_KEYDOWN, VK_LEFT, {}},
        {"Up", WM_KEYDOWN, VK_UP, {}},
        {"Right", WM_KEYDOWN, VK_RIGHT, {}},
        {"Down", WM_KEYDOWN, VK_DOWN, {}},
        {"Pause", WM_KEYDOWN, VK_PAUSE, {}},
        {"ctrl+Pause", WM_KEYDOWN, VK_CANCEL, ShiftOf({ssCtrl})},
        {"Menu", WM_KEYDOWN, VK_APPS, {}},
        {"133", WM_KEYDOWN, VK_LWIN, {}}, // by keycode: xdotool holds Super_L for Super_R
        {"134", WM_KEYDOWN, VK_RWIN, {}},
        {"KP_Add", WM_KEYDOWN, VK_ADD, {}},
    };
    // The keypad by keycode (xdotool presses NumLock for the keypad's digits by name, which
    // turns it on or off): its 1, 5, 0, decimal point and 9, with NumLock on and off.
    const TKeyCase NumLockOn[] = {
        {"87", WM_KEYDOWN, VK_NUMPAD1, {}}, {"84", WM_KEYDOWN, VK_NUMPAD5, {}},
        {"90", WM_KEYDOWN, VK_NUMPAD0, {}}, {"91", WM_KEYDOWN, VK_DECIMAL, {}},
        {"81", WM_KEYDOWN, VK_NUMPAD9, {}},
    };
    const TKeyCase NumLockOff[] = {
        {"87", WM_KEYDOWN, VK_END, {}},    {"84", WM_KEYDOWN, VK_CLEAR, {}},
        {"90", WM_KEYDOWN, VK_INSERT, {}}, {"91", WM_KEYDOWN, VK_DELETE, {}},
        {"81", WM_KEYDOWN, VK_PRIOR, {}},
    };
    ExpectCodes(Cases);
    ASSERT_NO_FATAL_FAILURE(SetNumLock(true));
    ExpectCodes(NumLockOn);
    ASSERT_NO_FATAL_FAILURE(SetNumLock(false));
    ExpectCodes(NumLockOff);
}

// Caps Lock, pressed twice to leave it off. (Print Screen's key-up is tested under a display
// without a window manager, in KeyProbeTest: openbox takes the key for itself.)
TEST_F(KeyboardTest, CapsLockHasItsCode) {
    ASSERT_NO_FATAL_FAILURE(Press("Caps_Lock Caps_Lock"));
    WaitFor([this] { return MainKeyDowns().size() >= 2; });
    const std::vector<TMessage> Downs = MainKeyDowns();
    ASSERT_EQ(Downs.size(), 2u);
    EXPECT_EQ(Downs[0].WParam, VK_CAPITAL);
    EXPECT_EQ(Downs[1].WParam, VK_CAPITAL);
}

// The key messages and characters of one press, in order: "down 41", "char 0061", "up 41".
std::vector<std::string> KeyAndCharacterMessages(const std::vector<TMessage> &Messages) {
    std::vector<std::string> Seen;
    for (const TMessage &Message : Messages)
        if (const std::string Line = TestSupport::KeyMessageText(Message); !Line.empty())
            Seen.push_back(Line);
    return Seen;
}

struct TCharacterCase {
    const char *Keys;
    std::vector<std::string> Messages; // as KeyAndCharacterMessages writes them
};

// What TranslateMessage makes of each key-down, between the key-down and its key-up: the
// layout's character with Shift (Shift+1 "!"), control characters for Ctrl, Enter, Escape,
// Backspace and Tab as Win32's US layout has them, WM_SYSCHAR with Alt, nothing for keys that
// type nothing.
TEST_F(KeyboardTest, KeyDownsTypeTheirCharactersBeforeTheirKeyUps) {
    const TCharacterCase Cases[] = {
        {"a", {"down 41", "char 0061", "up 41"}},
        {"shift+a", {"down 41", "char 0041", "up 41"}},
        {"shift+1", {"down 31", "char 0021", "up 31"}},
        {"shift+slash", {"down BF", "char 003F", "up BF"}},
        {"semicolon", {"down BA", "char 003B", "up BA"}},
        {"87", {"down 61", "char 0031", "up 61"}}, // the keypad's 1 with NumLock on
        {"space", {"down 20", "char 0020", "up 20"}},
        {"Return", {"down 0D", "char 000D", "up 0D"}},
        {"KP_Enter", {"down 0D", "char 000D", "up 0D"}},
        {"Escape", {"down 1B", "char 001B", "up 1B"}},
        {"BackSpace", {"down 08", "char 0008", "up 08"}},
        {"Tab", {"down 09", "char 0009", "up 09"}},
        {"ctrl+a", {"down 41", "char 0001", "up 41"}},
        {"ctrl+shift+z", {"down 5A", "char 001A", "up 5A"}},
        {"ctrl+bracketleft", {"down DB", "char 001B", "up DB"}},
        {"ctrl+Return", {"down 0D", "char 000A", "up 0D"}},
        {"ctrl+space", {"down 20", "char 0020", "up 20"}},
        {"ctrl+1", {"down 31", "up 31"}},
        {"ctrl+alt+a", {"down 41", "up 41"}},
        {"alt+a", {"sysdown 41", "syschar 0061", "up 41"}}, // xdotool lets Alt go first
        {"F5", {"down 74", "up 74"}},
        {"Delete", {"down 2E", "up 2E"}},
    };
    ASSERT_NO_FATAL_FAILURE(SetNumLock(true));
    for (const TCharacterCase &Case : Cases) {
        SCOPED_TRACE(Case.Keys);
        ASSERT_NO_FATAL_FAILURE(Press(Case.Keys));
        EXPECT_EQ(KeyAndCharacterMessages(Form->Messages), Case.Messages);
    }
    ASSERT_NO_FATAL_FAILURE(SetNumLock(false));
}

// The WM_CHARs of typed characters, lParam as its key-down's.
std::u16string TypedCharacters(const std::vector<TMessage> &Messages) {
    std::u16string Typed;
    for (const TMessage &Message : Messages)
        if (Message.Msg == WM_CHAR)
            Typed += static_cast<char16_t>(Message.WParam);
    return Typed;
}

// xdotool types a character the keymap lacks by giving its symbol to a spare key for the
// press: "ą" (aogonek) and a character outside the BMP, which comes as a surrogate pair. The
// loop must read each press before xdotool takes the key back: xdotool runs beside it.
TEST_F(KeyboardTest, ACharacterOfAnySymbolArrivesInUtf16) {
    Form->Messages.clear();
    StartXdotool("type --delay 100 'ą😀x'");
    ASSERT_TRUE(WaitFor([this] { return TypedCharacters(Form->Messages).size() >= 4; }))
        << testing::PrintToString(KeyAndCharacterMessages(Form->Messages));
    EXPECT_EQ(TypedCharacters(Form->Messages), u"ą\xD83D\xDE00x");
}

// Loads an XKB keymap into the test display for the test's time, and the one it had back after.
class TDisplayKeymap {
public:
    explicit TDisplayKeymap(const std::string &Layout) {
        Loaded = XTools::Run("xkbcomp -w0 $DISPLAY " + Saved + " && setxkbmap -print -layout " +
                             Layout + " | xkbcomp -w0 - $DISPLAY")
                     .Succeeded;
    }
    ~TDisplayKeymap() { XTools::Run("xkbcomp -w0 " + Saved + " $DISPLAY; rm -f " + Saved); }
    TDisplayKeymap(const TDisplayKeymap &) = delete;
    TDisplayKeymap &operator=(const TDisplayKeymap &) = delete;
    bool Loaded = false;

private:
    const std::string Saved = "/tmp/tavrix-keymap-" + std::to_string(::getpid()) + ".xkb";
};

// AltGr on the Polish layout: the key-down with Ctrl and Alt held and no system key, then the
// layout's letter, as on Windows; right Alt on the US layout is Alt. Punctuation keeps its
// codes on the Polish layout.
TEST_F(KeyboardTest, AltGrOnAPolishLayoutTypesItsLetters) {
    {
        const TDisplayKeymap Polish("pl");
        ASSERT_TRUE(Polish.Loaded) << "xkbcomp could not load the Polish keymap";
        // The keymap reaches the program as a mapping notice, read by the loop.
        TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(300));
        const TCharacterCase Cases[] = {
            {"ISO_Level3_Shift+a", {"down 41", "char 0105", "up 41"}},
            {"ISO_Level3_Shift+shift+a", {"down 41", "char 0104", "up 41"}},
            {"ISO_Level3_Shift+z", {"down 5A", "char 017C", "up 5A"}},
            {"shift+1", {"down 31", "char 0021", "up 31"}},
            {"semicolon", {"down BA", "char 003B", "up BA"}},
            {"bracketleft", {"down DB", "char 005B", "up DB"}},
        };
        for (const TCharacterCase &Case : Cases) {
            SCOPED_TRACE(Case.Keys);
            ASSERT_NO_FATAL_FAILURE(Press(Case.Keys));
            EXPECT_EQ(KeyAndCharacterMessages(Form->Messages), Case.Messages);
        }
        ASSERT_NO_FATAL_FAILURE(Press("ISO_Level3_Shift+a"));
        ASSERT_EQ(Handled.size(), 1u);
        EXPECT_EQ(Handled[0].second, ShiftOf({ssAlt, ssCtrl}));
    }
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(Press("Alt_R+a"));
    EXPECT_EQ(KeyAndCharacterMessages(Form->Messages),
              (std::vector<std::string>{"sysdown 41", "syschar 0061", "up 41"}));
}

} // namespace
