// Real pointer input (xdotool, through the X server) on a shown form: button messages with
// their key-state flags and client coordinates, Win32's double clicks, moves during a drag
// and both wheels; touchpad steps of a fraction of a notch, pushed as SDL events.
//
// Each case presses at its own point: a press near an earlier one within 500 ms would count
// as its double click.
#include "RecordingForm.h"

#include <string>
#include <vector>

namespace {

bool IsButtonMessage(UINT Msg) {
    return Msg >= WM_LBUTTONDOWN && Msg <= WM_MBUTTONDBLCLK;
}

class MouseTest : public ShownFormTest {
protected:
    std::vector<TMessage> ButtonMessages() const {
        std::vector<TMessage> Result;
        for (const TMessage &Message : Form->Messages)
            if (IsButtonMessage(Message.Msg))
                Result.push_back(Message);
        return Result;
    }

    // Starts the xdotool commands and runs the loop until `Count` messages `Msg` arrived. (SDL
    // times a double click by when it reads the presses, so the loop must keep up.)
    void Input(const std::string &Commands, UINT Msg, size_t Count = 1) {
        Form->Messages.clear();
        ASSERT_NO_FATAL_FAILURE(StartXdotool(Commands));
        ASSERT_TRUE(WaitFor([&] { return Form->Named(Msg).size() >= Count; }))
            << Commands << ": " << Form->Named(Msg).size() << " of " << Count << " arrived";
    }

    std::string MoveTo(int X, int Y) const {
        return "mousemove " + WindowArgument() + " " + std::to_string(X) + " " + std::to_string(Y) +
               " ";
    }
};

struct TPointerMessage {
    UINT Msg;
    WPARAM WParam;
    int X, Y;
};

std::vector<TPointerMessage> Seen(const std::vector<TMessage> &Messages) {
    std::vector<TPointerMessage> Result;
    for (const TMessage &Message : Messages)
        Result.push_back({Message.Msg, Message.WParam, SignedWord(LOWORD(Message.LParam)),
                          SignedWord(HIWORD(Message.LParam))});
    return Result;
}

bool operator==(const TPointerMessage &A, const TPointerMessage &B) {
    return A.Msg == B.Msg && A.WParam == B.WParam && A.X == B.X && A.Y == B.Y;
}

void PrintTo(const TPointerMessage &Message, std::ostream *Out) {
    *Out << "{0x" << std::hex << Message.Msg << ", wParam 0x" << Message.WParam << std::dec << ", ("
         << Message.X << ", " << Message.Y << ")}";
}

struct TButtonCase {
    int XButton;
    UINT Down, Up;
    WPARAM Flag;
    int X, Y;
};

TEST_F(MouseTest, ClickGivesDownWithItsButtonFlagAndUpWithNoneAtTheClientPoint) {
    const TButtonCase Cases[] = {
        {1, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 20, 15},
        {3, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 60, 45},
        {2, WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, 100, 75},
    };
    for (const TButtonCase &Case : Cases) {
        SCOPED_TRACE(Case.XButton);
        ASSERT_NO_FATAL_FAILURE(
            Input(MoveTo(Case.X, Case.Y) + "click " + std::to_string(Case.XButton), Case.Up));
        const std::vector<TPointerMessage> Expected = {{Case.Down, Case.Flag, Case.X, Case.Y},
                                                       {Case.Up, 0, Case.X, Case.Y}};
        EXPECT_EQ(Seen(ButtonMessages()), Expected);
    }
}

TEST_F(MouseTest, EverySecondQuickPressAtOnePointIsTheDoubleClick) {
    ASSERT_NO_FATAL_FAILURE(
        Input(MoveTo(150, 40) + "click --repeat 3 --delay 60 1", WM_LBUTTONUP, 3));
    const std::vector<TPointerMessage> Expected = {
        {WM_LBUTTONDOWN, MK_LBUTTON, 150, 40},   {WM_LBUTTONUP, 0, 150, 40},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, 150, 40}, {WM_LBUTTONUP, 0, 150, 40},
        {WM_LBUTTONDOWN, MK_LBUTTON, 150, 40},   {WM_LBUTTONUP, 0, 150, 40}};
    EXPECT_EQ(Seen(ButtonMessages()), Expected);
}

struct TSecondPressCase {
    const char *Why;
    int Distance;      // pixels right of the first press
    const char *Pause; // between the clicks, for xdotool's sleep
    UINT SecondPress;
};

TEST_F(MouseTest, SecondPressIsADoubleClickOnlyNearTheFirstAndSoonAfterIt) {
    const TSecondPressCase Cases[] = {
        {"one pixel away", 1, "0", WM_LBUTTONDBLCLK},
        {"twenty pixels away", 20, "0", WM_LBUTTONDOWN},
        {"after 600 ms", 0, "0.6", WM_LBUTTONDOWN},
    };
    int Y = 120;
    for (const TSecondPressCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        Y += 30;
        ASSERT_NO_FATAL_FAILURE(Input(MoveTo(40, Y) + "click 1 sleep " + Case.Pause + " " +
                                          MoveTo(40 + Case.Distance, Y) + "click 1",
                                      WM_LBUTTONUP, 2));
        const std::vector<TPointerMessage> Expected = {
            {WM_LBUTTONDOWN, MK_LBUTTON, 40, Y},
            {WM_LBUTTONUP, 0, 40, Y},
            {Case.SecondPress, MK_LBUTTON, 40 + Case.Distance, Y},
            {WM_LBUTTONUP, 0, 40 + Case.Distance, Y}};
        EXPECT_EQ(Seen(ButtonMessages()), Expected);
    }
}

TEST_F(MouseTest, MoveCarriesExactlyTheButtonsHeld) {
    ASSERT_NO_FATAL_FAILURE(
        Input(MoveTo(200, 200) + "mousedown 1 " + MoveTo(230, 210) + "mouseup 1", WM_LBUTTONUP));
    std::vector<TPointerMessage> MovesWhileHeld, OtherMoves;
    bool Held = false;
    for (const TMessage &Message : Form->Messages) {
        if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONUP)
            Held = Message.Msg == WM_LBUTTONDOWN;
        else if (Message.Msg == WM_MOUSEMOVE)
            (Held ? MovesWhileHeld : OtherMoves).push_back(Seen({Message})[0]);
    }
    for (const TPointerMessage &Move : OtherMoves)
        EXPECT_EQ(Move.WParam, 0u) << "a move with no button held";
    ASSERT_FALSE(MovesWhileHeld.empty());
    const TPointerMessage Last = {WM_MOUSEMOVE, MK_LBUTTON, 230, 210};
    EXPECT_EQ(MovesWhileHeld.back(), Last);
    for (const TPointerMessage &Move : MovesWhileHeld)
        EXPECT_EQ(Move.WParam, MK_LBUTTON);
}

TEST_F(MouseTest, DragBeyondTheTopLeftCornerGivesNegativeCoordinatesAsWords) {
    const XTools::TGeometry Client = XTools::Geometry(Window);
    ASSERT_GE(Client.X, 50);
    ASSERT_GE(Client.Y, 80);
    ASSERT_NO_FATAL_FAILURE(Input(MoveTo(30, 30) + "mousedown 1 mousemove " +
                                      std::to_string(Client.X - 50) + " " +
                                      std::to_string(Client.Y - 80) + " mouseup 1",
                                  WM_LBUTTONUP));
    std::vector<TMessage> Moves;
    for (const TMessage &Message : Form->Messages) {
        if (Message.Msg == WM_LBUTTONUP)
            break;
        if (Message.Msg == WM_MOUSEMOVE)
            Moves.push_back(Message);
    }
    ASSERT_FALSE(Moves.empty());
    EXPECT_EQ(Moves.back().WParam, MK_LBUTTON);
    EXPECT_EQ(LOWORD(Moves.back().LParam), 65486); // -50
    EXPECT_EQ(HIWORD(Moves.back().LParam), 65456); // -80
    // The window keeps the pointer while the button is held, so the release comes to it.
    const TMessage Up = Form->Named(WM_LBUTTONUP).front();
    EXPECT_EQ(SignedWord(LOWORD(Up.LParam)), -50);
    EXPECT_EQ(SignedWord(HIWORD(Up.LParam)), -80);
}

struct TModifierCase {
    const char *Key;
    WPARAM Flag;
};

TEST_F(MouseTest, ButtonMessagesCarryTheModifierHeldAtThePress) {
    const TModifierCase Cases[] = {{"shift", MK_SHIFT}, {"ctrl", MK_CONTROL}};
    int X = 250;
    for (const TModifierCase &Case : Cases) {
        SCOPED_TRACE(Case.Key);
        X += 30;
        Form->Messages.clear();
        // All of it is over before the loop reads the first event, as when the events queue
        // up behind a long frame: each message tells the state at its own event.
        Xdotool(MoveTo(X, 60) + "keydown " + Case.Key + " click 1 keyup " + Case.Key);
        ASSERT_TRUE(WaitFor([this] { return Form->Received(WM_LBUTTONUP); }));
        const std::vector<TPointerMessage> Expected = {
            {WM_LBUTTONDOWN, MK_LBUTTON | Case.Flag, X, 60}, {WM_LBUTTONUP, Case.Flag, X, 60}};
        EXPECT_EQ(Seen(ButtonMessages()), Expected);
    }
}

struct TWheelCase {
    int XButton;
    UINT Msg;
    short Delta;
};

TEST_F(MouseTest, WheelNotchesAreWheelDeltasWithTheScreenPoint) {
    const TWheelCase Cases[] = {
        {4, WM_MOUSEWHEEL, 120},
        {5, WM_MOUSEWHEEL, -120},
        {6, WM_MOUSEHWHEEL, -120},
        {7, WM_MOUSEHWHEEL, 120},
    };
    const XTools::TGeometry Client = XTools::Geometry(Window);
    for (const TWheelCase &Case : Cases) {
        SCOPED_TRACE(Case.XButton);
        ASSERT_NO_FATAL_FAILURE(
            Input(MoveTo(120, 90) + "click " + std::to_string(Case.XButton), Case.Msg));
        const std::vector<TMessage> Wheel = Form->Named(Case.Msg);
        ASSERT_EQ(Wheel.size(), 1u);
        EXPECT_EQ(SignedWord(HIWORD(Wheel[0].WParam)), Case.Delta);
        EXPECT_EQ(LOWORD(Wheel[0].WParam), 0) << "no button or modifier was held";
        // Unlike the button messages, the wheel's point is on the screen.
        EXPECT_EQ(LOWORD(Wheel[0].LParam), Client.X + 120);
        EXPECT_EQ(HIWORD(Wheel[0].LParam), Client.Y + 90);
        const UINT Other = Case.Msg == WM_MOUSEWHEEL ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
        EXPECT_FALSE(Form->Received(Other));
        EXPECT_TRUE(ButtonMessages().empty()) << "a wheel notch is no button press";
    }
}

struct TWheelStepCase {
    const char *Why;
    UINT Msg;
    std::vector<float> Steps;
    bool Flipped;
    std::vector<short> Deltas; // of the messages Msg, in order
};

// Touchpads scroll in fractions of a notch; the hook gets whole notches of WHEEL_DELTA each.
// Real SDL wheel events in SDL's queue, each case on a window of its own (the remainder of a
// notch belongs to the window).
TEST(WheelStepTest, FractionalStepsAddUpToWholeNotchesOfWheelDelta) {
    const std::vector<float> Tenths(10, 0.1f), Quarters(8, 0.25f), Fifths(5, 0.2f);
    const TWheelStepCase Cases[] = {
        {"ten tenths", WM_MOUSEWHEEL, Tenths, false, {120}},
        {"eight quarters", WM_MOUSEWHEEL, Quarters, false, {120, 120}},
        {"the remainder waits for the next steps",
         WM_MOUSEWHEEL,
         {0.7f, 0.7f, 0.7f},
         false,
         {120, 120}},
        {"backwards", WM_MOUSEWHEEL, {-0.5f, -0.5f, -0.5f}, false, {-120}},
        {"a reversal starts afresh",
         WM_MOUSEWHEEL,
         {0.9f, -0.5f, -0.5f, 0.6f, 0.4f},
         false,
         {-120, 120}},
        {"no whole notch", WM_MOUSEWHEEL, {0.6f, -0.3f, 0.7f}, false, {}},
        {"whole notches, one message each", WM_MOUSEWHEEL, {1, 1, -1}, false, {120, 120, -120}},
        {"a step of three notches", WM_MOUSEWHEEL, {3}, false, {120, 120, 120}},
        {"flipped", WM_MOUSEWHEEL, {0.5f, 0.5f, -1}, true, {-120, 120}},
        {"five fifths to the right", WM_MOUSEHWHEEL, Fifths, false, {120}},
        {"flipped to the left", WM_MOUSEHWHEEL, {1}, true, {-120}},
    };
    for (const TWheelStepCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        const auto Form = TestSupport::MakeForm<TRecordingForm>();
        Form->Handle();
        TavrixTesting::PushWheelSteps(*Form, Case.Msg, Case.Steps, Case.Flipped);
        // The events are queued already: the loop's first turn handles them all.
        TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(50));
        std::vector<short> Deltas;
        for (const TMessage &Message : Form->Named(Case.Msg)) {
            Deltas.push_back(SignedWord(HIWORD(Message.WParam)));
            EXPECT_EQ(LOWORD(Message.WParam), 0) << "no button or modifier was held";
        }
        EXPECT_EQ(Deltas, Case.Deltas);
        EXPECT_FALSE(Form->Received(Case.Msg == WM_MOUSEWHEEL ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL));
    }
}

TEST(WheelStepTest, PushWheelStepsRefusesOtherMessagesAndFormsWithoutAWindow) {
    const auto Form = TestSupport::MakeForm<TRecordingForm>();
    EXPECT_THROW(TavrixTesting::PushWheelSteps(*Form, WM_MOUSEWHEEL, {1}), Exception);
    Form->Handle();
    EXPECT_THROW(TavrixTesting::PushWheelSteps(*Form, WM_MOUSEMOVE, {1}), Exception);
}

} // namespace
