// Regularity of the demo's spin in the real message loop: a TForm1 turning by its 10 ms timer
// for five seconds under TavrixTesting::RunUntil, every tick seen by the before-swap hook (while
// it spins, each tick draws exactly one frame). Needs a display: run it with
//     tools/with-xvfb.sh build/bench/platform/tick_bench
//
// Counters: mean, median and 99th percentile of the interval between ticks in ms (nominal 10;
// the median should lie within 0.5 ms of it) and the CPU time of the whole process per tick
// (llvmpipe's threads included).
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

double ProcessCpuSeconds() {
    timespec Now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}

void SpinTicks(benchmark::State &State) {
    for (auto _ : State) {
        std::vector<Clock::time_point> Ticks;
        Ticks.reserve(1000);
        TavrixTesting::SetBeforeSwap([&Ticks] { Ticks.push_back(Clock::now()); });
        const double CpuStart = ProcessCpuSeconds();
        TavrixTesting::RunUntil([] { return false; }, 5s);
        const double CpuSeconds = ProcessCpuSeconds() - CpuStart;
        TavrixTesting::SetBeforeSwap(nullptr);
        if (Ticks.size() < 100) {
            State.SkipWithError("the demo hardly turned");
            return;
        }

        std::vector<double> Intervals;
        for (size_t At = 1; At < Ticks.size(); ++At)
            Intervals.push_back(
                std::chrono::duration<double, std::milli>(Ticks[At] - Ticks[At - 1]).count());
        std::sort(Intervals.begin(), Intervals.end());
        const size_t Count = Intervals.size();
        State.counters["mean_ms"] =
            std::accumulate(Intervals.begin(), Intervals.end(), 0.0) / static_cast<double>(Count);
        State.counters["median_ms"] = Count % 2
                                          ? Intervals[Count / 2]
                                          : (Intervals[Count / 2 - 1] + Intervals[Count / 2]) / 2;
        State.counters["p99_ms"] =
            Intervals[static_cast<size_t>(std::ceil(0.99 * static_cast<double>(Count))) - 1];
        State.counters["ticks"] = static_cast<double>(Ticks.size());
        State.counters["cpu_ms_per_tick"] = CpuSeconds * 1e3 / static_cast<double>(Ticks.size());
    }
}

BENCHMARK(SpinTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // The demo's folder, where its texture lies: the frames are the demo's own.
    if (chdir(TAVRIX_DEMO_FOLDER) != 0)
        return 1;
    Application->Initialize();
    TavrixTesting::SetBoxAnswerer([](const TavrixTesting::TShownBox &) { return true; });
    TForm1 *Form = NewForm<TForm1>(nullptr);
    Form->Show();
    TavrixTesting::RunUntil([] { return false; }, 300ms);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete Form;
    return 0;
}
