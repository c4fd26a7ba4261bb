// Resident memory of the demo's form over storms of keys that switch its render state (lights
// 0-7, smoothing, blending, fog), against storms of left-button drags that draw as many frames
// with the state unchanged. Each key and each move goes through the form's hook with Perform,
// the path real input takes, and draws a frame. Needs a display: run it with tools/with-xvfb.sh.
//
// It runs each configuration in a child process of its own (a fresh heap and a fresh driver):
// llvmpipe with key storms, llvmpipe with drag storms, and softpipe (GALLIUM_DRIVER, no shader
// compiler) with key storms. After every storm the child reads its resident memory, what malloc
// holds (mallinfo2) and where the resident pages lie (/proc/self/smaps); after the storms it
// replays the first storm from the first storm's state, and finally calls malloc_trim.
#include "BenchReport.h"
#include "TavrixTesting.h"
#include "Unit1.h"

#include <GL/gl.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using BenchReport::Format;
using Clock = std::chrono::steady_clock;

// Measures how a form's resident memory grows as its render state changes, and reports it as
// Markdown. One program plays both parts: with TAVRIX_STORM_MODE set, main runs the storms and
// prints a line of figures after each step; without it, Report starts the program again through
// RunChild, once per configuration. Print and the parsing in RunChild share a format of ten fields
// separated by blanks and must change together. Report finds storms by row number, so the order
// start, storms, replay (keys only), trimmed matters.
constexpr int KeysPerStorm = 600;

// Adds no behaviour; it makes the rotation timer reachable for RunStorms, which has to stop it.
class TStormForm : public TForm1 {
public:
    using TForm1::FRotationTimer;
    using TForm1::TForm1;
};

// --- in the child -----------------------------------------------------------------------------

struct TMemory {
    // The sum over all mappings, files included, so the page figures below need not add up to it.
    // The malloc figures describe the same memory from another side and must not be added to them.
    double RssMiB = 0;
    double HeapInUseMiB = 0; // malloc: in use in its arenas plus its own mmapped blocks
    double HeapFreeMiB = 0;  // malloc: free but kept in its arenas
    double AnonExecMiB = 0;  // resident anonymous executable pages: the shader compiler's code
    double AnonDataMiB = 0;  // resident anonymous data outside [heap]
    double BrkHeapMiB = 0;   // resident [heap]
};

TMemory ReadMemory() {
    TMemory Memory;
    // Taken first, before the stream and strings below allocate memory of their own.
    const struct mallinfo2 Malloc = mallinfo2();
    Memory.HeapInUseMiB = static_cast<double>(Malloc.uordblks + Malloc.hblkhd) / 1048576.0;
    Memory.HeapFreeMiB = static_cast<double>(Malloc.fordblks) / 1048576.0;
    std::ifstream Maps("/proc/self/smaps");
    std::string Line;
    enum { Other, Brk, AnonExec, AnonData } Kind = Other;
    while (std::getline(Maps, Line)) {
        if (Line.empty())
            continue;
        // A mapping's header line begins with its address range, at most 16 hex digits before the
        // dash. The dash test rejects field names such as "AnonHugePages:", which also start with
        // a hex digit.
        if (std::isxdigit(static_cast<unsigned char>(Line[0])) && Line.find('-') < 17) {
            std::istringstream Fields(Line);
            std::string Range, Permissions, Offset, Device, Inode, Path;
            Fields >> Range >> Permissions >> Offset >> Device >> Inode;
            // The path is the rest of the line, as it may contain blanks; for an anonymous mapping
            // nothing is left and Path stays empty.
            std::getline(Fields >> std::ws, Path);
            // Kind holds until the next header, so the Rss line that follows is booked to this
            // mapping. Libraries, the stack and other named mappings count only towards the total.
            if (Path == "[heap]")
                Kind = Brk;
            else if (Path.empty() && Inode == "0")
                Kind = Permissions.find('x') != std::string::npos ? AnonExec : AnonData;
            else
                Kind = Other;
            continue;
        }
        // The value is in kB: "Rss: 2048 kB" adds 2 MiB, as stod skips the blanks and stops at the
        // unit.
        if (Line.rfind("Rss:", 0) == 0) {
            const double MiB = std::stod(Line.substr(4)) / 1024.0;
            Memory.RssMiB += MiB;
            if (Kind == Brk)
                Memory.BrkHeapMiB += MiB;
            else if (Kind == AnonExec)
                Memory.AnonExecMiB += MiB;
            else if (Kind == AnonData)
                Memory.AnonDataMiB += MiB;
        }
    }
    return Memory;
}

// The switches the keys flip, as bits: lights 0-7, smoothing, blending, fog.
unsigned StateMix() {
    // Read from GL itself, so a context must be current. Lights 1 and 4 with blending give 2 + 16
    // + 512 = 530.
    unsigned Mix = 0;
    for (int Light = 0; Light < 8; ++Light)
        Mix |= glIsEnabled(GL_LIGHT0 + Light) ? 1u << Light : 0;
    // One bit stands for all three kinds of smoothing, because the form's A key sets line and
    // polygon smoothing along with point smoothing.
    Mix |= glIsEnabled(GL_POINT_SMOOTH) ? 1u << 8 : 0;
    Mix |= glIsEnabled(GL_BLEND) ? 1u << 9 : 0;
    Mix |= glIsEnabled(GL_FOG) ? 1u << 10 : 0;
    return Mix;
}

// In the order of StateMix's bits: the key at index n flips bit n. The way back to the first state
// in RunStorms depends on it.
const WORD SwitchKeys[] = {'0', '1', '2', '3', '4', '5', '6', '7', 'A', 'B', 'M'};

std::vector<WORD> StormKeys(int Storm) {
    // The storm's number is the seed, so the replay gets storm 1's keys again, and llvmpipe and
    // softpipe get the same storms.
    std::mt19937 Random(static_cast<unsigned>(Storm));
    std::uniform_int_distribution<size_t> Pick(0, std::size(SwitchKeys) - 1);
    std::vector<WORD> Keys(KeysPerStorm);
    for (WORD &Key : Keys)
        Key = SwitchKeys[Pick(Random)];
    return Keys;
}

// A label must not contain blanks, as RunChild splits the line at them. Flushing each line lets a
// child that dies later still deliver its earlier rows.
void Print(const char *Label, double Seconds, int NewMixes, int NewLightings, const TMemory &M) {
    std::printf("%s %.3f %d %d %.2f %.2f %.2f %.2f %.2f %.2f\n", Label, Seconds, NewMixes,
                NewLightings, M.RssMiB, M.HeapInUseMiB, M.HeapFreeMiB, M.AnonExecMiB, M.AnonDataMiB,
                M.BrkHeapMiB);
    std::fflush(stdout);
}

int RunStorms(bool Keys, int Storms) {
    // The form loads tekstura.jpg by a relative name.
    if (chdir(TAVRIX_DEMO_FOLDER) != 0)
        return 1;
    Application->Initialize();
    TavrixTesting::SetBoxAnswerer([](const TavrixTesting::TShownBox &) { return true; });
    TStormForm *Form = NewForm<TStormForm>(nullptr);
    Form->FRotationTimer->SetEnabled(false); // only the storms draw
    Form->Show();
    // The condition never holds, so the wait ends by its 300 ms limit.
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(300));

    // The lights and fog alone: what the fixed-function vertex program depends on.
    constexpr unsigned Lighting = 0xFFu | 1u << 10;
    // The starting mix counts as seen, so a storm that comes back to it reports nothing new.
    // Masking with 0x4FF drops smoothing and blending: a change of blending alone can be a new
    // state mix but not a new lighting.
    std::set<unsigned> Seen{StateMix()}, SeenLightings{StateMix() & Lighting};
    const unsigned StartMix = StateMix();
    Print("start", 0, 1, 1, ReadMemory());
    const int X = Form->ClientWidth() / 2, Y = Form->ClientHeight() / 2;
    // Returns the seconds and the two counts of new mixes. A drag storm ignores Sequence, makes
    // KeysPerStorm moves and reports zero for both counts.
    auto Storm = [&](const std::vector<WORD> &Sequence) {
        const auto Start = Clock::now();
        int NewMixes = 0, NewLightings = 0;
        if (Keys) {
            for (size_t At = 0; At < Sequence.size(); ++At) {
                Form->Perform(WM_KEYDOWN, Sequence[At], 1);
                // Read after Perform, when the key has already switched the state. insert reports
                // true only for a mix not met in this or an earlier storm.
                NewMixes += Seen.insert(StateMix()).second ? 1 : 0;
                NewLightings += SeenLightings.insert(StateMix() & Lighting).second ? 1 : 0;
                if (At % 50 == 49)
                    Application->ProcessMessages();
            }
        } else {
            Form->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
            for (int At = 0; At < KeysPerStorm; ++At) {
                // The pointer sweeps from 20 pixels left of the centre to 19 right and jumps back,
                // so no move repeats the position before it.
                Form->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(X + (At % 40) - 20, Y));
                if (At % 50 == 49)
                    Application->ProcessMessages();
            }
            Form->Perform(WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
        }
        return std::tuple(std::chrono::duration<double>(Clock::now() - Start).count(), NewMixes,
                          NewLightings);
    };
    for (int Number = 1; Number <= Storms; ++Number) {
        const auto [Seconds, NewMixes, NewLightings] = Storm(StormKeys(Number));
        Print(Format("storm-%d", Number).c_str(), Seconds, NewMixes, NewLightings, ReadMemory());
    }
    // The exclusive or leaves the bits that differ from the start; if only bit 9 does, a single B
    // restores it.
    if (Keys) {
        // Back to the first storm's state, then the first storm again: only known mixes.
        for (int Bit = 0; Bit < 11; ++Bit)
            if (((StateMix() ^ StartMix) >> Bit) & 1u)
                Form->Perform(WM_KEYDOWN, SwitchKeys[Bit], 1);
        const auto [Seconds, NewMixes, NewLightings] = Storm(StormKeys(1));
        Print("replay", Seconds, NewMixes, NewLightings, ReadMemory());
    }
    // Hands free heap pages back to the kernel, so the next reading shows how much resident memory
    // was only kept by malloc.
    malloc_trim(0);
    Print("trimmed", 0, 0, 0, ReadMemory());
    delete Form;
    return 0;
}

// --- in the parent ----------------------------------------------------------------------------

struct TRow {
    std::string Label;
    double Seconds = 0;
    int NewMixes = 0, NewLightings = 0;
    TMemory Memory;
};

// Returns the rows the child printed, or none if the pipe can't be made. A null Driver leaves
// GALLIUM_DRIVER as inherited.
std::vector<TRow> RunChild(const char *Self, const char *Mode, int Storms, const char *Driver) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return {};
    const pid_t Child = fork();
    if (Child == 0) {
        dup2(Pipe[1], STDOUT_FILENO);
        close(Pipe[0]);
        close(Pipe[1]);
        // Set in the child alone, before exec: the new program's main reads them, and the parent's
        // environment stays as it was.
        setenv("TAVRIX_STORM_MODE", Mode, 1);
        setenv("TAVRIX_STORM_COUNT", std::to_string(Storms).c_str(), 1);
        if (Driver)
            setenv("GALLIUM_DRIVER", Driver, 1);
        execl(Self, Self, static_cast<char *>(nullptr));
        // Reached only if execl fails. _exit skips the stdio buffers and exit handlers copied from
        // the parent.
        _exit(127);
    }
    // While the parent held a write end, read would never report the end of the output.
    close(Pipe[1]);
    std::vector<TRow> Rows;
    std::string Text;
    char Buffer[4096];
    ssize_t Read;
    // Drained before waiting: a child facing a full pipe would block in its write and never exit.
    while ((Read = read(Pipe[0], Buffer, sizeof Buffer)) > 0)
        Text.append(Buffer, static_cast<size_t>(Read));
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    std::istringstream Lines(Text);
    TRow Row;
    while (Lines >> Row.Label >> Row.Seconds >> Row.NewMixes >> Row.NewLightings >>
           Row.Memory.RssMiB >> Row.Memory.HeapInUseMiB >> Row.Memory.HeapFreeMiB >>
           Row.Memory.AnonExecMiB >> Row.Memory.AnonDataMiB >> Row.Memory.BrkHeapMiB)
        Rows.push_back(Row);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        std::fprintf(stderr, "the %s storms (%s) failed\n", Mode, Driver ? Driver : "llvmpipe");
    return Rows;
}

std::string Table(const std::vector<TRow> &Rows, bool Keys) {
    std::string Text = Keys ? "| after | s | new state mixes | new lights-and-fog mixes | VmRSS "
                              "MiB | Δ VmRSS | malloc in use | malloc free | JIT code | other "
                              "anonymous |\n| --- | ---: | ---: | ---: | ---: | ---: | ---: | "
                              "---: | ---: | ---: |\n"
                            : "| after | s | VmRSS MiB | Δ VmRSS | malloc in use | malloc free | "
                              "JIT code | other anonymous |\n"
                              "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n";
    for (size_t At = 0; At < Rows.size(); ++At) {
        const TRow &Row = Rows[At];
        // The change from the row above, not from the start: 210 MiB after 200 MiB shows +10.0.
        const double Delta = At ? Row.Memory.RssMiB - Rows[At - 1].Memory.RssMiB : 0;
        std::string Label = Row.Label;
        if (Label == "start")
            Label = "start (form shown)";
        else if (Label == "replay")
            Label = "storm 1 again, from its own start state";
        else if (Label == "trimmed")
            Label = "`malloc_trim(0)`";
        else if (Label.rfind("storm-", 0) == 0)
            Label = "storm " + Label.substr(6);
        Text += "| " + Label + Format(" | %.1f", Row.Seconds);
        if (Keys)
            Text += Format(" | %d | %d", Row.NewMixes, Row.NewLightings);
        Text += Format(" | %.1f | %+.1f | %.1f | %.1f | %.1f | %.1f |\n", Row.Memory.RssMiB, Delta,
                       Row.Memory.HeapInUseMiB, Row.Memory.HeapFreeMiB, Row.Memory.AnonExecMiB,
                       Row.Memory.AnonDataMiB);
    }
    return Text;
}

// The pointer leads into Rows and is good only while that vector lives unchanged; it is null when
// no row has the label.
const TRow *Find(const std::vector<TRow> &Rows, const std::string &Label) {
    for (const TRow &Row : Rows)
        if (Row.Label == Label)
            return &Row;
    return nullptr;
}

int Report(const char *Self, int Storms, int SoftpipeStorms) {
    const auto Llvmpipe = RunChild(Self, "keys", Storms, nullptr);
    const auto Drags = RunChild(Self, "mouse", Storms, nullptr);
    const auto Softpipe = RunChild(Self, "keys", SoftpipeStorms, "softpipe");
    // The shortest complete run is a drag run of one storm: start, storm-1 and trimmed.
    if (Llvmpipe.size() < 3 || Drags.size() < 3 || Softpipe.size() < 3)
        return 1;

    std::string Text = "### Resident memory over storms of keys\n\n";
    Text += Format(
        "Storms of %d keys each (a fixed random sequence per storm over 0-7, A, B and M) sent "
        "with `Perform` through the form's hook, every key a frame; the baseline is storms of "
        "as many left-button drag moves, every move a frame with the render state unchanged. "
        "The spin is off, so only the storms draw. \"New state mixes\" counts combinations of "
        "the 11 switches not drawn before. Memory in MiB; \"malloc\" is `mallinfo2`, "
        "\"JIT code\" the resident anonymous executable pages and \"other anonymous\" the "
        "resident anonymous data outside `[heap]` (from `/proc/self/smaps`).\n\n",
        KeysPerStorm);
    // Row 0 is the start, so row n is the end of storm n; the replay and the trim after the storms
    // stay out of the growth.
    const double KeyGrowth = Llvmpipe[Storms].Memory.RssMiB - Llvmpipe[0].Memory.RssMiB;
    const double DragGrowth = Drags[Storms].Memory.RssMiB - Drags[0].Memory.RssMiB;
    // A baseline nearer to zero than 1 MiB gives a dash: 30 against 1.5 is 20.00, 30 against 0.4
    // has no ratio.
    auto Ratio = [](double A, double B) {
        return std::fabs(B) >= 1 ? Format("%.2f", A / B) : std::string("—");
    };
    Text += Format("| %d storms, llvmpipe | key storms | drag storms, the baseline | difference | "
                   "ratio |\n| --- | ---: | ---: | ---: | ---: |\n",
                   Storms);
    Text += Format("| VmRSS growth MiB | %+.1f | %+.1f | %+.1f | ", KeyGrowth, DragGrowth,
                   KeyGrowth - DragGrowth) +
            Ratio(KeyGrowth, DragGrowth) + " |\n";
    const double KeyEnd = Llvmpipe[Storms].Memory.RssMiB, DragEnd = Drags[Storms].Memory.RssMiB;
    Text += Format("| VmRSS at the end MiB | %.1f | %.1f | %+.1f | ", KeyEnd, DragEnd,
                   KeyEnd - DragEnd) +
            Ratio(KeyEnd, DragEnd) + " |\n\n";
    // The tables are joined on directly, as Format cuts its result at 2047 characters.
    Text += "#### Key storms, llvmpipe\n\n" + Table(Llvmpipe, true);
    Text += "\n#### Drag storms, llvmpipe (the baseline)\n\n" + Table(Drags, false);
    Text += Format("\n#### Key storms, softpipe (`GALLIUM_DRIVER=softpipe`: no shader compiler), "
                   "%s\n\n",
                   SoftpipeStorms == 1 ? "storm 1 only (a frame takes ten times as long)"
                                       : Format("storms 1 to %d", SoftpipeStorms).c_str());
    Text += Table(Softpipe, true);

    // The finding, from the figures of this run.
    int Mixes = 0, Lightings = 0;
    // Starts at 1: the start row's own counts of 1 belong to no storm.
    for (size_t At = 1; At <= static_cast<size_t>(Storms); ++At) {
        Mixes += Llvmpipe[At].NewMixes;
        Lightings += Llvmpipe[At].NewLightings;
    }
    const TRow *Replay = Find(Llvmpipe, "replay");
    const TRow *Trimmed = Find(Llvmpipe, "trimmed");
    const TRow &Last = Llvmpipe[Storms];
    const TMemory &First = Llvmpipe[0].Memory;
    const double SoftGrowth = Softpipe[SoftpipeStorms].Memory.RssMiB - Softpipe[0].Memory.RssMiB;
    // llvmpipe's growth over as many storms as softpipe ran, so that the two compare. main keeps
    // SoftpipeStorms at or below Storms, which puts this index among the storm rows.
    const double LlvmSameStorms =
        Llvmpipe[SoftpipeStorms].Memory.RssMiB - Llvmpipe[0].Memory.RssMiB;
    // Growth times 1024 over the mixes gives KiB per mix: 60 MiB over 200 mixes are 307 KiB. With
    // no mixes the figure is 0.
    Text += Format(
        "\nIn this run the key storms reached %d state mixes not drawn before (of 2048) and %d "
        "new mixes of the lights and fog alone (of 512), and grew VmRSS by %.1f MiB: %.0f KiB "
        "per new lights-and-fog mix, %.0f KiB per new state mix. Of the growth, %.1f MiB is "
        "malloc'd memory in use and %.1f MiB JIT code. Storm 1 replayed from its own start "
        "state (only known mixes) changed VmRSS by %+.1f MiB; `malloc_trim` gave back %.1f MiB. "
        "The drag storms grew %+.1f MiB. In %s softpipe grew %+.1f MiB where llvmpipe grew "
        "%+.1f MiB.\n\n",
        Mixes, Lightings, KeyGrowth, Lightings ? KeyGrowth * 1024 / Lightings : 0.0,
        Mixes ? KeyGrowth * 1024 / Mixes : 0.0, Last.Memory.HeapInUseMiB - First.HeapInUseMiB,
        Last.Memory.AnonExecMiB - First.AnonExecMiB,
        Replay ? Replay->Memory.RssMiB - Last.Memory.RssMiB : 0.0,
        Trimmed && Replay ? Replay->Memory.RssMiB - Trimmed->Memory.RssMiB : 0.0, DragGrowth,
        SoftpipeStorms == 1 ? "storm 1" : Format("storms 1 to %d", SoftpipeStorms).c_str(),
        SoftGrowth, LlvmSameStorms);
    BenchReport::Append(Text);
    return 0;
}

} // namespace

int main(int Argc, char **Argv) {
    // Tells a child from the parent. A mode other than "keys" runs the drag storms.
    if (const char *Mode = std::getenv("TAVRIX_STORM_MODE")) {
        const char *Count = std::getenv("TAVRIX_STORM_COUNT");
        return RunStorms(std::strcmp(Mode, "keys") == 0, Count ? std::atoi(Count) : 10);
    }
    int Storms = 10, SoftpipeStorms = 1;
    // Stopping one short of the end leaves each option a value to read.
    for (int At = 1; At + 1 < Argc; ++At) {
        if (std::strcmp(Argv[At], "--storms") == 0)
            Storms = std::atoi(Argv[At + 1]);
        if (std::strcmp(Argv[At], "--softpipe-storms") == 0)
            SoftpipeStorms = std::atoi(Argv[At + 1]);
    }
    SoftpipeStorms = std::min(SoftpipeStorms, Storms);
    // The path is resolved in the forked child, which is still this program at that point,
    // whatever the working folder.
    return Report("/proc/self/exe", Storms, SoftpipeStorms);
}
