// The spin by the clock: ticks that come late or on a coarse clock turn the scene as far as the
// time that passed, on every path (X11, SDL's Wayland driver in OnNestedWeston.cpp, Windows).
#include "TestSupport.h"

#include "Tavrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class TSpinForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    void DrawScene() override {}
    using TTavrix::FPhi;
    using TTavrix::FRotationTimer;
};

struct TSpinRun {
    double DegreesPerSecond = 0; // the turn over the time the clamped ticks account for
    int Ticks = 0;
};

// Runs the real loop for about Time with the form's timer driving its ticks, each held back by
// Delay before it runs. The last tick stops the timer: a Windows timer whose handler takes
// longer than its interval is due again at once, and the loop would find no end of messages.
void RunTicks(TSpinForm &Form, std::chrono::milliseconds Time, std::chrono::milliseconds Delay,
              const std::function<void()> &OnTick) {
    const auto End = Clock::now() + Time;
    Form.FRotationTimer->SetOnTimer([&, End, Delay](TObject *Sender) {
        std::this_thread::sleep_for(Delay);
        OnTick();
        Form.FreeRotationTick(Sender);
        if (Clock::now() >= End)
            Form.FRotationTimer->SetEnabled(false);
    });
    Form.StartFreeRotation(10, 0, 0);
    ASSERT_TRUE(
        TavrixTesting::RunUntil([&] { return !Form.FRotationTimer->Enabled(); }, Time + 10s));
}

// A second of the real loop with the demo's spin (100 degrees a second by the nominal ticks),
// each tick held back by Delay before it runs.
TSpinRun Spin(std::chrono::milliseconds Delay, bool ByTime) {
    const auto Form = TestSupport::MakeForm<TSpinForm>();
    Form->SetSpinByTime(ByTime);
    std::vector<Clock::time_point> Ticks{Clock::now()};
    RunTicks(*Form, 1s, Delay, [&] { Ticks.push_back(Clock::now()); });
    // A tick later than 100 ms (a machine too busy) counts for 100 ms, as the spin counts it.
    double Milliseconds = 0;
    for (size_t Tick = 1; Tick < Ticks.size(); ++Tick)
        Milliseconds += std::min(
            std::chrono::duration<double, std::milli>(Ticks[Tick] - Ticks[Tick - 1]).count(),
            100.0);
    return {Form->FPhi / Milliseconds * 1000, static_cast<int>(Ticks.size()) - 1};
}

TEST(SpinByTime, LateTicksTurnByTheSameAnglePerSecondAsPromptOnes) {
    const TSpinRun Prompt = Spin(0ms, true), Late = Spin(25ms, true);
    ASSERT_GT(Prompt.Ticks, 0);
    EXPECT_LT(Late.Ticks * 3, Prompt.Ticks * 2) << "the ticks were not held back";
    EXPECT_NEAR(Prompt.DegreesPerSecond, 100, 2);
    EXPECT_NEAR(Late.DegreesPerSecond, Prompt.DegreesPerSecond, 0.02 * Prompt.DegreesPerSecond);
    RecordProperty("prompt_degrees_per_second", std::to_string(Prompt.DegreesPerSecond));
    RecordProperty("late_degrees_per_second", std::to_string(Late.DegreesPerSecond));
}

TEST(SpinByTime, OffEveryTickTurnsByTheNominalIntervalHoweverLate) {
    const auto Form = TestSupport::MakeForm<TSpinForm>();
    EXPECT_FALSE(Form->SpinByTime());
    int Ticks = 0;
    const auto Started = Clock::now();
    RunTicks(*Form, 300ms, 25ms, [&] { ++Ticks; });
    ASSERT_GT(Ticks, 0);
    EXPECT_FLOAT_EQ(Form->FPhi, static_cast<float>(Ticks)); // a degree a tick
    // The turn in real time: below 40 degrees a second with ticks 25 ms late, not 100.
    RecordProperty(
        "degrees_per_second",
        std::to_string(Form->FPhi / std::chrono::duration<double>(Clock::now() - Started).count()));
}

TEST(SpinByTime, TheFirstTickCountsFromTheStartAndAStallCountsFor100Milliseconds) {
    const auto Form = TestSupport::MakeForm<TSpinForm>();
    Form->SetSpinByTime(true);
    Form->StartFreeRotation(10, 0, 0); // a degree per 10 ms
    const auto Started = Clock::now();
    std::this_thread::sleep_for(30ms);
    Form->FreeRotationTick(nullptr);
    const double Waited = std::chrono::duration<double, std::milli>(Clock::now() - Started).count();
    EXPECT_GE(Form->FPhi, 3.0f);
    EXPECT_LE(Form->FPhi, std::min(Waited, 100.0) / 10 + 1e-3);
    // Suspended for a while: the spin goes on from where it was, 100 ms further at most.
    std::this_thread::sleep_for(300ms);
    const float Before = Form->FPhi;
    Form->FreeRotationTick(nullptr);
    EXPECT_FLOAT_EQ(Form->FPhi - Before, 10.0f);
    // Switched on again later, it counts from the switch.
    Form->SetSpinByTime(false);
    std::this_thread::sleep_for(200ms);
    Form->SetSpinByTime(true);
    const float Switched = Form->FPhi;
    Form->FreeRotationTick(nullptr);
    EXPECT_LT(Form->FPhi - Switched, 10.0f);
}

} // namespace
