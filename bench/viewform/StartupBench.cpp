// Start-up of the demo to its first frame on the screen, against a bare SDL2 program that opens
// a GL window of the same size (870 x 500) and swaps once. Needs a display: run it with
//     tools/with-xvfb.sh build/bench/viewform/startup_bench
//
// Each iteration starts both as child processes, in turn, from the demo's folder (where its
// texture lies), and times fork to the "first frame" line the child writes just before that
// frame's swap. The counters give both medians and their ratio.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds from the fork to the child's first line; negative when it failed.
double SecondsToFirstFrame(const char *Program) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return -1;
    const auto Start = Clock::now();
    const pid_t Child = fork();
    if (Child == 0) {
        dup2(Pipe[1], STDOUT_FILENO);
        close(Pipe[0]);
        close(Pipe[1]);
        if (chdir(TAVRIX_DEMO_FOLDER) == 0)
            execl(Program, Program, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(Pipe[1]);
    std::string Line;
    char Byte;
    while (Line.find('\n') == std::string::npos && read(Pipe[0], &Byte, 1) == 1)
        Line += Byte;
    const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    const bool Ok = Line == "first frame\n" && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    return Ok ? Seconds : -1;
}

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const size_t Middle = Values.size() / 2;
    return Values.size() % 2 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
}

void StartUpToFirstFrame(benchmark::State &State) {
    std::vector<double> Demo, Bare;
    for (auto _ : State) {
        const double DemoSeconds = SecondsToFirstFrame(DEMO_FIRST_FRAME);
        const double BareSeconds = SecondsToFirstFrame(BARE_SDL_FIRST_FRAME);
        if (DemoSeconds < 0 || BareSeconds < 0) {
            State.SkipWithError("a child did not report its first frame");
            return;
        }
        Demo.push_back(DemoSeconds);
        Bare.push_back(BareSeconds);
        State.SetIterationTime(DemoSeconds);
    }
    State.counters["demo_median_ms"] = Median(Demo) * 1e3;
    State.counters["bare_sdl_median_ms"] = Median(Bare) * 1e3;
    State.counters["ratio"] = Median(Demo) / Median(Bare);
}

BENCHMARK(StartUpToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

} // namespace

BENCHMARK_MAIN();
