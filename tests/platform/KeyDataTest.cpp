// The lParam of real key presses (xdotool, through the X server): the key's scan code, the Alt
// bit of system keys, the previous-state and release bits, and a held key's auto-repeat, which
// Win32 sends as repeated key-downs with no key-up between them.
#include "KeyMessages.h"
#include "RecordingForm.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr LPARAM AltBit = LPARAM(1) << 29, PreviousBit = LPARAM(1) << 30,
                 ReleaseBit = LPARAM(1) << 31;

unsigned ScanCode(LPARAM Data) {
    return static_cast<unsigned>((Data >> 16) & 0xFF);
}

using TestSupport::IsSideKey;

class KeyDataTest : public ShownFormTest {
protected:
    // The messages of the key's own (no side key's), in order.
    std::vector<TMessage> KeyMessages(WORD Key) const {
        std::vector<TMessage> Messages;
        for (const TMessage &Message : Form->Messages)
            if (TestSupport::IsCharacterMessage(Message.Msg) ||
                ((Message.Msg >= WM_KEYDOWN && Message.Msg <= WM_SYSKEYUP) &&
                 Message.WParam == Key))
                Messages.push_back(Message);
        return Messages;
    }

    int KeyUps(WORD Key) const {
        int Ups = 0;
        for (const TMessage &Message : Form->Messages)
            Ups += (Message.Msg == WM_KEYUP || Message.Msg == WM_SYSKEYUP) && Message.WParam == Key;
        return Ups;
    }

    bool KeyUpArrived(WORD Key) const { return KeyUps(Key) > 0; }
};

struct TDataCase {
    const char *Keys; // as xdotool names them
    WORD Key;
    unsigned ScanCode; // the key's USB usage, as SDL's scan codes number the keys
    bool System;
};

// Each key's scan code in its key-down, its characters and its key-up alike; Alt's bit in a
// system key's; the key-up's previous-state and release bits.
TEST_F(KeyDataTest, EveryMessageOfAKeyCarriesItsScanCodeAndItsBits) {
    const TDataCase Cases[] = {
        {"a", 'A', 4, false},
        {"z", 'Z', 29, false},
        {"1", '1', 30, false},
        {"Return", VK_RETURN, 40, false},
        {"Escape", VK_ESCAPE, 41, false},
        {"space", VK_SPACE, 44, false},
        {"F1", VK_F1, 58, false},
        {"Left", VK_LEFT, 80, false},
        {"Delete", VK_DELETE, 76, false},
        {"KP_Enter", VK_RETURN, 88, false},
        {"alt+a", 'A', 4, true},
        {"alt+F2", VK_F2, 59, true},
    };
    for (const TDataCase &Case : Cases) {
        SCOPED_TRACE(Case.Keys);
        Form->Messages.clear();
        Xdotool("key " + std::string(Case.Keys));
        ASSERT_TRUE(WaitFor([&] { return KeyUpArrived(Case.Key); })) << "no key-up arrived";
        const std::vector<TMessage> Messages = KeyMessages(Case.Key);
        ASSERT_GE(Messages.size(), 2u);
        const TMessage &Down = Messages.front(), &Up = Messages.back();
        EXPECT_EQ(Down.Msg, Case.System ? WM_SYSKEYDOWN : WM_KEYDOWN);
        EXPECT_EQ(ScanCode(Down.LParam), Case.ScanCode);
        EXPECT_EQ((Down.LParam & AltBit) != 0, Case.System);
        EXPECT_EQ(Down.LParam & (PreviousBit | ReleaseBit), 0);
        EXPECT_EQ(Down.LParam & 0xFFFF, 1); // the repeat count
        for (size_t At = 1; At + 1 < Messages.size(); ++At)
            EXPECT_EQ(Messages[At].LParam, Down.LParam) << "character " << At;
        EXPECT_EQ(ScanCode(Up.LParam), Case.ScanCode);
        EXPECT_EQ(Up.LParam & (PreviousBit | ReleaseBit), PreviousBit | ReleaseBit);
    }
}

// A held key repeats as key-downs alone, each with the previous-state bit and the key's
// character; one key-up ends it.
TEST_F(KeyDataTest, AHeldKeyRepeatsItsKeyDownWithoutKeyUps) {
    const auto KeyDowns = [this] {
        int Downs = 0;
        for (const TMessage &Message : KeyMessages('A'))
            Downs += Message.Msg == WM_KEYDOWN;
        return Downs;
    };
    Xdotool("keydown a");
    const bool Repeated = WaitFor([&] { return KeyDowns() >= 4; });
    Xdotool("keyup a");
    ASSERT_TRUE(Repeated) << "the held key did not repeat";
    ASSERT_TRUE(WaitFor([this] { return KeyUpArrived('A'); })) << "no key-up arrived";
    std::vector<std::string> Seen;
    const std::vector<TMessage> Messages = KeyMessages('A');
    for (size_t At = 0; At < Messages.size(); ++At) {
        const TMessage &Message = Messages[At];
        Seen.push_back(TestSupport::KeyMessageText(Message));
        if (Message.Msg == WM_KEYDOWN) {
            EXPECT_EQ((Message.LParam & PreviousBit) != 0, At > 0) << "key-down " << At;
        }
    }
    // Down and character pairs, then the one key-up.
    ASSERT_GE(Seen.size(), 9u);
    for (size_t At = 0; At + 1 < Seen.size(); At += 2) {
        EXPECT_EQ(Seen[At], "down 41") << At;
        EXPECT_EQ(Seen[At + 1], "char 0061") << At;
    }
    EXPECT_EQ(Seen.back(), "up 41");
}

// A key let go and pressed again at once is two presses: a key-up, then a new key-down without
// the previous-state bit, though X gives the key-up and the key-down the same time.
TEST_F(KeyDataTest, AKeyLetGoAndPressedAgainAtOnceIsTwoPresses) {
    if (const char *Backend = std::getenv("TAVRIX_BACKEND");
        Backend && Backend == std::string("sdl2"))
        GTEST_SKIP() << "SDL 2.26 takes the key-up for its auto-repeat and drops it";
    Xdotool("keydown --delay 0 a keyup --delay 0 a keydown --delay 0 a keyup --delay 0 a");
    ASSERT_TRUE(WaitFor([this] { return KeyUps('A') >= 2; })) << "the second key-up never came";
    std::vector<std::string> Seen;
    bool Repeated = false;
    for (const TMessage &Message : KeyMessages('A')) {
        // The server's auto-repeat may come between if xdotool stalls under load: its repeated
        // key-down and character are left out.
        if (Message.Msg == WM_KEYDOWN)
            Repeated = (Message.LParam & PreviousBit) != 0;
        if (!Repeated || Message.Msg == WM_KEYUP)
            Seen.push_back(TestSupport::KeyMessageText(Message));
    }
    const std::vector<std::string> Expected = {"down 41", "char 0061", "up 41",
                                               "down 41", "char 0061", "up 41"};
    EXPECT_EQ(Seen, Expected);
}

// A key that went down on the form and was let go while another window had the focus is no
// longer held: pressed again once the form has the focus back, it is a new press.
TEST_F(KeyDataTest, AKeyLetGoElsewhereIsANewPressWhenTheFocusComesBack) {
    Xdotool("keydown shift");
    ASSERT_TRUE(WaitFor([this] { return Form->Received(WM_KEYDOWN); })) << "no key-down arrived";
    Xdotool("windowminimize --sync " + XTools::Id(Window));
    Xdotool("keyup shift");
    ASSERT_TRUE(XTools::Activate(Window));
    Form->Messages.clear();
    Xdotool("key shift");
    ASSERT_TRUE(WaitFor([this] { return KeyUpArrived(VK_SHIFT); })) << "no key-up arrived";
    const std::vector<TMessage> Downs = Form->Named(WM_KEYDOWN);
    ASSERT_FALSE(Downs.empty());
    EXPECT_EQ(Downs.back().WParam, VK_SHIFT);
    EXPECT_EQ(Downs.back().LParam & PreviousBit, 0) << "taken for a repeat";
}

} // namespace
