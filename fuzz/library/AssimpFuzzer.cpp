// libFuzzer target for the library comparison: assimp's import from memory
// (Importer::ReadFileFromMemory) with the post-processing a loader needs (triangulation, shared
// vertices), the format named by the hint FUZZ_ASSIMP_HINT ("obj", "gltf", "glb", "ply",
// "stl"), as a caller that knows the format passes it. A failed import is an answer; only
// crashes, sanitizer reports, hangs and runaway memory count.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    Assimp::Importer Importer;
    Importer.ReadFileFromMemory(Data, Size, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices,
                                FUZZ_ASSIMP_HINT);
    return 0;
}
