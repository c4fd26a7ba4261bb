// The demo as a user runs it, against the freeglut baseline (bench/baseline/freeglut_demo.c),
// both timed from outside: each is started as a child process from the demo's folder with the
// frame stamp library preloaded (bench/stamp/FrameStamp.c), so that neither binary carries any
// timing code. Needs a display: run it with tools/with-xvfb.sh.
//
//   process_bench startup [--rounds N] [--runs R]
//                                        fork to the first swap on the shown window, in the
//                                        C.UTF-8 and the C locale, with the phases in between;
//                                        the whole comparison R times, the ratios' median
//   process_bench compiles [--rounds N]  llvmpipe's shader compiles before each frame up to the
//                                        first shown one
//   process_bench costs [--rounds N]     what each removable start-up cost of the demo would
//                                        save, tried with environment variables only
//   process_bench spin [--rounds N] [--seconds S]
//                                        CPU time, frames and tick intervals while spinning,
//                                        resident memory
//   process_bench soak [--seconds S]     resident memory of both spinning side by side,
//                                        sampled every second
//   process_bench phases [--rounds N] NAME=VALUE...
//                                        the demo's phases as it is and with those variables
//   process_bench headless [--rounds N]  a batch job without a display (bench/viewform/
//                                        BatchRender.cpp) on the headless backend against SDL's
//                                        offscreen driver: start-up to the first saved frame,
//                                        50 frames, and whether SDL's library is mapped
//
// Every comparison runs its programs in turn, round after round (the order reversed every other
// round), and reports medians, so that the machine's other work falls on both alike.
#include "BenchReport.h"
#include "FrameStamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Runs each program as a fresh child process and learns its figures from outside: from the log of
// time marks the preloaded library writes, from a counter file mapped by both sides, and from
// /proc or wait4. The start-up commands go through StartRounds and StartOnce, which launch a
// child, wait for its end and then read its marks. The spinning commands launch, wait for the
// first shown frame, take two samples and stop the child while its figures are already in hand.
// Each command builds a Markdown section from medians and hands it to BenchReport::Append. All of
// them need Scratch, which main sets first.
extern char **environ;

namespace {

using BenchReport::Format;
using BenchReport::Median;

// Name appears in messages and also becomes part of a file name in LibrariesAtMain, so it must not
// contain a slash.
struct TProgram {
    const char *Name;
    const char *Path;
};

const TProgram Demo{"tavrix-demo", TAVRIX_DEMO};
const TProgram Freeglut{"freeglut baseline", FREEGLUT_DEMO};
const TProgram BareSdl{"bare SDL2", BARE_SDL};
const TProgram BareSdlTtf{"bare SDL2 + SDL2_ttf, fontconfig", BARE_SDL_TTF};
const TProgram BareGlx{"bare Xlib + GLX", BARE_GLX};

// Environment changes: a value, or nullopt to remove the variable.
using TEnvironment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Nanoseconds on the monotonic clock. ReadMarks subtracts a value taken here from the times in a
// child's log, so the log has to use the same clock; a change of the system's date moves neither.
std::uint64_t Now() {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<std::uint64_t>(T.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(T.tv_nsec);
}

void SleepMs(double Ms) {
    const auto Ns = static_cast<long long>(Ms * 1e6);
    timespec T{static_cast<time_t>(Ns / 1000000000), static_cast<long>(Ns % 1000000000)};
    // nanosleep writes the time still left back into T, so a sleep cut short by a signal goes on
    // for the rest instead of starting over.
    while (nanosleep(&T, &T) != 0 && errno == EINTR) {
    }
}

// Logs, shared counters and an empty Compose file live here for the run.
class TScratch {
public:
    TScratch() {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char Pattern[] = "/tmp/tavrix-process-bench-XXXXXX";
        if (!mkdtemp(Pattern)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        FFolder = Pattern;
    }
    ~TScratch() {
        for (const std::string &File : FFiles)
            unlink(File.c_str());
        // rmdir removes nothing but an empty folder. Files made there without going through File,
        // such as the pictures of batch_render and the loader's logs, have to be deleted by the
        // functions that caused them.
        rmdir(FFolder.c_str());
    }
    const std::string &Folder() const { return FFolder; }
    // Gives a path in the folder and remembers it for deletion; the file itself is not created.
    // The path is returned by value, so it stays valid when FFiles grows.
    std::string File(const std::string &Name) {
        FFiles.push_back(FFolder + "/" + Name);
        return FFiles.back();
    }

private:
    std::string FFolder;
    std::vector<std::string> FFiles;
};

// Points to the TScratch that lives in main. It is null until main sets it, which has to happen
// before any command runs.
TScratch *Scratch;

struct TMark {
    std::string Label;  // "main", "video-init<", "shown-swap", ...
    std::string Detail; // what followed a colon: a library count, a window size
    double Ms = 0;      // since the fork
};

struct TChild {
    pid_t Pid = -1;
    // The zero of the time scale for all marks of this child, taken just before the fork.
    std::uint64_t ForkNs = 0;
    std::string Log;
};

// Builds the child's environment from this process's own with the changes applied. The map keeps
// the first entry for a name, so when a name occurs twice in Changes the earlier one wins.
std::vector<std::string> ChildEnvironment(const TEnvironment &Changes) {
    std::map<std::string, std::optional<std::string>> Wanted(Changes.begin(), Changes.end());
    std::vector<std::string> Result;
    for (char **Each = environ; *Each; ++Each) {
        const std::string Entry = *Each;
        const std::string Name = Entry.substr(0, Entry.find('='));
        // An inherited variable that is named in the changes is dropped here whatever its new
        // value. Those with a value are added again below; those with nullopt stay away, which is
        // how a variable is removed.
        if (!Wanted.count(Name))
            Result.push_back(Entry);
    }
    for (const auto &[Name, Value] : Wanted)
        if (Value)
            Result.push_back(Name + "=" + *Value);
    return Result;
}

// Starts the program from the demo's folder (where tekstura.jpg lies), its output discarded.
TChild Launch(const TProgram &Program, TEnvironment Changes, bool ExitAfterShown,
              const std::string &Counters = "") {
    static int Serial = 0;
    TChild Child;
    // A new log for each launch, so that ReadMarks never finds the marks of an earlier child.
    Child.Log = Scratch->File("stamps-" + std::to_string(++Serial));
    Changes.emplace_back("LD_PRELOAD", FRAME_STAMP);
    Changes.emplace_back("TAVRIX_STAMP_LOG", Child.Log);
    Changes.emplace_back("TAVRIX_STAMP_EXIT", ExitAfterShown ? "1" : "0");
    Changes.emplace_back("TAVRIX_STAMP_SHM", Counters);
    const std::vector<std::string> Environment = ChildEnvironment(Changes);
    // The pointers lead into Environment's strings, so that vector must stay alive and unchanged
    // until the fork. Building it all beforehand leaves the child little more than system calls to
    // make before it becomes the program.
    std::vector<char *> Envp;
    for (const std::string &Entry : Environment)
        Envp.push_back(const_cast<char *>(Entry.c_str()));
    Envp.push_back(nullptr);
    char *Argv[] = {const_cast<char *>(Program.Path), nullptr};

    // Read after the environment is ready and directly before the fork, so the measured start-up
    // includes fork and exec but not the preparation.
    Child.ForkNs = Now();
    Child.Pid = fork();
    if (Child.Pid == 0) {
        // Has the kernel kill the child if the benchmark dies first. The setting survives the
        // exec, so no spinning program is left behind on the display.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int Null = open("/dev/null", O_RDWR);
        dup2(Null, STDIN_FILENO);
        dup2(Null, STDOUT_FILENO);
        // With this variable set the program's error output stays visible, to find out why a start
        // fails.
        if (!std::getenv("TAVRIX_BENCH_VERBOSE"))
            dup2(Null, STDERR_FILENO);
        if (chdir(DEMO_FOLDER) == 0)
            execve(Program.Path, Argv, Envp.data());
        // Reached when the folder change or the exec failed. _exit leaves without flushing the
        // output buffers copied from the parent, which would otherwise print their text twice, and
        // WaitForExit reports the code 127 as a failure.
        _exit(127);
    }
    return Child;
}

// Reads pairs of label and nanoseconds until the file ends or a pair is not complete; a log not
// yet created gives no marks. With ForkNs 5000000000, the pair "main:42 5012000000" becomes label
// "main", detail "42" and 12 ms.
std::vector<TMark> ReadMarks(const TChild &Child) {
    std::vector<TMark> Marks;
    std::ifstream Log(Child.Log);
    std::string Label;
    unsigned long long Ns = 0;
    while (Log >> Label >> Ns) {
        TMark Mark;
        const size_t Colon = Label.find(':');
        Mark.Label = Label.substr(0, Colon);
        if (Colon != std::string::npos)
            Mark.Detail = Label.substr(Colon + 1);
        // The difference is taken unsigned and then read as signed, so a time slightly before the
        // fork comes out as a small negative number and not as an enormous one.
        Mark.Ms = static_cast<double>(static_cast<long long>(Ns - Child.ForkNs)) * 1e-6;
        Marks.push_back(Mark);
    }
    return Marks;
}

// Gives the first mark with that label, though labels such as "hidden-swap" can occur several
// times. The pointer leads into Marks and is good only as long as that vector lives; WaitForShown
// passes a temporary and therefore does no more than test the result.
const TMark *Find(const std::vector<TMark> &Marks, const std::string &Label) {
    for (const TMark &Mark : Marks)
        if (Mark.Label == Label)
            return &Mark;
    return nullptr;
}

// Waits for the child to end by itself; a child still there after the timeout is killed.
bool WaitForExit(const TChild &Child, double TimeoutMs) {
    const std::uint64_t Deadline = Now() + static_cast<std::uint64_t>(TimeoutMs * 1e6);
    int Status = 0;
    // Polls every millisecond so that the deadline can be kept. The coarse step does not touch the
    // start-up figures, which come from the times in the log.
    while (waitpid(Child.Pid, &Status, WNOHANG) == 0) {
        if (Now() > Deadline) {
            kill(Child.Pid, SIGKILL);
            // Waits for the killed child to be gone, so that it neither stays as a zombie nor
            // takes CPU time from the next measurement.
            waitpid(Child.Pid, &Status, 0);
            return false;
        }
        SleepMs(1);
    }
    // Success means a normal end with code 0; death by a signal counts as failure, as does the 127
    // of a failed exec.
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// Reads the whole log again every 5 ms until the shown swap is in it. On false the child may still
// be running and the caller has to Stop it. A child that ended early is not noticed before the
// timeout.
bool WaitForShown(const TChild &Child, double TimeoutMs) {
    const std::uint64_t Deadline = Now() + static_cast<std::uint64_t>(TimeoutMs * 1e6);
    while (Now() < Deadline) {
        if (Find(ReadMarks(Child), "shown-swap"))
            return true;
        SleepMs(5);
    }
    return false;
}

// Asks the child to end, and WaitForExit kills it if it has not done so after five seconds. The
// child has been waited for on return, so its /proc figures must be read before this call.
void Stop(const TChild &Child) {
    kill(Child.Pid, SIGTERM);
    if (!WaitForExit(Child, 5000)) {
        // killed by then; nothing else to do
    }
}

// One start-up to the first shown frame: the marks, the last one the shown swap.
struct TStart {
    // True when the child ended with code 0 within the time allowed and its log holds the shown
    // swap; both are needed.
    bool Ok = false;
    double Ms = 0;
    std::vector<TMark> Marks;
};

TStart StartOnce(const TProgram &Program, const TEnvironment &Changes) {
    const TChild Child = Launch(Program, Changes, true);
    TStart Start;
    // The log is read after this wait, when the child can write no more, so the marks are
    // complete.
    const bool Ended = WaitForExit(Child, 30000);
    Start.Marks = ReadMarks(Child);
    const TMark *Shown = Find(Start.Marks, "shown-swap");
    Start.Ok = Ended && Shown;
    Start.Ms = Shown ? Shown->Ms : 0;
    if (!Start.Ok)
        std::fprintf(stderr, "%s did not reach its first shown frame\n", Program.Name);
    return Start;
}

// Rounds of start-ups of the programs in turn (each alternative with its own environment),
// the order reversed every other round.
std::vector<std::vector<TStart>>
StartRounds(const std::vector<std::pair<TProgram, TEnvironment>> &Alternatives, int Rounds) {
    std::vector<std::vector<TStart>> Starts(Alternatives.size());
    for (int Round = 0; Round < Rounds; ++Round)
        for (size_t Turn = 0; Turn < Alternatives.size(); ++Turn) {
            // Odd rounds run backwards: with three alternatives the order is 0, 1, 2 and then 2,
            // 1, 0. A slow drift of the machine so falls on the first and the last alike. Results
            // are stored under Which, not Turn, so each column keeps to one alternative.
            const size_t Which = Round % 2 ? Alternatives.size() - 1 - Turn : Turn;
            TStart Start = StartOnce(Alternatives[Which].first, Alternatives[Which].second);
            // One failed start ends the benchmark. Every alternative therefore has exactly Rounds
            // results, and the same index in two of them means the same round, which
            // MedianDifference relies on.
            if (!Start.Ok)
                std::exit(1);
            Starts[Which].push_back(std::move(Start));
        }
    return Starts;
}

std::vector<double> Totals(const std::vector<TStart> &Starts) {
    std::vector<double> Ms;
    for (const TStart &Start : Starts)
        Ms.push_back(Start.Ms);
    return Ms;
}

// Pairs the starts round by round before taking the median, so load that hits a whole round
// cancels out. Totals of 210, 230, 250 against 200, 215, 245 differ by 10, 15 and 5, median 10,
// while the difference of the two medians would be 15.
double MedianDifference(const std::vector<TStart> &A, const std::vector<TStart> &B) {
    std::vector<double> Differences;
    for (size_t At = 0; At < A.size() && At < B.size(); ++At)
        Differences.push_back(A[At].Ms - B[At].Ms);
    return Median(Differences);
}

// --- start-up ---------------------------------------------------------------------------------

const std::map<std::string, std::string> &PhaseNames() {
    // A key is two neighbouring labels joined by ">". Labels may themselves end in "<" or ">", the
    // marks on either side of a call, so "x-open<>x-open>" is the stretch from "x-open<" to
    // "x-open>". The very first phase has nothing before its ">". PhaseTable prints a pair that is
    // not listed here under its bare key.
    static const std::map<std::string, std::string> Names = {
        {">main", "exec, dynamic linking, library constructors"},
        {"main>video-init<", "`main` to `SDL_Init` (static set-up, locale)"},
        {"video-init<>video-init>",
         "SDL video init: two X connections, XRandR, XKB, XInput2, input method"},
        {"video-init>>window<", "form construction"},
        {"window<>window>", "first window (hidden, no GL)"},
        {"window>>gl-window<", "pixel format"},
        {"gl-window<>gl-window>", "GL window: libGL, Mesa's llvmpipe and LLVM loaded, visual"},
        {"gl-window>>context<", "old window replaced"},
        {"context<>context>", "GL context"},
        {"context>>hidden-swap", "first frame while hidden (viewport, render state, shaders)"},
        {"hidden-swap>hidden-swap", "another frame while hidden"},
        {"hidden-swap>jpeg<", "to the texture"},
        {"jpeg<>jpeg>", "JPEG decode, 1024 x 512"},
        {"jpeg>>mipmaps<", "to the mipmaps"},
        {"mipmaps<>mipmaps>", "`gluBuild2DMipmaps`"},
        {"mipmaps>>show<", "to the show"},
        {"show<>show>", "show: map, wait for the window manager"},
        {"show>>shown-swap", "expose to the first shown frame (swap included)"},
        {"main>jpeg<", "`main` to the decode"},
        {"jpeg>>glut-init<", "to `glutInit`"},
        {"glut-init<>glut-init>",
         "`glutInit`: X connection, GLX: libGL, Mesa's llvmpipe and LLVM loaded"},
        {"glut-init>>glut-window<", "to `glutCreateWindow`"},
        {"glut-window<>glut-window>", "`glutCreateWindow`: visual, window, GL context"},
        {"glut-window>>mipmaps<", "render state"},
        {"mipmaps>>shown-swap", "map, expose, first frame (swap included)"},
        // On Xlib and GLX directly: the demo on its native X11 backend, the bare GLX program.
        {"main>x-open<", "`main` to `XOpenDisplay` (static set-up, locale)"},
        {"x-open<>x-open>", "`XOpenDisplay`: the X connection"},
        {"x-open>>x-window<", "to the first window (form construction)"},
        {"x-window<>x-window>", "first window (hidden, no GL)"},
        {"x-window>>fbconfig<", "to the pixel format"},
        {"fbconfig<>fbconfig>",
         "pixel format, `glXChooseFBConfig`: libGLX_mesa, Mesa's llvmpipe and LLVM loaded"},
        {"fbconfig>>glx-window<", "to the GL window"},
        {"glx-window<>glx-window>", "GL window with the chosen visual"},
        {"glx-window>>glx-context<", "old window replaced"},
        {"glx-context<>glx-context>", "GL context, `glXCreateNewContext`"},
        {"glx-context>>make-current<", "to making it current"},
        {"make-current<>make-current>", "`glXMakeContextCurrent`"},
        {"make-current>>hidden-swap", "first frame while hidden (viewport, render state, shaders)"},
        {"mipmaps>>map<", "to the show"},
        {"hidden-swap>map<", "to the show"},
        {"map<>map>", "`XMapWindow`"},
        {"map>>shown-swap",
         "map to the first shown frame: window manager, expose, frame (swap included)"},
    };
    return Names;
}

// The phases of the starts, medians, in the order of their marks (the starts whose marks came
// in the same order as the first one's).
std::string PhaseTable(const std::vector<TStart> &Starts) {
    // The first start sets the order of the phases, so Starts must not be empty. A start with
    // other labels, or with the same ones in another order, is left out, because its phases could
    // not be matched by position; the last row tells how many were used.
    std::vector<std::string> Order;
    for (const TMark &Mark : Starts.front().Marks)
        Order.push_back(Mark.Label);
    std::vector<std::vector<double>> Phases(Order.size());
    int Used = 0;
    for (const TStart &Start : Starts) {
        if (Start.Marks.size() != Order.size())
            continue;
        bool Same = true;
        for (size_t At = 0; At < Order.size(); ++At)
            Same = Same && Start.Marks[At].Label == Order[At];
        if (!Same)
            continue;
        ++Used;
        // A phase runs from the previous mark to this one, the first from the fork. Marks at 12,
        // 20 and 50 ms give phases of 12, 8 and 30 ms.
        for (size_t At = 0; At < Order.size(); ++At)
            Phases[At].push_back(Start.Marks[At].Ms - (At ? Start.Marks[At - 1].Ms : 0));
    }
    std::string Table = "| phase (from mark to mark) | median ms |\n| --- | ---: |\n";
    double Sum = 0;
    for (size_t At = 0; At < Order.size(); ++At) {
        const std::string Key = (At ? Order[At - 1] : "") + ">" + Order[At];
        const auto Name = PhaseNames().find(Key);
        const double Ms = Median(Phases[At]);
        // Medians of single phases need not add up to the median of the whole starts, so this sum
        // can differ from the total in the start-up table.
        Sum += Ms;
        Table += Format("| %s | %.1f |\n",
                        Name != PhaseNames().end() ? Name->second.c_str() : Key.c_str(), Ms);
    }
    Table += Format("| sum of the medians (%d starts) | %.1f |\n", Used, Sum);
    return Table;
}

std::string LibrariesAtMain(const TProgram &Program) {
    const std::string List = Scratch->File("libraries-" + std::string(Program.Name));
    // An extra start, apart from the timed rounds, so that writing the list costs the measured
    // ones nothing.
    const TChild Child = Launch(Program, {{"TAVRIX_STAMP_LIBS", List}}, true);
    WaitForExit(Child, 30000);
    std::ifstream File(List);
    std::string Line;
    int Count = 0;
    std::string Fonts;
    while (std::getline(File, Line)) {
        ++Count;
        // Keeps what follows the last slash. For a line without one, rfind gives npos, and adding
        // 1 wraps to 0, so the whole line remains.
        const std::string Base = Line.substr(Line.rfind('/') + 1);
        for (const char *Font : {"libSDL2_ttf", "libfontconfig", "libfreetype", "libharfbuzz",
                                 "libpng", "libbrotli", "libgraphite2", "libbz2"})
            if (Base.rfind(Font, 0) == 0)
                Fonts += (Fonts.empty() ? "" : ", ") + Base.substr(0, Base.find(".so"));
    }
    return Format("%d shared objects loaded before `main`", Count) +
           (Fonts.empty() ? std::string() : "; for text only: " + Fonts);
}

void Startup(int Rounds, int Runs) {
    std::string Text = "### Start-up to the first shown frame\n\n";
    Text += Format("Fork to the return of the first buffer swap on a viewable window, %d rounds "
                   "of the three programs in turn; medians.\n\n",
                   Rounds);
    // The first run's figures in full; the ratio of every run, as one run's ratio moves by a
    // few hundredths with the machine's load.
    std::map<std::string, std::vector<double>> Ratios;
    Text += "| locale (`LC_ALL`) | demo ms | freeglut baseline ms | ratio | demo − baseline, "
            "median of the rounds ms | bare SDL2 ms | demo / bare SDL2 |\n"
            "| --- | ---: | ---: | ---: | ---: | ---: | ---: |\n";
    // Keeps the starts of the first run, one entry per locale, for the phase tables further down.
    std::map<std::string, std::vector<std::vector<TStart>>> ByLocale;
    for (int Run = 0; Run < Runs; ++Run)
        for (const char *Locale : {"C.UTF-8", "C"}) {
            const TEnvironment Env{{"LC_ALL", Locale}};
            // The positions matter below: 0 is the demo, 1 the freeglut baseline, 2 the bare SDL2
            // program, here and in what ByLocale keeps.
            auto Starts = StartRounds({{Demo, Env}, {Freeglut, Env}, {BareSdl, Env}}, Rounds);
            const double D = Median(Totals(Starts[0])), F = Median(Totals(Starts[1])),
                         S = Median(Totals(Starts[2]));
            Ratios[Locale].push_back(D / F);
            // Later runs add nothing but their ratio, which has been stored by this point; the
            // printed figures and the phases come from the first run.
            if (Run > 0)
                continue;
            Text += Format("| %s | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |\n", Locale, D, F,
                           D / F, MedianDifference(Starts[0], Starts[1]), S, D / S);
            ByLocale[Locale] = std::move(Starts);
        }
    if (Runs > 1) {
        Text += Format("\nThe demo against the baseline in each of %d runs of the whole "
                       "comparison, and the median of the runs:\n\n| locale (`LC_ALL`) |",
                       Runs);
        for (int Run = 1; Run <= Runs; ++Run)
            Text += Format(" run %d |", Run);
        Text += " median |\n| --- |";
        // Counts from 0 to Runs inclusive, one column for each run and one for the median.
        for (int Run = 0; Run <= Runs; ++Run)
            Text += " ---: |";
        Text += "\n";
        for (const char *Locale : {"C.UTF-8", "C"}) {
            Text += Format("| %s |", Locale);
            for (const double Ratio : Ratios[Locale])
                Text += Format(" %.2f |", Ratio);
            Text += Format(" %.2f |\n", Median(Ratios[Locale]));
        }
    }
    // Filled in the first run, so Runs must be at least 1; main sees to that.
    const auto &Utf8 = ByLocale["C.UTF-8"];
    const TMark *DemoShown = Find(Utf8[0].front().Marks, "shown-swap");
    const TMark *GlutShown = Find(Utf8[1].front().Marks, "shown-swap");
    Text += Format("\nClient areas at the first shown frame: demo %s, baseline %s.\n",
                   DemoShown ? DemoShown->Detail.c_str() : "?",
                   GlutShown ? GlutShown->Detail.c_str() : "?");
    Text += "\n#### Where the demo's start-up goes (C.UTF-8)\n\n" + PhaseTable(Utf8[0]);
    Text += "\nDemo: " + LibrariesAtMain(Demo) + ".\n";
    Text += "\n#### The freeglut baseline's start-up (C.UTF-8)\n\n" + PhaseTable(Utf8[1]);
    Text += "\nBaseline: " + LibrariesAtMain(Freeglut) + ".\n";
    // The calls a native X11 backend makes, bare: what the demo's phases on that path are
    // measured against.
    const auto Glx = StartRounds({{BareGlx, {{"LC_ALL", "C.UTF-8"}}}}, Rounds);
    Text += Format("\n#### A bare Xlib + GLX program's start-up (C.UTF-8), %.1f ms\n\n"
                   "The calls of a native X11 backend in its order, none of our code "
                   "(`bench/platform/BareGlxFirstFrame.c`): a hidden window, the pixel format, "
                   "the GL window with its visual, the context, a frame while hidden, the map, "
                   "the first frame on the first expose.\n\n",
                   Median(Totals(Glx[0])));
    Text += PhaseTable(Glx[0]);
    Text += "\nBare Xlib + GLX: " + LibrariesAtMain(BareGlx) + ".\n\n";
    BenchReport::Append(Text);
}

// --- shader compiles --------------------------------------------------------------------------

// The modules LLVM compiled for each frame up to the first shown one (llvmpipe's shaders), in
// the order of the frames, medians of the starts: "hidden 3, hidden 0, shown 3".
std::string CompilesPerFrame(const std::vector<TStart> &Starts, int &Total) {
    std::vector<std::string> Frames;
    std::vector<std::vector<double>> Compiles;
    std::vector<double> Totals;
    for (const TStart &Start : Starts) {
        size_t Frame = 0;
        int Count = 0, All = 0;
        for (const TMark &Mark : Start.Marks) {
            // Compiles are counted up to the next swap and then belong to that frame. The marks
            // compile, compile, compile, hidden-swap, hidden-swap, compile, shown-swap give
            // "hidden 3, hidden 0, shown 1" and 4 in all.
            if (Mark.Label == "compile") {
                ++Count;
                ++All;
                continue;
            }
            if (Mark.Label != "hidden-swap" && Mark.Label != "shown-swap")
                continue;
            // The first start to reach a frame adds its column and names it. If the starts draw
            // different numbers of frames, the later columns have their medians over fewer starts.
            if (Frame == Frames.size()) {
                Frames.push_back(Mark.Label == "shown-swap" ? "shown" : "hidden");
                Compiles.emplace_back();
            }
            Compiles[Frame++].push_back(Count);
            Count = 0;
        }
        Totals.push_back(All);
    }
    std::string Text;
    for (size_t Frame = 0; Frame < Frames.size(); ++Frame)
        Text +=
            Format("%s%s %.0f", Frame ? ", " : "", Frames[Frame].c_str(), Median(Compiles[Frame]));
    Total = static_cast<int>(Median(Totals));
    return Text;
}

void Compiles(int Rounds) {
    const TEnvironment Cold{{"LC_ALL", "C.UTF-8"},
                            {"TAVRIX_STAMP_COMPILES", "1"},
                            {"MESA_SHADER_CACHE_DISABLE", "true"}};
    const TEnvironment Warm{{"LC_ALL", "C.UTF-8"}, {"TAVRIX_STAMP_COMPILES", "1"}};
    const std::vector<std::pair<TProgram, TEnvironment>> Alternatives{
        {Demo, Cold}, {Freeglut, Cold}, {BareGlx, Cold}, {Demo, Warm}};
    // Matched with Alternatives by position, as the demo occurs there twice and its name alone
    // would not tell the two rows apart. Change both lists together.
    const char *const Rows[] = {"tavrix-demo", "freeglut baseline", "bare Xlib + GLX",
                                "tavrix-demo, the shader cache warm"};
    const auto Starts = StartRounds(Alternatives, Rounds);
    std::string Text = "### Shader compiles up to the first shown frame\n\n";
    Text += Format("The modules LLVM optimises for llvmpipe (runs of `LLVMRunPasses`, counted by "
                   "the stamp library) before each buffer swap, from the first frame to the "
                   "first one on the shown window, with Mesa's shader cache off "
                   "(`MESA_SHADER_CACHE_DISABLE=true`: every module the frames need) and, last "
                   "row, warm (the modules it did not hold); medians of %d starts each.\n\n",
                   Rounds);
    Text += "| program | compiles before each swap, in order | in all |\n| --- | --- | ---: |\n";
    for (size_t At = 0; At < Alternatives.size(); ++At) {
        int Total = 0;
        const std::string PerFrame = CompilesPerFrame(Starts[At], Total);
        Text += Format("| %s | %s | %d |\n", Rows[At], PerFrame.c_str(), Total);
    }
    BenchReport::Append(Text + "\n");
}

// --- removable costs --------------------------------------------------------------------------

// The time from mark From to mark To in one start ("" for the fork), or NAN without them.
double Phase(const TStart &Start, const std::string &From, const std::string &To) {
    // A is null in two cases: From is empty and means the fork, or the mark is missing. The return
    // line tells them apart by From. With marks at 60 and 190 ms the phase is 130 ms; from the
    // fork to the second it is 190 ms.
    const TMark *A = From.empty() ? nullptr : Find(Start.Marks, From);
    const TMark *B = Find(Start.Marks, To);
    return (A || From.empty()) && B ? B->Ms - (A ? A->Ms : 0) : NAN;
}

void Costs(int Rounds) {
    const std::string EmptyCompose = Scratch->File("empty-compose");
    // A temporary stream that creates the file and closes it at once, leaving it empty.
    std::ofstream{EmptyCompose};
    const TEnvironment Utf8{{"LC_ALL", "C.UTF-8"}};
    // Puts the UTF-8 locale before the extra changes. ChildEnvironment keeps the first entry for a
    // name, so an LC_ALL passed in here would have no effect; the variant in the C locale is
    // therefore written without With.
    auto With = [&](TEnvironment Extra) {
        Extra.insert(Extra.begin(), Utf8.begin(), Utf8.end());
        return Extra;
    };
    // A stretch between two marks as Phase takes them, with an empty From for the fork. The labels
    // must be marks the demo logs on its X11 path, or for Linking the bare programs, otherwise
    // Phase finds nothing to measure.
    struct TPhase {
        const char *Name, *From, *To;
    };
    // The demo's X11 path: the native backend's marks.
    const TPhase VideoInit{"video start: the X connection, atoms, input method", "x-open<",
                           "x-window<"};
    const TPhase GlWindow{"GL driver, window and context", "fbconfig<", "make-current>"};
    const TPhase Linking{"exec and linking", "", "main"};
    struct TVariant {
        const char *What;
        TEnvironment Env;
        TPhase Phase;
    };
    const std::vector<TVariant> Variants = {
        {"`XCOMPOSEFILE=/dev/null`", With({{"XCOMPOSEFILE", "/dev/null"}}), VideoInit},
        {"`XCOMPOSEFILE=` an empty file", With({{"XCOMPOSEFILE", EmptyCompose}}), VideoInit},
        {"`LC_ALL=C` (the whole program in the C locale)", {{"LC_ALL", "C"}}, VideoInit},
        {"`XMODIFIERS=@im=none`", With({{"XMODIFIERS", "@im=none"}}), VideoInit},
        {"`DBUS_SESSION_BUS_ADDRESS=disabled:` (no autolaunch, no IBus)",
         With({{"DBUS_SESSION_BUS_ADDRESS", "disabled:"}}), VideoInit},
        {"`LP_NUM_THREADS=2` (llvmpipe's threads as on a 2-core machine)",
         With({{"LP_NUM_THREADS", "2"}}), GlWindow},
    };
    std::string Text = "### What each removable start-up cost would save\n\n";
    Text += Format(
        "The demo in C.UTF-8 as it is, against the demo with one environment variable changed, "
        "%d rounds of the pair in turn. The savings are medians of the rounds' differences, "
        "over the whole start-up and over the phase the change acts on; the phase's is the "
        "steadier figure, the whole start-up's shows that the time did not move elsewhere.\n\n",
        Rounds);
    Text += "| change | demo as it is ms | changed ms | saving ms | phase | phase as it is → "
            "changed ms | saving in the phase ms |\n"
            "| --- | ---: | ---: | ---: | --- | ---: | ---: |\n";
    auto Row = [&](const char *What, const std::vector<TStart> &Base,
                   const std::vector<TStart> &Changed, const TPhase &Of) {
        // The phases are compared round by round like the totals, so the saving printed last is
        // the median of the differences and need not equal the difference of the two medians
        // beside it.
        std::vector<double> Before, After, Differences;
        for (size_t At = 0; At < Base.size() && At < Changed.size(); ++At) {
            Before.push_back(Phase(Base[At], Of.From, Of.To));
            After.push_back(Phase(Changed[At], Of.From, Of.To));
            Differences.push_back(Before.back() - After.back());
        }
        Text +=
            Format("| %s | %.1f | %.1f | %.1f | %s | %.1f → %.1f | %.1f |\n", What,
                   Median(Totals(Base)), Median(Totals(Changed)), MedianDifference(Base, Changed),
                   Of.Name, Median(Before), Median(After), Median(Differences));
    };
    for (const TVariant &Variant : Variants) {
        // The unchanged demo is measured anew for every variant, in the same rounds as the changed
        // one. Its figure may therefore vary a little from row to row, but each saving compares
        // starts made close together.
        const auto Starts = StartRounds({{Demo, Utf8}, {Demo, Variant.Env}}, Rounds);
        Row(Variant.What, Starts[0], Starts[1], Variant.Phase);
    }

    // Libraries loaded at exec but not called at start: the same bare SDL2 program with and
    // without; the demo loads them at its first message box.
    const auto Linked = StartRounds({{BareSdlTtf, Utf8}, {BareSdl, Utf8}}, Rounds);
    Row("SDL2_ttf and fontconfig loaded at exec, which the demo leaves to its first message box "
        "(the bare SDL2 program linked with them, against it without)",
        Linked[0], Linked[1], Linking);

    // All that the environment can remove, against the baseline.
    const TEnvironment Removed =
        With({{"XCOMPOSEFILE", EmptyCompose}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
    // The baseline runs in the same rounds as both forms of the demo, so that the sentence below
    // compares figures taken under the same load.
    const auto All = StartRounds({{Demo, Utf8}, {Demo, Removed}, {Freeglut, Utf8}}, Rounds);
    Row("an empty Compose file and D-Bus disabled together", All[0], All[1], VideoInit);
    // With medians of 250, 230 and 200 ms for the demo, the changed demo and the baseline, the
    // text reports 50 ms behind (ratio 1.25) and 30 ms (ratio 1.15).
    const double Base = Median(Totals(All[0])), Changed = Median(Totals(All[1])),
                 Glut = Median(Totals(All[2]));
    Text +=
        Format("\nIn the rounds of the last row the freeglut baseline took %.1f ms: the demo as "
               "it is was %.1f ms behind it (ratio %.2f), with both changes %.1f ms (ratio "
               "%.2f).\n\n",
               Glut, Base - Glut, Base / Glut, Changed - Glut, Changed / Glut);
    BenchReport::Append(Text);
}

// --- spinning ---------------------------------------------------------------------------------

// A file of TFrameCounters shared with the child.
class TSharedCounters {
public:
    TSharedCounters() {
        FPath = Scratch->File("counters-" + std::to_string(++FSerial));
        const int File = open(FPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        // Extending the emptied file fills it with zero bytes, so all counters start at zero
        // before the child opens it.
        if (File < 0 || ftruncate(File, sizeof(TFrameCounters)) != 0) {
            std::perror("counters");
            std::exit(1);
        }
        void *Map =
            mmap(nullptr, sizeof(TFrameCounters), PROT_READ | PROT_WRITE, MAP_SHARED, File, 0);
        // The mapping stays valid without the descriptor, so it can be closed whether or not mmap
        // succeeded.
        close(File);
        if (Map == MAP_FAILED) {
            std::perror("mmap");
            std::exit(1);
        }
        FCounters = static_cast<TFrameCounters *>(Map);
    }
    ~TSharedCounters() { munmap(FCounters, sizeof(TFrameCounters)); }
    // Copies are ruled out because the destructor unmaps the memory, and two objects would do that
    // to the same mapping.
    TSharedCounters(const TSharedCounters &) = delete;
    TSharedCounters &operator=(const TSharedCounters &) = delete;
    const std::string &Path() const { return FPath; }
    // Copies the counters while the child may be writing them. Each load is atomic, so no number
    // is torn, but the copy as a whole is not one instant: a swap in the middle can show in one
    // counter and not yet in another. Over seconds of spinning that is a frame at most at either
    // end of the loop.
    TFrameCounters Snapshot() const {
        TFrameCounters Copy{};
        Copy.Swaps = __atomic_load_n(&FCounters->Swaps, __ATOMIC_RELAXED);
        for (unsigned Bin = 0; Bin < FRAME_STAMP_BINS; ++Bin)
            Copy.Intervals[Bin] = __atomic_load_n(&FCounters->Intervals[Bin], __ATOMIC_RELAXED);
        return Copy;
    }

private:
    // Gives each object its own file, so that two children running side by side, as in Soak, do
    // not count into the same one.
    static inline int FSerial = 0;
    std::string FPath;
    TFrameCounters *FCounters = nullptr;
};

// CPU seconds of the whole process (every thread, also the ended ones).
double CpuSeconds(pid_t Pid) {
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    std::getline(Stat, Line);
    // The second field is the program's name in brackets and may itself contain blanks or
    // brackets. Starting two characters after the last ")" lands on the third field, which is why
    // the count below begins at 3.
    std::istringstream Fields(Line.substr(Line.rfind(')') + 2));
    std::string Field;
    unsigned long long User = 0, System = 0;
    for (int At = 3; Fields >> Field; ++At) {
        if (At == 14)
            User = std::stoull(Field);
        if (At == 15) {
            System = std::stoull(Field);
            break;
        }
    }
    // Fields 14 and 15 are user and system time in clock ticks. At 100 ticks a second, 250 and 50
    // make 3 seconds. That is also the resolution: one tick is 10 ms, so the samples should lie
    // well apart.
    return static_cast<double>(User + System) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A field of /proc/PID/status in MiB (VmRSS, VmHWM, RssAnon, ...).
double StatusMiB(pid_t Pid, const std::string &Name) {
    std::ifstream Status("/proc/" + std::to_string(Pid) + "/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind(Name + ":", 0) == 0)
            return std::stod(Line.substr(Name.size() + 1)) / 1024.0;
    return NAN;
}

// One reading of a running child. The CPU time and the counters grow from the child's start, so a
// figure for a stretch of time comes from the difference of two samples, as Figures takes it.
struct TSample {
    std::uint64_t Ns = 0;
    double Cpu = 0;
    TFrameCounters Frames{};
};

TSample Sample(const TChild &Child, const TSharedCounters &Counters) {
    // A braced list is evaluated from left to right, so the clock is read first and then the CPU
    // time and counters, in the same order in each sample. The small delays between them largely
    // cancel in the difference.
    return {Now(), CpuSeconds(Child.Pid), Counters.Snapshot()};
}

struct TSpin {
    double CpuMsPerSecond = 0, Fps = 0, MedianTickMs = 0, P99TickMs = 0;
    double RssMiB = 0, HwmMiB = 0;
};

// Finds a quantile of the tick intervals between two samples from the histogram alone. It walks up
// the bins until the wanted share has been seen and gives the middle of that bin in ms, so the
// result is exact to half a bin. If the bins grew by 0, 6, 3 and 1, a share of 0.5 is reached in
// the second bin, 1.5 bin widths, and 0.99 in the fourth, 3.5. Without any interval it is NAN.
double IntervalQuantile(const TFrameCounters &A, const TFrameCounters &B, double Share) {
    std::uint64_t Total = 0;
    for (unsigned Bin = 0; Bin < FRAME_STAMP_BINS; ++Bin)
        Total += B.Intervals[Bin] - A.Intervals[Bin];
    std::uint64_t Seen = 0;
    for (unsigned Bin = 0; Bin < FRAME_STAMP_BINS; ++Bin) {
        Seen += B.Intervals[Bin] - A.Intervals[Bin];
        if (Total && static_cast<double>(Seen) >= Share * static_cast<double>(Total))
            return (Bin + 0.5) * FRAME_STAMP_BIN_NS * 1e-6;
    }
    return NAN;
}

// Turns two samples of one child, A the earlier, into rates. CPU time going from 2.0 to 3.5 s over
// 5 s gives 300 ms per second; several busy threads can take it above 1000. The memory fields stay
// 0 for the caller to fill.
TSpin Figures(const TSample &A, const TSample &B) {
    const double Seconds = static_cast<double>(B.Ns - A.Ns) * 1e-9;
    TSpin Spin;
    Spin.CpuMsPerSecond = (B.Cpu - A.Cpu) * 1e3 / Seconds;
    Spin.Fps = static_cast<double>(B.Frames.Swaps - A.Frames.Swaps) / Seconds;
    Spin.MedianTickMs = IntervalQuantile(A.Frames, B.Frames, 0.5);
    Spin.P99TickMs = IntervalQuantile(A.Frames, B.Frames, 0.99);
    return Spin;
}

TSpin SpinOnce(const TProgram &Program, double Seconds) {
    // Made before the launch, so that the file exists when the child looks for it, and unmapped
    // after the child has been stopped.
    TSharedCounters Counters;
    const TChild Child = Launch(Program, {{"LC_ALL", "C.UTF-8"}}, false, Counters.Path());
    if (!WaitForShown(Child, 30000)) {
        std::fprintf(stderr, "%s did not show its window\n", Program.Name);
        Stop(Child);
        std::exit(1);
    }
    SleepMs(1000); // past the start-up
    const TSample A = Sample(Child, Counters);
    SleepMs(Seconds * 1e3);
    const TSample B = Sample(Child, Counters);
    TSpin Spin = Figures(A, B);
    // Read before Stop, since the figures in /proc go away with the process.
    Spin.RssMiB = StatusMiB(Child.Pid, "VmRSS");
    Spin.HwmMiB = StatusMiB(Child.Pid, "VmHWM");
    Stop(Child);
    return Spin;
}

void Spin(int Rounds, double Seconds) {
    std::vector<TSpin> DemoSpins, GlutSpins;
    for (int Round = 0; Round < Rounds; ++Round) {
        // Changes which program goes first from round to round. The two never run at once here,
        // unlike in Soak, so neither takes CPU time from the other.
        if (Round % 2 == 0) {
            DemoSpins.push_back(SpinOnce(Demo, Seconds));
            GlutSpins.push_back(SpinOnce(Freeglut, Seconds));
        } else {
            GlutSpins.push_back(SpinOnce(Freeglut, Seconds));
            DemoSpins.push_back(SpinOnce(Demo, Seconds));
        }
    }
    // Collects one field from all rounds through a pointer to member and gives its median, so the
    // table below can name a figure by its field.
    auto Of = [](const std::vector<TSpin> &Spins, double TSpin::*Field) {
        std::vector<double> Values;
        for (const TSpin &Each : Spins)
            Values.push_back(Each.*Field);
        return Median(Values);
    };
    std::string Text = "### Spinning\n\n";
    Text += Format("Each program spins on its own for %.0f s after a second past its first "
                   "frame, %d rounds in turn; medians of the rounds. CPU time is the whole "
                   "process's (llvmpipe's threads included) per second of wall time; tick "
                   "intervals are the times between consecutive swaps. Memory is read at the "
                   "end of each spin.\n\n",
                   Seconds, Rounds);
    Text += "| figure | demo | freeglut baseline | ratio |\n| --- | ---: | ---: | ---: |\n";
    struct TRow {
        const char *Name;
        double TSpin::*Field;
        // A printf pattern for exactly one double; it is used for both programs' values.
        const char *Pattern;
    };
    for (const TRow &Row :
         {TRow{"CPU ms per second", &TSpin::CpuMsPerSecond, "%.0f"},
          TRow{"frames per second", &TSpin::Fps, "%.1f"},
          TRow{"tick interval, median ms", &TSpin::MedianTickMs, "%.2f"},
          TRow{"tick interval, 99th percentile ms", &TSpin::P99TickMs, "%.2f"},
          TRow{"VmRSS MiB", &TSpin::RssMiB, "%.1f"}, TRow{"VmHWM MiB", &TSpin::HwmMiB, "%.1f"}}) {
        const double D = Of(DemoSpins, Row.Field), G = Of(GlutSpins, Row.Field);
        Text += std::string("| ") + Row.Name + " | " + Format(Row.Pattern, D) + " | " +
                Format(Row.Pattern, G) + " | " + Format("%.2f", D / G) + " |\n";
    }
    BenchReport::Append(Text + "\n");
}

// --- long spin --------------------------------------------------------------------------------

void Soak(double Seconds) {
    TSharedCounters DemoCounters, GlutCounters;
    const TChild DemoChild = Launch(Demo, {{"LC_ALL", "C.UTF-8"}}, false, DemoCounters.Path());
    const TChild GlutChild = Launch(Freeglut, {{"LC_ALL", "C.UTF-8"}}, false, GlutCounters.Path());
    // The programs start together and are waited for one after the other, so the second wait
    // mostly finds its window already shown. If either fails, both are stopped before the exit.
    if (!WaitForShown(DemoChild, 30000) || !WaitForShown(GlutChild, 30000)) {
        std::fprintf(stderr, "a program did not show its window\n");
        Stop(DemoChild);
        Stop(GlutChild);
        std::exit(1);
    }
    const TSample DemoStart = Sample(DemoChild, DemoCounters);
    const TSample GlutStart = Sample(GlutChild, GlutCounters);
    std::vector<double> DemoRss, GlutRss;
    const std::uint64_t Start = Now();
    for (int Second = 1; Second <= static_cast<int>(Seconds); ++Second) {
        // Each due time is counted from Start and not from the previous sample, so the time spent
        // reading /proc does not add up over the spin. A sample that is already late is taken
        // without sleeping.
        const std::uint64_t Due = Start + static_cast<std::uint64_t>(Second) * 1000000000u;
        const std::uint64_t At = Now();
        if (Due > At)
            SleepMs(static_cast<double>(Due - At) * 1e-6);
        DemoRss.push_back(StatusMiB(DemoChild.Pid, "VmRSS"));
        GlutRss.push_back(StatusMiB(GlutChild.Pid, "VmRSS"));
    }
    // The rates cover the time from the first samples to here. Both programs ran all the while, so
    // their frame rates were reached sharing the machine.
    const TSpin DemoSpin = Figures(DemoStart, Sample(DemoChild, DemoCounters));
    const TSpin GlutSpin = Figures(GlutStart, Sample(GlutChild, GlutCounters));
    const double DemoHwm = StatusMiB(DemoChild.Pid, "VmHWM");
    const double GlutHwm = StatusMiB(GlutChild.Pid, "VmHWM");
    Stop(DemoChild);
    Stop(GlutChild);

    std::string Text = "### Resident memory over a long spin\n\n";
    Text += Format("Both programs spin side by side for %.0f s from their first shown frames; "
                   "`VmRSS` read every second.\n\n",
                   Seconds);
    Text += "| after | demo MiB | freeglut baseline MiB | ratio |\n| --- | ---: | ---: | ---: |\n";
    const size_t Count = DemoRss.size();
    std::vector<size_t> Rows;
    for (const size_t Second : {1, 5, 10, 20, 30, 45})
        if (Second < Count)
            Rows.push_back(Second);
    Rows.push_back(Count);
    for (const size_t Second : Rows)
        Text += Format("| %zu s | %.1f | %.1f | %.2f |\n", Second, DemoRss[Second - 1],
                       GlutRss[Second - 1], DemoRss[Second - 1] / GlutRss[Second - 1]);
    auto Growth = [&](const std::vector<double> &Rss) {
        // Compares the last sample with the one at half time: of 60 samples the one after 30 s
        // against the one after 60 s. Memory taken while the program settles in so stays out of
        // the figure.
        return Rss.back() - Rss[Rss.size() / 2 - 1];
    };
    auto Range = [](const std::vector<double> &Rss) {
        return std::pair(*std::min_element(Rss.begin(), Rss.end()),
                         *std::max_element(Rss.begin(), Rss.end()));
    };
    const auto [DemoMin, DemoMax] = Range(DemoRss);
    const auto [GlutMin, GlutMax] = Range(GlutRss);
    Text += Format("| lowest – highest sample | %.1f – %.1f | %.1f – %.1f | |\n", DemoMin, DemoMax,
                   GlutMin, GlutMax);
    Text += Format("| growth over the second half | %+.2f | %+.2f | |\n", Growth(DemoRss),
                   Growth(GlutRss));
    Text += Format("| `VmHWM` at the end | %.1f | %.1f | %.2f |\n", DemoHwm, GlutHwm,
                   DemoHwm / GlutHwm);
    Text += Format("| frames per second over the spin (side by side) | %.1f | %.1f | %.2f |\n",
                   DemoSpin.Fps, GlutSpin.Fps, DemoSpin.Fps / GlutSpin.Fps);
    const double DemoGrowth = Growth(DemoRss), GlutGrowth = Growth(GlutRss);
    // Both programs have to stay under one MiB, in either direction, for the first sentence;
    // otherwise the second gives each one's signed change.
    if (std::fabs(DemoGrowth) < 1 && std::fabs(GlutGrowth) < 1)
        Text += "\nNeither program's resident memory moved by as much as a MiB over the second "
                "half: a spin keeps nothing it allocates.\n";
    else
        Text += Format("\nOver the second half the demo's resident memory moved by %+.1f MiB, "
                       "the baseline's by %+.1f MiB.\n",
                       DemoGrowth, GlutGrowth);
    BenchReport::Append(Text + "\n");
}

// The demo's phases as it is and with the given environment changes, side by side: for looking
// into one change by hand.
void Phases(int Rounds, const TEnvironment &Changes) {
    TEnvironment Changed{{"LC_ALL", "C.UTF-8"}};
    Changed.insert(Changed.end(), Changes.begin(), Changes.end());
    const auto Starts = StartRounds({{Demo, {{"LC_ALL", "C.UTF-8"}}}, {Demo, Changed}}, Rounds);
    BenchReport::Append("As it is:\n\n" + PhaseTable(Starts[0]) + "\nChanged:\n\n" +
                        PhaseTable(Starts[1]) +
                        Format("\nSaving, median of the rounds' differences: %.1f ms\n",
                               MedianDifference(Starts[0], Starts[1])));
}

// --- without a display ----------------------------------------------------------------------

// A batch job's whole process: fork to exit, and the CPU time of all its threads.
struct TBatch {
    double WallMs = 0, CpuMs = 0;
};

// The two ways of running without a display, as a user asks for them.
const std::pair<const char *, TEnvironment> HeadlessWays[] = {
    {"headless backend (`TAVRIX_BACKEND=null`)", {{"TAVRIX_BACKEND", "null"}}},
    {"SDL's offscreen driver (`SDL_VIDEODRIVER=offscreen`)", {{"SDL_VIDEODRIVER", "offscreen"}}},
};

// batch_render of Frames frames from the demo's folder, no display in its environment (and no
// stamp library: it swaps nothing); exits the benchmark when it fails.
TBatch BatchOnce(const TEnvironment &Way, int Frames, const TEnvironment &More = {}) {
    TEnvironment Changes = Way;
    Changes.insert(Changes.end(), More.begin(), More.end());
    // nullopt takes the variable out of the child's environment, although the benchmark itself
    // runs with a display, so the job cannot fall back on it.
    Changes.emplace_back("DISPLAY", std::nullopt);
    Changes.emplace_back("WAYLAND_DISPLAY", std::nullopt);
    const std::vector<std::string> Environment = ChildEnvironment(Changes);
    std::vector<char *> Envp;
    for (const std::string &Entry : Environment)
        Envp.push_back(const_cast<char *>(Entry.c_str()));
    Envp.push_back(nullptr);
    // Named variables because Argv keeps pointers into them until the exec; a temporary's text
    // would be gone by then.
    const std::string Count = std::to_string(Frames), Folder = Scratch->Folder();
    char *Argv[] = {const_cast<char *>(BATCH_RENDER), const_cast<char *>(Count.c_str()),
                    const_cast<char *>(Folder.c_str()), nullptr};
    const std::uint64_t Started = Now();
    const pid_t Pid = fork();
    if (Pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int Null = open("/dev/null", O_RDWR);
        dup2(Null, STDIN_FILENO);
        dup2(Null, STDOUT_FILENO);
        if (!std::getenv("TAVRIX_BENCH_VERBOSE"))
            dup2(Null, STDERR_FILENO);
        if (chdir(DEMO_FOLDER) == 0)
            execve(BATCH_RENDER, Argv, Envp.data());
        _exit(127);
    }
    int Status = 0;
    rusage Usage{};
    // Gives the resource use of this one child, where getrusage for children would add up all
    // those waited for so far. It blocks without polling, so the wall time is not rounded to a
    // polling step.
    wait4(Pid, &Status, 0, &Usage);
    TBatch Batch;
    // Taken before the pictures are deleted, so the clean-up is not counted.
    Batch.WallMs = static_cast<double>(Now() - Started) / 1e6;
    const auto Ms = [](const timeval &Time) { return Time.tv_sec * 1e3 + Time.tv_usec / 1e3; };
    Batch.CpuMs = Ms(Usage.ru_utime) + Ms(Usage.ru_stime);
    // The pictures were not registered with TScratch, so they are removed here, before the status
    // is checked and so after a failed run as well. Left behind, they would keep the folder from
    // being removed.
    for (int Frame = 0; Frame < Frames; ++Frame)
        unlink((Folder + "/frame" + std::to_string(Frame) + ".png").c_str());
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
        std::fprintf(stderr, "batch_render failed (%s)\n", Way.front().first.c_str());
        std::exit(1);
    }
    return Batch;
}

// Whether the run loads libSDL2, as the dynamic loader tells its files.
bool LoadsSdl(const TEnvironment &Way) {
    // The loader's report goes to a file in the scratch folder. One frame is enough, and the times
    // are ignored, since writing the report slows the run.
    BatchOnce(Way, 1, {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", Scratch->Folder() + "/loader"}});
    bool Found = false;
    // The loader adds the process id to the name it was given.
    if (DIR *Folder = opendir(Scratch->Folder().c_str())) {
        while (const dirent *Entry = readdir(Folder)) {
            const std::string Path = Scratch->Folder() + "/" + Entry->d_name;
            if (std::string(Entry->d_name).rfind("loader.", 0) != 0)
                continue;
            std::ifstream In(Path);
            for (std::string Line; std::getline(In, Line);)
                Found = Found || Line.find("file=libSDL2-2.0") != std::string::npos;
            // Needed between calls as well as for the final clean-up: a report left from the first
            // way would be read again for the second and could give it the wrong answer.
            unlink(Path.c_str());
        }
        closedir(Folder);
    }
    return Found;
}

void Headless(int Rounds) {
    std::string Text = "### Without a display: the headless backend against SDL's offscreen "
                       "driver\n\n";
    Text += Format("`batch_render` (the demo's form: N frames, each saved as a PNG picture, then "
                   "the end), fork to exit with no `DISPLAY`, %d rounds of the two in turn; "
                   "medians, and the median of the rounds' ratios.\n\n"
                   "| frames | way | wall ms | CPU ms | wall / SDL's | CPU / SDL's |\n"
                   "| ---: | --- | ---: | ---: | ---: | ---: |\n",
                   Rounds);
    // One frame shows mostly the cost of starting and ending the process, fifty bring out the cost
    // of drawing and saving.
    for (const int Frames : {1, 50}) {
        std::vector<TBatch> Batches[2];
        for (int Round = 0; Round < Rounds; ++Round)
            for (int Turn = 0; Turn < 2; ++Turn) {
                // Even rounds run the headless backend first, odd ones SDL's driver. Index 0 stays
                // the headless backend, as in HeadlessWays, and the ratios and table rows below
                // depend on that.
                const int Which = Round % 2 ? 1 - Turn : Turn;
                Batches[Which].push_back(BatchOnce(HeadlessWays[Which].second, Frames));
            }
        std::vector<double> Wall[2], Cpu[2], WallRatios, CpuRatios;
        for (int Round = 0; Round < Rounds; ++Round) {
            for (int Which = 0; Which < 2; ++Which) {
                Wall[Which].push_back(Batches[Which][Round].WallMs);
                Cpu[Which].push_back(Batches[Which][Round].CpuMs);
            }
            // Divides within a round before the median is taken, so the printed ratio need not
            // equal the quotient of the two median times. SDL's own rows show 1, being what the
            // others are measured against.
            WallRatios.push_back(Batches[0][Round].WallMs / Batches[1][Round].WallMs);
            CpuRatios.push_back(Batches[0][Round].CpuMs / Batches[1][Round].CpuMs);
        }
        Text += Format("| %d | %s | %.1f | %.1f | %.2f | %.2f |\n", Frames, HeadlessWays[0].first,
                       Median(Wall[0]), Median(Cpu[0]), Median(WallRatios), Median(CpuRatios));
        Text += Format("| %d | %s | %.1f | %.1f | 1 | 1 |\n", Frames, HeadlessWays[1].first,
                       Median(Wall[1]), Median(Cpu[1]));
    }
    Text += Format("\nlibSDL2 loaded: headless backend %s, SDL's offscreen driver %s.\n\n",
                   LoadsSdl(HeadlessWays[0].second) ? "yes" : "no",
                   LoadsSdl(HeadlessWays[1].second) ? "yes" : "no");
    BenchReport::Append(Text);
}

// Looks for Name after the command and gives the number that follows it, or Default when the name
// is absent or stands last with no value. The first occurrence counts, and text that is no number
// gives 0.
int Option(int Argc, char **Argv, const char *Name, int Default) {
    for (int At = 2; At + 1 < Argc; ++At)
        if (std::strcmp(Argv[At], Name) == 0)
            return std::atoi(Argv[At + 1]);
    return Default;
}

} // namespace

int main(int Argc, char **Argv) {
    const std::string Command = Argc > 1 ? Argv[1] : "";
    // Checked before the command is looked at, so headless needs a display here too, even though
    // its children run without one.
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "process_bench needs a display: run it with tools/with-xvfb.sh\n");
        return 1;
    }
    // Lives until main returns, so logs and counter files last for the whole command and are
    // deleted after it.
    TScratch Folder;
    Scratch = &Folder;
    // 0 stands for not given, as each command has its own default: 15 rounds for startup, 5 for
    // compiles, 11 for costs, 3 for spin. An explicit 0 so means the default too.
    const int Rounds = Option(Argc, Argv, "--rounds", 0);
    const int Seconds = Option(Argc, Argv, "--seconds", 0);
    if (Command == "startup")
        Startup(Rounds ? Rounds : 15, std::max(1, Option(Argc, Argv, "--runs", 1)));
    else if (Command == "compiles")
        Compiles(Rounds ? Rounds : 5);
    else if (Command == "costs")
        Costs(Rounds ? Rounds : 11);
    else if (Command == "spin")
        Spin(Rounds ? Rounds : 3, Seconds ? Seconds : 5);
    else if (Command == "soak")
        Soak(Seconds ? Seconds : 60);
    else if (Command == "headless")
        Headless(Rounds ? Rounds : 15);
    else if (Command == "phases") {
        TEnvironment Changes;
        // Takes every argument that contains "=" and passes over the rest, among them --rounds and
        // its number. The split is at the first "=", so "A=b=c" sets A to "b=c". "A=" sets an
        // empty value; a variable cannot be removed this way.
        for (int At = 2; At < Argc; ++At)
            if (const char *Equals = std::strchr(Argv[At], '='))
                Changes.emplace_back(std::string(Argv[At], static_cast<size_t>(Equals - Argv[At])),
                                     std::string(Equals + 1));
        Phases(Rounds ? Rounds : 15, Changes);
    } else {
        std::fprintf(stderr, "usage: process_bench startup|compiles|costs|spin|soak|headless "
                             "[--rounds N] "
                             "[--seconds S]\n       process_bench phases [--rounds N] "
                             "NAME=VALUE...\n");
        return 2;
    }
    return 0;
}
