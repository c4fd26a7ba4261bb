// libFuzzer target: LoadMeshFile on any bytes, written to a file of their own (no name to show
// the format: the loader finds it by content), and once more beside it as the MTL that an OBJ
// of that name falls back to when it names none that can be read, so that the bytes reach the
// MTL reader too. Besides crashes, leaks and hangs it traps on any
// break of the loader's promises: it fails with Exception alone, never shows a box, and a mesh
// it gives holds together (one normal per vertex, texture coordinates and colours either none or
// one per vertex, every index within the vertices, the parts covering the triangles in order,
// the bounds holding every vertex). The limits are lowered as a program that opens untrusted
// files lowers them.
#include "TavrixMesh.h"
#include "TavrixTesting.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool Holds, const char *What) {
    if (!Holds) {
        std::fprintf(stderr, "mesh_fuzzer: broken promise: %s\n", What);
        std::abort();
    }
}

void CheckMesh(const TMeshData &Mesh) {
    const std::size_t Vertices = Mesh.VertexCount();
    Check(Mesh.Positions.size() == 3 * Vertices && Mesh.Normals.size() == 3 * Vertices,
          "one position and one normal per vertex");
    Check(Mesh.TexCoords.empty() || Mesh.TexCoords.size() == 2 * Vertices,
          "texture coordinates none or one per vertex");
    Check(Mesh.Colors.empty() || Mesh.Colors.size() == 4 * Vertices,
          "colours none or one per vertex");
    Check(Mesh.Indices.size() % 3 == 0 && !Mesh.Indices.empty(), "whole triangles, at least one");
    for (std::uint32_t Index : Mesh.Indices)
        Check(Index < Vertices, "indices within the vertices");
    std::size_t Next = 0;
    for (const TMeshPart &Part : Mesh.Parts) {
        Check(Part.FirstIndex == Next && Part.IndexCount % 3 == 0,
              "parts in order, whole triangles");
        Next += Part.IndexCount;
    }
    Check(Next == Mesh.Indices.size(), "the parts cover every triangle");
    for (std::size_t At = 0; At < Mesh.Positions.size(); ++At)
        Check(Mesh.Positions[At] >= Mesh.Min[At % 3] && Mesh.Positions[At] <= Mesh.Max[At % 3],
              "the bounds hold every vertex");
}

// The one file every input is written to, and its MTL, removed when the run ends.
char File[] = "/tmp/tavrix-mesh-fuzz-XXXXXX";
std::string Mtl;

void Write(const char *Path, const std::uint8_t *Data, std::size_t Size) {
    if (std::FILE *Out = std::fopen(Path, "wb")) {
        std::fwrite(Data, 1, Size, Out);
        std::fclose(Out);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const int Descriptor = mkstemp(File);
    Check(Descriptor >= 0, "a file for the inputs");
    close(Descriptor);
    Mtl = std::string(File) + ".mtl";
    std::atexit([] {
        std::remove(File);
        std::remove(Mtl.c_str());
    });
    SetMeshLimits(1 << 20, 1 << 21);
    TavrixTesting::SetBoxAnswerer([](const TavrixTesting::TShownBox &) {
        Check(false, "no box shown");
        return true;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    Write(File, Data, Size);
    Write(Mtl.c_str(), Data, Size);
    try {
        CheckMesh(LoadMeshFile(File));
    } catch (const Exception &) {
    }
    return 0;
}
