// The mesh loader's look at a file before the importer sees it: its format, found by its
// content, and the counts it declares, checked against the program's limits and against the
// bytes that are there to hold them.
#pragma once

#include "TavrixGraphics.h"

#include <cstdint>

namespace Tavrix {
namespace MeshDetail {

enum class TMeshFormat { Obj, Ply, Stl, Gltf };

struct TMeshLimits {
    std::uint64_t MaxVertices, MaxTriangles;
};

// The extension the format's importer answers to ("obj", "ply", "stl", "gltf" or "glb").
struct TPrescan {
    TMeshFormat Format;
    const char *Extension;
};

// Finds the format of File (read from its start) by its content and checks the counts it
// declares; an OBJ's, a text STL's and a glTF's are read whole for it. Throws Exception naming
// the file and the reason when it is empty, of no format read here, declares more than Limits
// allow, more than its bytes hold (truncated), is damaged where the counts are declared, or
// (an OBJ) names a material library the importer would fail on.
TPrescan PrescanMeshFile(TRegularFile &File, const TMeshLimits &Limits);

// The name the importer is given for FileName of the format Extension ("obj", ...): it chooses
// the importer by the name's end, so the name ends in the format's extension.
AnsiString ShownName(const AnsiString &FileName, const char *Extension);

// Throws Exception "The mesh <File> <Why>".
[[noreturn]] void RefuseMesh(const AnsiString &FileName, const AnsiString &Why);

} // namespace MeshDetail
} // namespace Tavrix
