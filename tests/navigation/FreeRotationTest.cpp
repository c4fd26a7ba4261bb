/*
 * Tests the camera turn that runs by itself, from StartFreeRotation or the demo form's start-up
 * until damping or a mouse click ends it. Where the number of steps matters, the tests call
 * FreeRotationTick directly, so no clock decides the result; one test hooks the timer's handler
 * instead and runs the real message loop. A tick turns by the current speeds, then takes the
 * damping's share off them, tests for the stop and, on a damped turn with info on, writes the
 * caption. The tables of cases on the fixture call Renew for each case, because the checks count
 * on angles of zero, the default damping and no frames drawn yet.
 */
#include "NavigationForm.h"
#include "Unit1.h"

#include <chrono>
#include <thread>
#include <vector>

using TestSupport::Frames;
using TestSupport::MakeForm;
using namespace std::chrono_literals;

namespace {

class FreeRotation : public TNavigationFixture {
protected:
    // Calls the timer's handler itself, so Count steps run back to back, and the size of each
    // follows from the interval set on the timer, not from the time that passed.
    void Tick(int Count = 1) {
        for (int I = 0; I < Count; ++I)
            Form->FreeRotationTick(nullptr);
    }
};

// A speed that reached 0 is exactly 0, never a tiny rest of the other sign.
void ExpectSpeed(float Speed, float Expected) {
    // A rest such as 1e-7 would pass the tolerance below, so zero is compared exactly.
    if (Expected == 0)
        EXPECT_EQ(Speed, 0.0f);
    else
        EXPECT_NEAR(Speed, Expected, 1e-6);
}

// A tick works with Interval / 100: at 20 ms a speed of 10 turns by 20 * 10 / 100 = 2 degrees, and
// a damping of 0.3 takes 20 * 0.3 / 100 = 0.06 off a speed of 20, which leaves 19.94.
struct TTickCase {
    unsigned Interval;
    float SpeedPhi, SpeedTheta, Damping;
    float TurnPhi, TurnTheta;
    float SpeedPhiAfter, SpeedThetaAfter;
};

// The turn uses the speed from before the slowing: 5 gives 0.5 degrees, not 0.45. Damping shrinks
// the size of a speed, so a negative one moves up towards zero, as -2 to -1.5 in the third case.
TEST_F(FreeRotation, ATickTurnsByIntervalTimesSpeedThenSlowsByTheDampingsShare) {
    const TTickCase Cases[] = {
        {10, 10, 0, 0, 1, 0, 10, 0},
        {20, 10, -5, 0, 2, -1, 10, -5}, // a longer interval turns further per tick
        {10, 5, -2, 5, 0.5f, -0.2f, 4.5f, -1.5f},
        {20, 20, 0, 0.3f, 4, 0, 19.94f, 0},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::Message()
                     << "interval " << Case.Interval << ", speeds " << Case.SpeedPhi << "/"
                     << Case.SpeedTheta << ", damping " << Case.Damping);
        Renew();
        Form->FRotationTimer->SetInterval(Case.Interval);
        Form->FPhi = 359.5f; // the turn itself never wraps
        Form->StartFreeRotation(Case.SpeedPhi, Case.SpeedTheta, Case.Damping);
        Tick();
        EXPECT_NEAR(Form->FPhi, 359.5f + Case.TurnPhi, 1e-4);
        EXPECT_NEAR(Form->FTheta, Case.TurnTheta, 1e-5);
        ExpectSpeed(Form->FSpeedPhi, Case.SpeedPhiAfter);
        ExpectSpeed(Form->FSpeedTheta, Case.SpeedThetaAfter);
        EXPECT_EQ(FramesDrawn(), 1);
        EXPECT_TRUE(Turning());
    }
}

// Each tick takes 0.03, and 20 / 0.03 is 666.7: tick 666 leaves about 0.02, which still turns, and
// tick 667 lands on zero. The angle is the sum of 0.1 * (20 - 0.03 * k) for k from 0 to 666, about
// 667.67 degrees.
TEST_F(FreeRotation, TheDefaultDampingStopsASpeedOf20OnTick667) {
    ASSERT_FLOAT_EQ(Form->SwobodneObrotyWygaszanie(), 0.3f);
    Form->StartFreeRotation(20, 0, -1);
    int Ticks = 0;
    // The limit of 1000 makes a turn that never stops fail on the count below and not hang the
    // test.
    while (Turning() && Ticks < 1000) {
        Tick();
        ++Ticks;
    }
    EXPECT_EQ(Ticks, 667);
    EXPECT_NEAR(Form->FPhi, 667.7, 0.05); // the sum of all steps, not wrapped
    EXPECT_EQ(Form->FSpeedPhi, 0.0f);
    EXPECT_EQ(FramesDrawn(), 667);
}

struct TLastStepCase {
    float SpeedPhi, SpeedTheta;
    float SpeedPhiAfter, SpeedThetaAfter;
    bool StillTurning;
};

// A speed smaller than the step becomes zero and does not change sign. The stop needs both speeds
// to be slow, and then it clears them: 0.035 alone leaves 0.005 and ends at 0, while the same
// 0.005 next to a speed of 4.97 is kept.
TEST_F(FreeRotation, AStepLargerThanTheSpeedLandsOnZeroAndBothSlowSpeedsStopTheTurn) {
    // The default damping takes 0.03 per tick of 10 ms.
    const TLastStepCase Cases[] = {
        {0.02f, 0, 0, 0, false},          {0.015f, -0.015f, 0, 0, false},
        {0.035f, 0, 0, 0, false}, // 0.005 left is below the stop threshold
        {5, 0.02f, 4.97f, 0, true},       {-5, -0.02f, -4.97f, 0, true},
        {5, 0.035f, 4.97f, 0.005f, true}, // one slow speed alone stops nothing
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.SpeedPhi << "/" << Case.SpeedTheta);
        Renew();
        Form->StartFreeRotation(Case.SpeedPhi, Case.SpeedTheta, -1);
        Tick();
        ExpectSpeed(Form->FSpeedPhi, Case.SpeedPhiAfter);
        ExpectSpeed(Form->FSpeedTheta, Case.SpeedThetaAfter);
        EXPECT_EQ(Turning(), Case.StillTurning);
    }
}

// The stop is tested inside the tick, after the turn, so even a start with nothing to turn runs
// the timer and draws once.
TEST_F(FreeRotation, ATurnWithoutSpeedsButWithDampingDrawsOneFrameAndStops) {
    Form->StartFreeRotation(0, 0, 0.5f);
    EXPECT_FLOAT_EQ(Form->SwobodneObrotyWygaszanie(), 0.5f);
    Tick();
    EXPECT_EQ(FramesDrawn(), 1);
    EXPECT_FALSE(Turning());
    EXPECT_EQ(Form->FPhi, 0.0f);
}

struct TUndampedCase {
    float Damping, SpeedPhi, SpeedTheta;
};

TEST_F(FreeRotation, WithoutDampingATurnNeverSlowsStopsOrWritesItsSpeed) {
    const TUndampedCase Cases[] = {{0, 0, 0}, {0, 3, -1}, {-0.5f, 3, -1}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::Message() << "damping " << Case.Damping << ", speeds "
                                        << Case.SpeedPhi << "/" << Case.SpeedTheta);
        Renew();
        // The setter has to bring in the negative damping: given to StartFreeRotation, a negative
        // value means "keep the old one", which is what the -1 on the next line relies on.
        Form->SetSwobodneObrotyWygaszanie(Case.Damping);
        Form->StartFreeRotation(Case.SpeedPhi, Case.SpeedTheta, -1);
        Form->FShowInfo = true;
        Form->SetCaption("before");
        Tick(10);
        EXPECT_EQ(FramesDrawn(), 10);
        EXPECT_TRUE(Turning());
        EXPECT_EQ(Form->FSpeedPhi, Case.SpeedPhi);
        EXPECT_EQ(Form->FSpeedTheta, Case.SpeedTheta);
        EXPECT_NEAR(Form->FPhi, Case.SpeedPhi, 1e-4); // ten ticks of a tenth of the speed
        EXPECT_NEAR(Form->FTheta, Case.SpeedTheta, 1e-4);
        // The caption belongs to the damped branch of the tick, so an undamped turn leaves it
        // alone even with info on.
        EXPECT_EQ(Form->Caption(), "before");
    }
}

struct TStartCase {
    bool FreeRotation;
    float SpeedPhi, SpeedTheta, Damping;
    float DampingAfter;
};

// The free rotation switch and zero speeds do not hold back a start from code. A damping of 0 is a
// real value and replaces the old one; only a negative one is passed over.
TEST_F(FreeRotation, StartingFromCodeAlwaysRunsTheTimerAndANegativeDampingKeepsTheOld) {
    const TStartCase Cases[] = {
        {true, 5, 5, -1, 0.3f},  {true, 5, 5, 0, 0},        {true, 5, 5, 0.7f, 0.7f},
        {false, 5, 5, -1, 0.3f}, {false, 0, 0, 0.5f, 0.5f}, {true, 0, 0, -1, 0.3f},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::Message()
                     << (Case.FreeRotation ? "free rotation, " : "") << Case.SpeedPhi << "/"
                     << Case.SpeedTheta << ", damping " << Case.Damping);
        Renew();
        Form->SetSwobodneObroty(Case.FreeRotation);
        Form->StartFreeRotation(Case.SpeedPhi, Case.SpeedTheta, Case.Damping);
        EXPECT_TRUE(Turning());
        EXPECT_EQ(Form->FSpeedPhi, Case.SpeedPhi);
        EXPECT_EQ(Form->FSpeedTheta, Case.SpeedTheta);
        EXPECT_FLOAT_EQ(Form->SwobodneObrotyWygaszanie(), Case.DampingAfter);
    }
}

struct TSpeedCaptionCase {
    bool ShowInfo;
    float SpeedPhi, SpeedTheta, Damping;
    const char *Caption; // null: the caption stays as it was
};

// In the second case the step leaves 0.005, the stop clears it, and the caption says 0; a caption
// written before the stop test would show 0.005.
TEST_F(FreeRotation, WithInfoOnADampedTickShowsTheSpeedsLeftAfterTheStopTest) {
    const TSpeedCaptionCase Cases[] = {
        {true, 5, -2, 5, "Szybkosc obrotow: Phi=4.5, Theta=-1.5"},
        {true, 0.035f, 0, 0.3f, "Szybkosc obrotow: Phi=0, Theta=0"},
        {false, 5, -2, 5, nullptr},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.SpeedPhi << "/" << Case.SpeedTheta
                                        << (Case.ShowInfo ? ", info on" : ", info off"));
        Renew();
        Form->FShowInfo = Case.ShowInfo;
        Form->SetCaption("before");
        Form->StartFreeRotation(Case.SpeedPhi, Case.SpeedTheta, Case.Damping);
        Tick();
        EXPECT_EQ(Form->Caption(), Case.Caption ? Case.Caption : "before");
    }
}

// The switches act on what the mouse may start, not on a turn already running. Damping is 0 here,
// so one tick at speed 5 turns by exactly half a degree.
TEST_F(FreeRotation, SwitchingFreeRotationOrMouseHandlingOffStopsNoRunningTurn) {
    Form->StartFreeRotation(5, 0, 0);
    Form->SetSwobodneObroty(false);
    EXPECT_TRUE(Turning());
    Form->SetObslugaMyszy(false);
    EXPECT_TRUE(Turning());
    Tick();
    EXPECT_FLOAT_EQ(Form->FPhi, 0.5f);
}

TEST_F(FreeRotation, WithoutFreeRotationAFlickStartsNoTurnButCodeDoes) {
    Form->SetSwobodneObroty(false);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 110, 100);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 130, 100);
    Send(WM_LBUTTONUP, 0, 130, 100);
    // The speed is the last move's travel, 130 - 110. It is recorded although free rotation is
    // off, so the release alone decides that no turn starts.
    ASSERT_EQ(Form->FSpeedPhi, 20.0f);
    EXPECT_FALSE(Turning());
    Form->StartFreeRotation(1, 0, -1);
    EXPECT_TRUE(Turning());
}

// The real message loop on a loaded machine: ticks come, on the UI thread, never closer than the
// interval (less a little slack for the clock reads), and end with the timer. Each tick is noted
// as it arrives: the timer spaces its calls, while the frames they draw can be held back by a
// busy rasteriser.
TEST_F(FreeRotation, TheRealTimerTicksOnTheUiThreadAtMostOncePerIntervalUntilItStops) {
    using Clock = std::chrono::steady_clock;
    struct TTick {
        Clock::time_point At;
        std::thread::id Thread;
    };
    std::vector<TTick> Ticks;
    // Takes the place of the form's own handler, so it has to pass each tick on or nothing would
    // turn. The time is noted before the call, which keeps the drawing out of it.
    Form->FRotationTimer->SetOnTimer([&](TObject *Sender) {
        Ticks.push_back({Clock::now(), std::this_thread::get_id()});
        Form->FreeRotationTick(Sender);
    });
    // Read before the start, so that the first tick too can be measured against a whole interval.
    const auto Started = Clock::now();
    Form->StartFreeRotation(10, 0, 0);
    // The condition is never true: the loop simply runs for the whole 500 ms.
    TavrixTesting::RunUntil([] { return false; }, 500ms);

    ASSERT_FALSE(Ticks.empty());
    EXPECT_FLOAT_EQ(Form->FPhi, static_cast<float>(Ticks.size())); // a degree a tick
    // At least one frame per tick, not exactly one, since the running loop may draw for other
    // reasons.
    EXPECT_GE(FramesDrawn(), static_cast<int>(Ticks.size()));
    const auto Shortest = std::chrono::milliseconds(Form->FRotationTimer->Interval()) - 500us;
    auto Previous = Started;
    for (const auto &Tick : Ticks) {
        EXPECT_EQ(Tick.Thread, std::this_thread::get_id());
        EXPECT_GE(Tick.At - Previous, Shortest)
            << std::chrono::duration<double, std::milli>(Tick.At - Previous).count() << " ms";
        Previous = Tick.At;
    }

    // The timer goes off before the body ends also because its handler writes to the local Ticks
    // by reference.
    Form->FRotationTimer->SetEnabled(false);
    Frames().Reset();
    const float Stopped = Form->FPhi;
    TavrixTesting::RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(Frames().Count, 0);
    EXPECT_EQ(Form->FPhi, Stopped);
}

// The demo form with its turn in the open; its scene is the real one.
class TDemoForm : public TForm1 {
public:
    using TForm1::FPhi;
    using TForm1::FRotationTimer;
    using TForm1::TForm1;
};

struct TDemoClickCase {
    int Ticks;
    float Spun, AfterClick;
};

// The spin adds one degree a tick without wrapping, and the click's release takes off 360 once:
// 400 becomes 40, but 1000 becomes 640, not 280. Press and release share one point, so the click
// adds no turn of its own. All values are whole numbers, which a float holds exactly.
TEST(DemoNavigation, AClickCommitsTheStartUpSpinWrappedOnce) {
    const TDemoClickCase Cases[] = {{400, 400, 40}, {1000, 1000, 640}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Ticks);
        const auto Form = MakeForm<TDemoForm>();
        ASSERT_TRUE(Form->FRotationTimer->Enabled());
        for (int I = 0; I < Case.Ticks; ++I)
            Form->FreeRotationTick(nullptr);
        EXPECT_EQ(Form->FPhi, Case.Spun);
        Form->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(517, 233));
        Form->Perform(WM_LBUTTONUP, 0, At(517, 233));
        EXPECT_EQ(Form->FPhi, Case.AfterClick);
        EXPECT_FALSE(Form->FRotationTimer->Enabled());
    }
}

} // namespace
