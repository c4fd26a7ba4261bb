// A translation unit that reads a mesh with assimp: the build-time comparison compiles it.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <string>

unsigned CountTriangles(const std::string &Path) {
    Assimp::Importer Importer;
    const aiScene *Scene =
        Importer.ReadFile(Path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
    return Scene && Scene->mNumMeshes ? Scene->mMeshes[0]->mNumFaces : 0;
}
