// The mesh library's reading, measured on the same files, a torus of a million triangles and
// one of a thousand made by mesh_gen in each format (.gltf with its .bin beside):
// LoadMeshFile against assimp's own import of the same file alone, with its peak memory
// against the size of the arrays it gives; and the choice of the readers, assimp against
// tinyobjloader on OBJ and against tinygltf on glTF.
//     build-bench/bench/mesh/mesh_library_bench
// Every load runs in a fresh child process (this program again, with --load), 5 rounds of all
// the loads in turn: the load's own time (steady_clock about the call, in the child) and the
// child's peak resident memory (getrusage's ru_maxrss through wait4), beside that of a child
// that loads nothing. Then the compile of a translation unit using each (bench/mesh/compile),
// 3 rounds in turn. Medians; the section for docs/benchmarks.md is printed at the end.
#include "BenchReport.h"
#include "LibraryLoad.h"
#include "TavrixMesh.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What a load gives: the triangles found and, for LoadMeshFile, the bytes of its arrays.
struct TLoaded {
    // Stays 0 for the readers that only count triangles; LoadWithTavrix alone fills ArrayBytes.
    std::size_t Triangles = 0, ArrayBytes = 0;
};

// Counts size(), not capacity(), so spare room left by a vector's growth shows in the peak memory
// but not here.
template <typename T> std::size_t BytesOf(const std::vector<T> &Values) {
    return Values.size() * sizeof(T);
}

// The mesh is freed on return, so the time taken in LoadInChild covers freeing it as well as
// reading it.
TLoaded LoadWithTavrix(const std::string &Path) {
    const TMeshData Mesh = LoadMeshFile(Path);
    return {Mesh.TriangleCount(), BytesOf(Mesh.Positions) + BytesOf(Mesh.Normals) +
                                      BytesOf(Mesh.TexCoords) + BytesOf(Mesh.Colors) +
                                      BytesOf(Mesh.Indices)};
}

// The keys are the names LoadSection puts in its cases and Load passes after --load, so a new
// reader needs the same name in both places. "none" opens no file and gives the memory floor.
const std::map<std::string, std::function<TLoaded(const std::string &)>> Libraries = {
    {"none", [](const std::string &) { return TLoaded{}; }},
    {"LoadMeshFile", LoadWithTavrix},
    {"assimp",
     [](const std::string &Path) {
         return TLoaded{LibraryLoad::Assimp(Path), 0};
     }},
    {"tinyobjloader",
     [](const std::string &Path) {
         return TLoaded{LibraryLoad::TinyObj(Path), 0};
     }},
    {"tinygltf",
     [](const std::string &Path) {
         return TLoaded{LibraryLoad::TinyGltf(Path), 0};
     }},
};

// The child's side: loads once and prints its time, the triangles found and the arrays' bytes.
int LoadInChild(const std::string &Library, const std::string &Path) {
    try {
        // Only the lookup and the load fall between the two clock readings; process start and the
        // printing stay out.
        const auto Start = Clock::now();
        const TLoaded Loaded = Libraries.at(Library)(Path);
        const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
        // Load scans these three fields in this order, so the two formats must change together.
        std::printf("%.9f %zu %zu\n", Seconds, Loaded.Triangles, Loaded.ArrayBytes);
        return 0;
    } catch (const std::exception &Error) {
        // Standard error is not piped, so the message reaches the user directly, while the exit
        // code 1 makes the parent's RunChild throw.
        std::fprintf(stderr, "%s on %s: %s\n", Library.c_str(), Path.c_str(), Error.what());
        return 1;
    }
}

// One child's figures: PeakMiB comes from the kernel through wait4, the rest from the line the
// child prints.
struct TRun {
    double Seconds = 0;
    double PeakMiB = 0;
    std::size_t Triangles = 0, ArrayBytes = 0;
};

// Runs Argv as a child with its standard output in a pipe; its output and resource use.
std::string RunChild(const std::vector<std::string> &Argv, rusage &Usage, double &Wall) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        throw std::runtime_error("pipe failed");
    const auto Start = Clock::now();
    const pid_t Child = fork();
    if (Child == 0) {
        // Descriptor 1 now holds the write end, so both original pipe descriptors can be closed
        // before the exec.
        dup2(Pipe[1], 1);
        close(Pipe[0]);
        close(Pipe[1]);
        std::vector<char *> Arguments;
        for (const std::string &A : Argv)
            Arguments.push_back(const_cast<char *>(A.c_str()));
        // execvp finds the end of the arguments by this null pointer. The others point into Argv's
        // strings, which outlive the call.
        Arguments.push_back(nullptr);
        execvp(Arguments[0], Arguments.data());
        // Reached only when execvp fails. _exit leaves the stdio buffers copied from the parent
        // unflushed, and the 127 becomes the parent's exception.
        _exit(127);
    }
    // The parent must drop its own write end: while it stays open, read never reports end of file
    // and the loop below hangs.
    close(Pipe[1]);
    std::string Output;
    char Buffer[256];
    ssize_t Got;
    // The output is drained before the wait: a child that filled the pipe would block in its write
    // and never exit.
    while ((Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0)
        Output.append(Buffer, static_cast<std::size_t>(Got));
    close(Pipe[0]);
    int Status = 0;
    // wait4 reports the use of this one child; getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all the children so far.
    wait4(Child, &Status, 0, &Usage);
    // Wall spans fork, exec, the run and the exit. CompileSection uses it; Load drops it for the
    // time the child took itself.
    Wall = std::chrono::duration<double>(Clock::now() - Start).count();
    // Death by a signal and a non-zero exit code both throw, so a failed run never enters the
    // medians.
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        throw std::runtime_error("child failed: " + Argv[0] + " " + Argv.back());
    return Output;
}

// Runs this program again for one load, since a peak never falls within a process: a second load
// there would inherit the first one's.
TRun Load(const std::string &Self, const std::string &Library, const std::string &Path) {
    rusage Usage{};
    double Wall = 0;
    const std::string Output = RunChild({Self, "--load", Library, Path}, Usage, Wall);
    TRun Run;
    std::sscanf(Output.c_str(), "%lf %zu %zu", &Run.Seconds, &Run.Triangles, &Run.ArrayBytes);
    // Linux gives ru_maxrss in KiB: 524288 becomes 512 MiB.
    Run.PeakMiB = static_cast<double>(Usage.ru_maxrss) / 1024.0;
    return Run;
}

// Takes the size from the position after seeking to the end; a file that can't be opened throws,
// which ends the benchmark.
std::size_t FileBytes(const std::string &Path) {
    std::FILE *File = std::fopen(Path.c_str(), "rb");
    if (!File)
        throw std::runtime_error("cannot read " + Path);
    std::fseek(File, 0, SEEK_END);
    const auto Bytes = static_cast<std::size_t>(std::ftell(File));
    std::fclose(File);
    return Bytes;
}

// One reader on one file, with a TRun added each round.
struct TCase {
    std::string File, Library;
    std::vector<TRun> Runs;
};

// Builds the list of cases, runs them all, then makes both tables from the same runs. Each size
// has 13 cases (two readers on five formats, tinyobjloader on one, tinygltf on two), so with
// "none" there are 27 cases and 135 children in 5 rounds.
std::string LoadSection(const std::string &Self, const std::string &Folder) {
    std::vector<TCase> Cases;
    // These must be the base names main gives the generator.
    for (const char *Size : {"torus", "small"}) {
        const std::string Base = Folder + "/" + Size;
        for (const char *Extension : {".obj", ".ply", ".stl", ".glb", ".gltf"}) {
            Cases.push_back({Base + Extension, "assimp", {}});
            Cases.push_back({Base + Extension, "LoadMeshFile", {}});
            if (Extension == std::string(".obj"))
                Cases.push_back({Base + Extension, "tinyobjloader", {}});
            // rfind from position 0 is a prefix test: it accepts .glb and .gltf.
            if (std::string(Extension).rfind(".gl", 0) == 0)
                Cases.push_back({Base + Extension, "tinygltf", {}});
        }
    }
    // Must stay the last case, as FloorMiB is read from Cases.back(). The file is named only to
    // fill the --load arguments.
    Cases.push_back({Folder + "/small.obj", "none", {}});
    const int Rounds = 5;
    // Rounds are the outer loop, so a slow spell of the machine spreads over the cases instead of
    // falling on one.
    for (int Round = 0; Round < Rounds; ++Round)
        for (TCase &Case : Cases)
            Case.Runs.push_back(Load(Self, Case.Library, Case.File));

    // The member pointer picks the field, so time and peak share one median.
    auto MedianOf = [](const TCase &Case, double TRun::*Field) {
        std::vector<double> Values;
        for (const TRun &Run : Case.Runs)
            Values.push_back(Run.*Field);
        return BenchReport::Median(Values);
    };
    const double FloorMiB = MedianOf(Cases.back(), &TRun::PeakMiB);
    // Filled for every file before Row is first called: Row divides by these, and operator[] would
    // quietly insert 0 for a missing file.
    std::map<std::string, double> AssimpSeconds, AssimpMiB;
    for (const TCase &Case : Cases)
        if (Case.Library == "assimp") {
            AssimpSeconds[Case.File] = MedianOf(Case, &TRun::Seconds);
            AssimpMiB[Case.File] = MedianOf(Case, &TRun::PeakMiB);
        }
    // Ends with a bar and no newline, so that the LoadMeshFile table can add its two cells to the
    // same line.
    auto Row = [&](const TCase &Case) {
        // A .gltf's size with its .bin's.
        std::size_t Bytes = FileBytes(Case.File);
        if (Case.File.compare(Case.File.size() - 5, 5, ".gltf") == 0)
            Bytes += FileBytes(Case.File.substr(0, Case.File.size() - 5) + ".bin");
        const double Seconds = MedianOf(Case, &TRun::Seconds);
        return BenchReport::Format(
            "| `%s` | %.2f MiB | %s | %zu | %.1f ms | %.2f× | %.1f MiB | %.2f× |",
            Case.File.substr(Case.File.rfind('/') + 1).c_str(),
            static_cast<double>(Bytes) / (1024.0 * 1024.0), Case.Library.c_str(),
            Case.Runs.front().Triangles, Seconds * 1e3, Seconds / AssimpSeconds[Case.File],
            MedianOf(Case, &TRun::PeakMiB), MedianOf(Case, &TRun::PeakMiB) / AssimpMiB[Case.File]);
    };
    const std::string Header =
        "| file | size | reader | triangles | load | against assimp | peak memory | against "
        "assimp |\n| --- | --- | --- | --- | --- | --- | --- | --- |\n";
    std::string Tavrix = BenchReport::Format(
        "### LoadMeshFile against assimp's own import\n\n"
        "`mesh_library_bench`: each load in a fresh child process, %d rounds of all the loads "
        "of this and the next table in turn, medians. assimp: `Importer::ReadFile` of the same "
        "file with the post-processing LoadMeshFile asks for, alone. Peak: the child's "
        "`ru_maxrss` (a child that loads nothing: %.1f MiB); arrays: the bytes of the "
        "`TMeshData`'s vectors, and the peak above that of the child that loads nothing "
        "against them. Goal: LoadMeshFile within 1.10× of assimp's time.\n\n"
        "| file | size | reader | triangles | load | against assimp | peak memory | against "
        "assimp | arrays | peak above floor / arrays |\n"
        "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |\n",
        Rounds, FloorMiB);
    std::string Choice =
        "### Reading the same files: assimp, tinyobjloader, tinygltf\n\n"
        "The same runs: each library's own call alone (tinyobjloader's `ObjReader` with its MTL, "
        "triangulating; tinygltf's reader, images not decoded), into the library's own record, "
        "before any of it is made the mesh's arrays.\n\n" +
        Header;
    for (const TCase &Case : Cases) {
        // assimp's rows go into both tables as the baseline, LoadMeshFile's into the first only,
        // the tiny readers' into the second; "none" gets no row.
        if (Case.Library == "LoadMeshFile") {
            const double ArraysMiB =
                static_cast<double>(Case.Runs.front().ArrayBytes) / (1024.0 * 1024.0);
            // With a peak of 120 MiB, a floor of 20 and arrays of 50, the last cell reads 2.00×:
            // the load held twice its result at its peak.
            Tavrix += Row(Case) +
                      BenchReport::Format(" %.2f MiB | %.2f× |\n", ArraysMiB,
                                          (MedianOf(Case, &TRun::PeakMiB) - FloorMiB) / ArraysMiB);
        } else if (Case.Library == "assimp") {
            Tavrix += Row(Case) + " | |\n";
            Choice += Row(Case) + "\n";
        } else if (Case.Library != "none") {
            Choice += Row(Case) + "\n";
        }
    }
    return Tavrix + "\n" + Choice + "\n";
}

// Times whole compiler runs, one source per unit; a unit with a define compiles the library's
// implementation too.
std::string CompileSection() {
    struct TUnit {
        std::string Name, Source, Define;
        std::vector<double> Seconds;
    };
    const std::string Folder = MESH_BENCH_COMPILE_FOLDER;
    std::vector<TUnit> Units = {
        {"assimp (Debian's library)", Folder + "/UsesAssimp.cpp", "", {}},
        {"tinyobjloader (Debian's library)", Folder + "/UsesTinyObj.cpp", "", {}},
        {"tinyobjloader, implementation compiled in",
         Folder + "/UsesTinyObj.cpp",
         "-DTINYOBJLOADER_IMPLEMENTATION",
         {}},
        {"tinygltf (Debian's library)", Folder + "/UsesTinyGltf.cpp", "", {}},
        {"tinygltf, implementation compiled in",
         Folder + "/UsesTinyGltf.cpp",
         "-DTINYGLTF_IMPLEMENTATION",
         {}},
    };
    const int Rounds = 3;
    for (int Round = 0; Round < Rounds; ++Round)
        for (TUnit &Unit : Units) {
            // The object goes to /dev/null, so nothing is left to clean up.
            std::vector<std::string> Argv = {MESH_BENCH_CXX, "-std=c++17", "-O2",      "-c",
                                             Unit.Source,    "-o",         "/dev/null"};
            // Goes in straight after the compiler's name, which must remain Argv[0].
            if (!Unit.Define.empty())
                Argv.insert(Argv.begin() + 1, Unit.Define);
            rusage Usage{};
            double Wall = 0;
            // Throws when the compile fails, so a quick error can't pass for a quick compile.
            RunChild(Argv, Usage, Wall);
            Unit.Seconds.push_back(Wall);
        }
    std::string Text = BenchReport::Format(
        "### Compiling a translation unit that reads a mesh with each\n\n"
        "`%s -std=c++17 -O2 -c` of the files in `bench/mesh/compile`, %d rounds in turn, "
        "medians of the wall time.\n\n| translation unit | compile |\n| --- | --- |\n",
        MESH_BENCH_CXX, Rounds);
    for (const TUnit &Unit : Units)
        Text += BenchReport::Format("| %s | %.2f s |\n", Unit.Name.c_str(),
                                    BenchReport::Median(Unit.Seconds));
    return Text + "\n";
}

} // namespace

int main(int Argc, char **Argv) {
    // The child's branch comes first, before any folder or mesh is made; otherwise each child
    // would start a benchmark of its own.
    if (Argc == 4 && std::string(Argv[1]) == "--load")
        return LoadInChild(Argv[2], Argv[3]);
    try {
        // A writable array, because mkdtemp replaces the X's in place with the name it made.
        char Folder[] = "/tmp/tavrix-mesh-bench-XXXXXX";
        if (!mkdtemp(Folder))
            throw std::runtime_error("no temporary folder");
        rusage Usage{};
        double Wall = 0;
        // The generator must finish before LoadSection, which opens its files by name.
        RunChild({MESH_BENCH_GENERATOR, Folder, "torus", "1000", "500"}, Usage, Wall);
        RunChild({MESH_BENCH_GENERATOR, Folder, "small", "32", "16"}, Usage, Wall);
        // The link is resolved in the forked child, which is still this program, so it works from
        // whatever directory or name the benchmark was started. The two sections share no data, so
        // either may be evaluated first.
        const std::string Text = LoadSection("/proc/self/exe", Folder) + CompileSection();
        std::system(("rm -rf " + std::string(Folder)).c_str());
        // Appended only once both sections are complete: a failed run adds nothing to the report.
        BenchReport::Append(Text);
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "mesh_library_bench: %s\n", Error.what());
        return 1;
    }
    return 0;
}
