// Wheel steps of a fraction of a notch, as touchpads send them, queued as real events in the
// window system's queue: the hook gets whole notches of WHEEL_DELTA each.
#include "RecordingForm.h"

#include <cmath>
#include <vector>

namespace {

struct TWheelStepCase {
    const char *Why;
    UINT Msg;
    std::vector<float> Steps;
    bool Flipped;
    std::vector<short> Deltas; // of the messages Msg, in order
};

// Touchpads scroll in fractions of a notch; the hook gets whole notches of WHEEL_DELTA each.
// Real wheel events in the window system's queue, each case on a window of its own (the remainder
// of a notch belongs to the window).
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
        {"a step that is not a number counts for nothing",
         WM_MOUSEWHEEL,
         {std::nanf(""), 0.5f, std::nanf(""), 0.5f},
         false,
         {120}},
        {"a huge step is cut to a hundred notches",
         WM_MOUSEWHEEL,
         {1e10f},
         false,
         std::vector<short>(100, 120)},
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

// A hook may destroy its form at any notch: the notches left of the step go nowhere.
TEST(WheelStepTest, AFormDestroyedByItsFirstNotchGetsNoMore) {
    auto Form = TestSupport::MakeForm<TRecordingForm>();
    Form->Handle();
    int Heard = 0;
    Form->OnMessage = [&](const TMessage &Message) {
        if (Message.Msg == WM_MOUSEWHEEL && ++Heard == 1)
            Form.reset();
    };
    TavrixTesting::PushWheelSteps(*Form, WM_MOUSEWHEEL, {3});
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(Heard, 1);
    EXPECT_FALSE(Form);
}

TEST(WheelStepTest, PushWheelStepsRefusesOtherMessagesAndFormsWithoutAWindow) {
    const auto Form = TestSupport::MakeForm<TRecordingForm>();
    EXPECT_THROW(TavrixTesting::PushWheelSteps(*Form, WM_MOUSEWHEEL, {1}), Exception);
    Form->Handle();
    EXPECT_THROW(TavrixTesting::PushWheelSteps(*Form, WM_MOUSEMOVE, {1}), Exception);
}

} // namespace
