// Regularity of the demo's spin in the real message loop: a TForm1 turning by its 10 ms timer
// for five seconds under TavrixTesting::RunUntil, every tick seen by the before-swap hook (while
// it spins, each tick draws exactly one frame). The baseline, in the same process: the form's
// timer off and a bare loop that draws the same frame and then sleeps with clock_nanosleep
// until 10 ms after the tick began. Needs a display: run it with
//     tools/with-xvfb.sh build/bench/platform/tick_bench
//
// Counters: mean, median and 99th percentile of the interval between ticks in ms and the CPU
// time of the whole process per tick (llvmpipe's threads included). The section for
// docs/benchmarks.md is printed after the table.
#include "BenchReport.h"
#include "TavrixTesting.h"
#include "Unit1.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <numeric>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class TTickForm : public TForm1 {
public:
    using TForm1::FRotationTimer;
    using TForm1::TForm1;
};

TTickForm *Form = nullptr;

double ProcessCpuSeconds() {
    timespec Now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}

struct TTicks {
    double MeanMs = 0, MedianMs = 0, P99Ms = 0, CpuMsPerTick = 0;
    size_t Count = 0;
};
TTicks DemoTicks, BareTicks;

// Runs Spin for five seconds, every swap noted.
bool MeasureTicks(benchmark::State &State, const std::function<void()> &Spin, TTicks &Result) {
    std::vector<Clock::time_point> Ticks;
    Ticks.reserve(1000);
    TavrixTesting::SetBeforeSwap([&Ticks] { Ticks.push_back(Clock::now()); });
    const double CpuStart = ProcessCpuSeconds();
    Spin();
    const double CpuSeconds = ProcessCpuSeconds() - CpuStart;
    TavrixTesting::SetBeforeSwap(nullptr);
    if (Ticks.size() < 100) {
        State.SkipWithError("hardly a tick");
        return false;
    }
    std::vector<double> Intervals;
    for (size_t At = 1; At < Ticks.size(); ++At)
        Intervals.push_back(
            std::chrono::duration<double, std::milli>(Ticks[At] - Ticks[At - 1]).count());
    Result.Count = Ticks.size();
    Result.MeanMs = std::accumulate(Intervals.begin(), Intervals.end(), 0.0) /
                    static_cast<double>(Intervals.size());
    Result.MedianMs = BenchReport::Median(Intervals);
    Result.P99Ms = BenchReport::Quantile(Intervals, 0.99);
    Result.CpuMsPerTick = CpuSeconds * 1e3 / static_cast<double>(Ticks.size());
    State.counters["mean_ms"] = Result.MeanMs;
    State.counters["median_ms"] = Result.MedianMs;
    State.counters["p99_ms"] = Result.P99Ms;
    State.counters["ticks"] = static_cast<double>(Result.Count);
    State.counters["cpu_ms_per_tick"] = Result.CpuMsPerTick;
    return true;
}

void SpinTicks(benchmark::State &State) {
    for (auto _ : State) {
        Form->StartFreeRotation(10, 0, 0);
        MeasureTicks(
            State, [] { TavrixTesting::RunUntil([] { return false; }, 5s); }, DemoTicks);
    }
}

void BareSleepTicks(benchmark::State &State) {
    for (auto _ : State) {
        Form->FRotationTimer->SetEnabled(false);
        MeasureTicks(
            State,
            [] {
                const auto End = Clock::now() + 5s;
                while (Clock::now() < End) {
                    const auto Due = Clock::now() + 10ms;
                    Form->RenderFrame();
                    const auto Ns =
                        std::chrono::duration_cast<std::chrono::nanoseconds>(Due.time_since_epoch())
                            .count();
                    const timespec Until{static_cast<time_t>(Ns / 1000000000),
                                         static_cast<long>(Ns % 1000000000)};
                    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Until, nullptr) != 0) {
                    }
                }
            },
            BareTicks);
    }
}

BENCHMARK(SpinTicks)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSleepTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // The demo's folder, where its texture lies: the frames are the demo's own.
    if (chdir(TAVRIX_DEMO_FOLDER) != 0)
        return 1;
    Application->Initialize();
    TavrixTesting::SetBoxAnswerer([](const TavrixTesting::TShownBox &) { return true; });
    Form = NewForm<TTickForm>(nullptr);
    Form->Show();
    TavrixTesting::RunUntil([] { return false; }, 300ms);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete Form;

    using BenchReport::Format;
    std::string Text = "### Ticks of the spin (nominal 10 ms)\n\n"
                       "| loop | ticks | mean ms | median ms | p99 ms | CPU ms per tick |\n"
                       "| --- | ---: | ---: | ---: | ---: | ---: |\n";
    for (const auto &[Name, Ticks] :
         {std::pair("the demo's timer in the message loop", DemoTicks),
          std::pair(
              "baseline: a bare loop, frame, then `clock_nanosleep` to 10 ms after the tick began",
              BareTicks)})
        Text += Format("| %s | %zu | %.2f | %.2f | %.2f | %.2f |\n", Name, Ticks.Count,
                       Ticks.MeanMs, Ticks.MedianMs, Ticks.P99Ms, Ticks.CpuMsPerTick);
    Text +=
        Format("| ratio | | %.3f | %.3f | %.3f | %.2f |\n\n", DemoTicks.MeanMs / BareTicks.MeanMs,
               DemoTicks.MedianMs / BareTicks.MedianMs, DemoTicks.P99Ms / BareTicks.P99Ms,
               DemoTicks.CpuMsPerTick / BareTicks.CpuMsPerTick);
    BenchReport::Append(Text);
    return 0;
}
