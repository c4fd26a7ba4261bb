// LoadMeshFile's refusals, each load in a child process: the reason in the message, no wait
// for a FIFO's writer, and files that declare far more than they hold refused before the
// importer allocates for it, the load's memory peak bounded.
#include "InChild.h"
#include "MeshFixtures.h"

#include <sys/stat.h>

#include <cstdio>
#include <functional>

namespace {

using namespace MeshTest;

// A small file never costs more than this beyond what it holds.
constexpr long PeakBoundKiB = 64 * 1024;

// One file that must be refused. The parent process writes it, a child sets the limits and loads
// it, and the child's outcome returns as a TFailure, which the parent compares with Reason and the
// memory bound.
struct TFailureCase {
    const char *Name;
    // Makes the file in the folder; gives its name.
    std::function<std::string(const TFolder &)> Write;
    // Looked for anywhere in the message, so a row may give just the part that matters, such as
    // "is truncated".
    const char *Reason;                                 // in the message, after "The mesh <file> "
    // Rows that leave this out get 2^24; the morph target row lowers it to 10000.
    std::uint64_t MaxVertices = std::uint64_t(1) << 24; // SetMeshLimits' in the child
};

void PrintTo(const TFailureCase &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

// Makes a writer for cases that need a single file. The closure keeps its own copy of Content but
// just the pointer Name, so Name must be a literal or something else that outlives the table.
std::function<std::string(const TFolder &)> Bytes(const char *Name, std::string Content) {
    return [=](const TFolder &Folder) {
        WriteBytes(Folder / Name, Content);
        return Folder / Name;
    };
}

// A Kept beyond the end gives the whole string back, and the case would then hold an intact file;
// keep it below the size when changing a fixture.
std::string Cut(const std::string &Bytes, std::size_t Kept) {
    return Bytes.substr(0, Kept);
}

// Equal to the default vertex limit, so a file declaring this many is not over it and has to be
// refused for its size: 2^24 * 12 bytes of positions and a count byte for each of 4 faces make the
// 201326596 bytes of the PLY message. The STL row takes a quarter, 4194304 facets, whose 12582912
// corners also stay below the limit.
const std::uint64_t AtTheLimit = std::uint64_t(1) << 24;

// Head, then Count copies of Text.
std::string Repeated(const std::string &Text, int Count, const std::string &Head) {
    // Head goes first although it is the last parameter. It can also hold a list's first element,
    // so that Text may begin with the comma.
    std::string Made = Head;
    for (int Copy = 0; Copy < Count; ++Copy)
        Made += Text;
    return Made;
}

// A face line of Corners corners, all at vertex Index, after its Head ("f", a PLY's count).
std::string LargePolygon(int Corners, const std::string &Head, int Index) {
    // Repeating a single vertex keeps the file small: 40000 corners of " 1" take some 80 KB, while
    // the work of triangulating them would be huge.
    std::string Text = Head;
    for (int Corner = 0; Corner < Corners; ++Corner)
        Text += " " + std::to_string(Index);
    return Text + "\n";
}

// Filled in by position: name, writer, reason and, where needed, the vertex limit. A row's reason
// should fit its own refusal and no other, or a file refused too early for something else would
// pass.
const TFailureCase FailureCases[] = {
    {"Missing", [](const TFolder &Folder) { return Folder / "none.obj"; }, "does not exist"},
    {"Directory",
     [](const TFolder &Folder) {
         std::filesystem::create_directory(Folder / "folder.obj");
         return Folder / "folder.obj";
     },
     "is not a regular file"},
    {"FifoWithoutWriter",
     [](const TFolder &Folder) {
         // Opening a FIFO to read waits for a writer, and none comes here. The loader must see
         // what kind of file it is before it opens it in that way; otherwise the child would run
         // out of time.
         mkfifo((Folder / "fifo.obj").c_str(), 0600);
         return Folder / "fifo.obj";
     },
     "is not a regular file"},
    {"Empty", Bytes("empty.obj", ""), "is empty"},
    {"UnknownText", Bytes("plain.obj", "Hello, mesh!\n"),
     "is of no format read here (OBJ, PLY, STL, glTF): it begins with 48 65 6C 6C 6F"},
    // Formats assimp reads but this loader does not: no importer of theirs is reached.
    {"Off", Bytes("cube.obj", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"),
     "is of no format read here (OBJ, PLY, STL, glTF): it begins with 4F 46 46 0A"},
    {"Collada",
     Bytes("scene.gltf", "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/"
                         "2005/11/COLLADASchema\" version=\"1.4.1\"></COLLADA>\n"),
     "is of no format read here"},
    {"GltfVersion1", Bytes("old.gltf", "{\"asset\":{\"version\":\"1.0\"},\"meshes\":{}}"),
     "is glTF of a version not read here (2.0 only)"},
    {"JsonNotGltf", Bytes("data.gltf", "{\"meshes\":[]}"), "is JSON but not glTF"},
    {"PlyBinaryTruncated", Bytes("tetra.ply", Cut(TetraPly(false), 200)), "is truncated"},
    {"PlyTextTruncated",
     Bytes("quad.ply", "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                       "property float y\nproperty float z\nelement face 1\n"
                       "property list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n"),
     "is truncated: its PLY header declares 4 vertex, 1 face"},
    {"PlyHeaderTruncated", Bytes("head.ply", "ply\nformat ascii 1.0\nelement vertex 4\n"),
     "is truncated: its PLY header has no \"end_header\""},
    {"StlTextTruncated",
     Bytes("cut.stl", "solid cut\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"
                      "vertex 1 0 0\nvertex 1 1 0\nendloop\nendfacet\n"),
     "is truncated: the text STL does not end with \"endsolid\""},
    {"StlBinaryTruncated", Bytes("tetra.stl", Cut(TetraStl(), 150)),
     "is truncated: as a binary STL its count of 4 facets needs 284 bytes, it has 150"},
    {"GltfTextTruncated", Bytes("cut.gltf", Cut(GltfWithDataUri(), 300)),
     "is truncated: its glTF JSON ends early"},
    {"GlbTruncated", Bytes("cut.glb", Cut(Glb(GltfTriangle("")), 200)), "is truncated"},
    {"GltfBufferFileTruncated",
     [](const TFolder &Folder) {
         const TGltf Gltf = GltfTriangle("triangle.bin");
         // The JSON still declares the full 68 bytes, so it is the file beside it that falls
         // short.
         WriteBytes(Folder / "triangle.bin", Cut(Gltf.Buffer, 40));
         WriteBytes(Folder / "triangle.gltf", Gltf.Json);
         return Folder / "triangle.gltf";
     },
     "is truncated: its glTF buffer 0 declares 68 bytes, and 40 are there"},
    {"GltfBufferFileMissing", Bytes("triangle.gltf", GltfTriangle("missing.bin").Json),
     "has a glTF buffer that cannot be read"},
    {"ObjTruncatedBeforeItsFaces", Bytes("cut.obj", Cut(CubeObj(false), 60)), "has no triangles"},
    {"ObjFaceOutsideItsVertices", Bytes("bad.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\n"),
     "was not read: "},
    {"GltfDraco",
     Bytes("draco.gltf",
           "{\"asset\":{\"version\":\"2.0\"},\"meshes\":[{\"primitives\":[{\"attributes\":"
           "{\"POSITION\":0},\"extensions\":{\"KHR_draco_mesh_compression\":{}}}]}],"
           "\"accessors\":[{\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}]}"),
     "has Draco-compressed glTF meshes, not read here"},
    {"JsonNestedDeep", Bytes("deep.gltf", "{\"asset\":" + std::string(100000, '[')),
     "has JSON nested deeper than 64"},
    {"GltfNodeCycle",
     Bytes("cycle.gltf", GltfWithDataUri("[{\"children\":[1]},{\"children\":[0]}]")),
     "has glTF nodes in a cycle"},
    // Material libraries the importer would write through a null material for (a texture or
    // an anisotropy before any "newmtl"): the one named, the one it falls back to, the OBJ
    // itself named as its library.
    {"MtlTextureBeforeNewmtl",
     [](const TFolder &Folder) {
         WriteBytes(Folder / "bad.mtl", "map_Kd x.png\nnewmtl x\n");
         WriteBytes(Folder / "tri.obj", "mtllib bad.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
         return Folder / "tri.obj";
     },
     "has a material library, "},
    {"FallbackMtlAnisotropyBeforeNewmtl",
     [](const TFolder &Folder) {
         // The OBJ names a library that is not there, and the importer then turns to the one with
         // the OBJ's own name, tri.mtl. That one must be examined as well, though no line of the
         // OBJ mentions it.
         WriteBytes(Folder / "tri.mtl", "aniso 1\nnewmtl x\n");
         WriteBytes(Folder / "tri.obj", "mtllib missing.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
         return Folder / "tri.obj";
     },
     "tri.mtl, that sets \"aniso\" before naming a material: not read here"},
    {"ObjNamedAsItsOwnMtl",
     Bytes("self.obj", "mtllib self.obj\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
     "self.obj, that sets \"mtllib\" before naming a material"},
    // Statements of a few bytes each for which the importer makes kilobytes.
    {"ObjTooManyObjects", Bytes("many.obj", Repeated("o part\nf 1 2 3\n", 9000, "v 0 0 0\n")),
     "has more than 8192 objects, groups and materials used"},
    {"ObjTooManyMaterials",
     [](const TFolder &Folder) {
         // 1100 different names pass the limit of 1024 materials but stay far below the 8192
         // objects, groups and uses, so the material limit is the one that answers.
         std::string Text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
         for (int Material = 0; Material < 1100; ++Material)
             Text += "usemtl m" + std::to_string(Material) + "\nf 1 2 3\n";
         WriteBytes(Folder / "many.obj", Text);
         return Folder / "many.obj";
     },
     "has more than 1024 materials"},
    {"MtlTooManyMaterials",
     [](const TFolder &Folder) {
         // The same name 1100 times: the count is of "newmtl" statements, not of different names.
         WriteBytes(Folder / "many.mtl", Repeated("newmtl m\nKd 1 0 0\n", 1100, ""));
         WriteBytes(Folder / "tri.obj", "mtllib many.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
         return Folder / "tri.obj";
     },
     "has more than 1024 materials"},
    {"GltfTooManyNodes",
     Bytes("many.gltf", GltfWithDataUri("[{\"mesh\":0}" + Repeated(",{}", 17000, "") + "]")),
     "has more than 16384 glTF nodes"},
    {"GltfMorphTargetsOverTheLimit",
     [](const TFolder &Folder) {
         // Puts a list of morph targets into the primitive, just before its "indices". There are
         // 6000 + 1 of them, each naming accessor 0 with its 3 vertices: 6001 * 3 and the mesh's
         // own 3 make the 18006 of the message. If the fixture's JSON no longer had that text,
         // find would give npos and insert would throw.
         std::string Json = GltfWithDataUri();
         const std::string Primitive = "\"indices\":2,";
         Json.insert(Json.find(Primitive),
                     "\"targets\":[" + Repeated(",{\"POSITION\":0}", 6000, "{\"POSITION\":0}") +
                         "],");
         WriteBytes(Folder / "targets.gltf", Json);
         return Folder / "targets.gltf";
     },
     "declares 18006 vertices, over the limit of 10000 (SetMeshLimits)", 10000},
    // A polygon the importer would take minutes to triangulate, and a face list cut short.
    {"ObjPolygonTooLarge", Bytes("large.obj", "v 0 0 0\n" + LargePolygon(40000, "f", 1)),
     "has polygons too large to triangulate"},
    {"PlyTextPolygonTooLarge",
     Bytes("large.ply",
           "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
           "property float z\nelement face 1\nproperty list uint int vertex_indices\n"
           "end_header\n0 0 0\n" +
               LargePolygon(40000, "40000", 0)),
     "has polygons too large to triangulate"},
    {"PlyBinaryListPastTheEnd",
     [](const TFolder &Folder) {
         std::string Bytes = TetraPly(false);
         // A face is a count byte and three 4-byte indices, 13 bytes, so the last face's count
         // lies 13 from the end. The 200 corners it now claims would need 800 bytes, and 12
         // follow.
         Bytes[Bytes.size() - 13] = '\xC8'; // the last face's count: 200 corners
         WriteBytes(Folder / "tetra.ply", Bytes);
         return Folder / "tetra.ply";
     },
     "is truncated: its PLY data ends within its 4 face"},
    // Counts that the file's bytes cannot hold, within the limits and over them.
    {"PlyDeclaringMoreVerticesThanItHolds", Bytes("claim.ply", TetraPly(false, AtTheLimit)),
     "is truncated: its PLY header declares 16777216 vertex, 4 face (at least 201326596 "
     "bytes), and 100 follow it"},
    {"PlyDeclaringTwoToTheThirtyOne", Bytes("claim.ply", TetraPly(true, std::uint64_t(1) << 31)),
     "declares 2147483648 vertices, over the limit of 16777216 (SetMeshLimits)"},
    {"StlDeclaringMoreFacetsThanItHolds",
     Bytes("claim.stl", TetraStl(static_cast<std::uint32_t>(AtTheLimit / 4))),
     "is truncated: as a binary STL its count of 4194304 facets needs 209715284 bytes"},
    {"GltfAccessorDeclaringMoreThanItsView",
     Bytes("claim.gltf", GltfWithDataUri("[{\"mesh\":0}]", AtTheLimit)),
     "is truncated: its glTF accessor 0 of 16777216 elements needs 201326592 bytes of buffer "
     "view 0, which holds 36"},
};

// What the child hands back. It holds plain values and a fixed array, because a pointer into the
// child's memory would mean nothing in the parent.
struct TFailure {
    bool Finished = false; // within the time allowed
    bool Threw = false;    // Exception, nothing else
    long PeakGrowthKiB = 0;
    // snprintf cuts longer text to 1023 characters and ends it with a zero.
    char Message[1024] = {};
};

class LoadMeshFileFailures : public testing::TestWithParam<TFailureCase> {};

TEST_P(LoadMeshFileFailures, NamesTheFileAndTheReason) {
    const TFailureCase &Case = GetParam();
    const TFolder Folder;
    const std::string Path = Case.Write(Folder);
    const TFailure Result = TestSupport::InChild<TFailure>(20000, [&] {
        // Set inside the child, so the parent's limits stay as they are and nothing has to be put
        // back.
        SetMeshLimits(Case.MaxVertices, std::uint64_t(1) << 25);
        // On Linux, writing 5 here resets VmHWM to the present resident size. The stream is a
        // temporary, so it is closed and its text written at the end of this statement, before the
        // measuring below; a named stream could hold the text back until after the load.
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
        const long Resident = TestSupport::StatusKiB("VmRSS:");
        TFailure Failure;
        // Set before the load, yet the parent sees it only if the lambda returns: a load that
        // hangs or crashes does not deliver it.
        Failure.Finished = true;
        try {
            LoadMeshFile(Path);
        } catch (const Exception &Error) {
            Failure.Threw = true;
            std::snprintf(Failure.Message, sizeof Failure.Message, "%s", Error.what());
        } catch (const std::exception &Error) {
            // Threw stays false here, so the test fails, and the text tells which other exception
            // came. A load that succeeds leaves Threw false too, with an empty message.
            std::snprintf(Failure.Message, sizeof Failure.Message, "not Exception: %s",
                          Error.what());
        }
        // The peak less the size at the start, so memory the child already had before the load is
        // not counted.
        Failure.PeakGrowthKiB = TestSupport::StatusKiB("VmHWM:") - Resident;
        return Failure;
    });
    // Ends the test, as the other fields say nothing about a load that did not return.
    ASSERT_TRUE(Result.Finished) << "the load did not end";
    EXPECT_TRUE(Result.Threw) << Result.Message;
    const std::string Message = Result.Message;
    const std::string Named = "The mesh " + Path + " ";
    // rfind with position 0 can match at the start alone, so this asks whether the message begins
    // with the path.
    const bool FromRegularFile = Message.rfind(Path + " ", 0) == 0; // the platform's own words
    EXPECT_TRUE(Message.rfind(Named, 0) == 0 || FromRegularFile) << Message;
    EXPECT_NE(Message.find(Case.Reason), std::string::npos) << Message;
    // The bound is 64 MiB. Filling memory for the 2^24 positions some rows declare would take 192
    // MiB, so a loader that trusted such a count would go over it.
    EXPECT_LT(Result.PeakGrowthKiB, PeakBoundKiB);
}

INSTANTIATE_TEST_SUITE_P(Failures, LoadMeshFileFailures, testing::ValuesIn(FailureCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
