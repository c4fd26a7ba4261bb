// Window timers in the real message loop: where and how often they tick, stopping them
// (also from a handler), restarting on a new interval, and a loop that sleeps when idle.
// Only loose bounds on time: periods are measured by the benchmarks.
#include "TavrixTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// steady_clock and the loop's own reading of it may differ by this much.
constexpr auto ClockSlack = std::chrono::microseconds(500);
constexpr milliseconds Patience{3000};

// Runs the loop for this long whatever happens.
void RunFor(milliseconds Time) {
    TavrixTesting::RunUntil([] { return false; }, Time);
}

struct TTick {
    Clock::time_point At;
    std::thread::id Thread;
};

class TimerTest : public ::testing::Test {
protected:
    // A timer that records its ticks.
    std::unique_ptr<TTimer> RecordingTimer(unsigned Interval, std::vector<TTick> &Ticks) {
        auto Timer = std::make_unique<TTimer>(nullptr);
        Timer->SetInterval(Interval);
        Timer->SetOnTimer([&Ticks](TObject *) {
            Ticks.push_back({Clock::now(), std::this_thread::get_id()});
        });
        return Timer;
    }
};

TEST_F(TimerTest, TicksComeOnTheUiThreadNeverCloserThanTheIntervalAndStopWhenDisabled) {
    std::vector<TTick> Ticks;
    const Clock::time_point Started = Clock::now();
    const auto Timer = RecordingTimer(10, Ticks);
    ASSERT_TRUE(TavrixTesting::RunUntil([&] { return Ticks.size() >= 15; }, Patience));

    Clock::time_point Previous = Started;
    for (const TTick &Tick : Ticks) {
        EXPECT_EQ(Tick.Thread, std::this_thread::get_id());
        EXPECT_GE(Tick.At - Previous, milliseconds(10) - ClockSlack);
        Previous = Tick.At;
    }

    Timer->SetEnabled(false);
    const size_t Seen = Ticks.size();
    RunFor(milliseconds(100));
    EXPECT_EQ(Ticks.size(), Seen);
}

TEST_F(TimerTest, HandlerThatDisablesItsTimerGetsNoFurtherTick) {
    TTimer Timer(nullptr);
    int Count = 0;
    Timer.SetInterval(10);
    Timer.SetOnTimer([&](TObject *Sender) {
        EXPECT_EQ(Sender, &Timer);
        if (++Count == 3)
            Timer.SetEnabled(false);
    });
    ASSERT_TRUE(TavrixTesting::RunUntil([&] { return Count >= 3; }, Patience));
    RunFor(milliseconds(100));
    EXPECT_EQ(Count, 3);
    EXPECT_FALSE(Timer.Enabled());
}

// A handler's exception is the program's to handle, whichever call of the system ran it.
TEST_F(TimerTest, AnExceptionFromAHandlerReachesTheCallerOfTheLoop) {
    TTimer Timer(nullptr);
    Timer.SetInterval(10);
    Timer.SetOnTimer([&](TObject *) {
        Timer.SetEnabled(false);
        throw Exception("the tick failed");
    });
    try {
        TavrixTesting::RunUntil([] { return false; }, Patience);
        ADD_FAILURE() << "the loop ran to its end";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), "the tick failed");
    }
}

TEST_F(TimerTest, TimerDestroyedByAnEarlierHandlerOfTheSameTurnDoesNotFire) {
    std::vector<TTick> SecondTicks;
    std::unique_ptr<TTimer> Second;
    TTimer First(nullptr);
    bool FirstFired = false;
    First.SetInterval(10);
    First.SetOnTimer([&](TObject *) {
        FirstFired = true;
        First.SetEnabled(false);
        Second.reset();
    });
    // Started after the first, it comes after it in the turn.
    Second = RecordingTimer(10, SecondTicks);
    // Both are overdue when the loop looks next, so both are due in its first turn.
    std::this_thread::sleep_for(milliseconds(30));
    ASSERT_TRUE(TavrixTesting::RunUntil([&] { return FirstFired; }, Patience));
    RunFor(milliseconds(50));
    EXPECT_TRUE(SecondTicks.empty());
}

TEST_F(TimerTest, NewIntervalCountsFromTheChange) {
    std::vector<TTick> Ticks;
    const auto Timer = RecordingTimer(100, Ticks);
    RunFor(milliseconds(60));
    ASSERT_TRUE(Ticks.empty());
    const Clock::time_point Changed = Clock::now();
    Timer->SetInterval(150);
    ASSERT_TRUE(TavrixTesting::RunUntil([&] { return !Ticks.empty(); }, Patience));
    // Without the restart it would have ticked 100 or 150 ms after it was started.
    EXPECT_GE(Ticks[0].At - Changed, milliseconds(150) - ClockSlack);
}

// A handler slower than its interval leaves its timer due again as it returns: the loop must
// still come back to its caller (a program's ProcessMessages, a test's deadline) after a tick.
TEST_F(TimerTest, LoopReturnsToItsCallerWhenTheHandlerOutlastsTheInterval) {
    // Far more ticks than any of the calls below may run; the timer stops itself there, so
    // a loop that never returns still ends the test.
    constexpr int Runaway = 40;
    TTimer Timer(nullptr);
    int Count = 0;
    Timer.SetInterval(5);
    Timer.SetOnTimer([&](TObject *) {
        std::this_thread::sleep_for(milliseconds(15));
        if (++Count == Runaway)
            Timer.SetEnabled(false);
    });
    ASSERT_TRUE(TavrixTesting::RunUntil([&] { return Count >= 1; }, Patience));
    const int AtProcess = Count;
    Application->ProcessMessages();
    EXPECT_LE(Count - AtProcess, 1);
    const int AtRun = Count;
    RunFor(milliseconds(60));
    // Each tick takes 15 ms, so a loop that looks at its deadline between ticks runs a few.
    EXPECT_LT(Count - AtRun, 10);
    EXPECT_LT(Count, Runaway);
}

// Timers due together each tick in one call of ProcessMessages, also when every handler is
// slower than its timer's interval: once each, and then the call returns.
TEST_F(TimerTest, ProcessMessagesRunsEachDueTimerOnceThoughTheirHandlersAreSlow) {
    // Each stops itself at this many ticks, so that a call that never returns still ends.
    constexpr int Runaway = 20;
    std::vector<std::unique_ptr<TTimer>> Slow;
    std::vector<int> Counts(3, 0);
    for (int &Count : Counts) {
        Slow.push_back(std::make_unique<TTimer>(nullptr));
        TTimer *Timer = Slow.back().get();
        Timer->SetInterval(5);
        Timer->SetOnTimer([&Count, Timer](TObject *) {
            std::this_thread::sleep_for(milliseconds(15));
            if (++Count == Runaway)
                Timer->SetEnabled(false);
        });
    }
    // All three overdue when the loop looks next.
    std::this_thread::sleep_for(milliseconds(30));
    Application->ProcessMessages();
    EXPECT_EQ(Counts, (std::vector<int>{1, 1, 1}));
}

double ProcessCpuSeconds() {
    timespec Time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Time);
    return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_nsec) * 1e-9;
}

TEST_F(TimerTest, IdleLoopSleeps) {
    const double CpuBefore = ProcessCpuSeconds();
    const Clock::time_point Before = Clock::now();
    RunFor(milliseconds(500));
    const double Wall = std::chrono::duration<double>(Clock::now() - Before).count();
    const double Cpu = ProcessCpuSeconds() - CpuBefore;
    EXPECT_LT(Cpu, 0.25 * Wall) << Cpu << " s of CPU time in " << Wall << " s";
}

} // namespace
