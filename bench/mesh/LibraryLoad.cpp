#include "LibraryLoad.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <tiny_gltf.h>
#include <tiny_obj_loader.h>

#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace LibraryLoad {

std::size_t Assimp(const std::string &Path) {
    Assimp::Importer Importer;
    const aiScene *Scene =
        Importer.ReadFile(Path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
    if (!Scene)
        throw std::runtime_error(Importer.GetErrorString());
    std::size_t Triangles = 0;
    for (unsigned I = 0; I < Scene->mNumMeshes; ++I)
        Triangles += Scene->mMeshes[I]->mNumFaces;
    return Triangles;
}

std::size_t TinyObj(const std::string &Path) {
    tinyobj::ObjReaderConfig Config;
    Config.triangulate = true;
    tinyobj::ObjReader Reader;
    if (!Reader.ParseFromFile(Path, Config))
        throw std::runtime_error(Reader.Error());
    struct THash {
        std::size_t operator()(const tinyobj::index_t &I) const {
            return (static_cast<std::size_t>(I.vertex_index) * 73856093u) ^
                   (static_cast<std::size_t>(I.normal_index) * 19349663u) ^
                   (static_cast<std::size_t>(I.texcoord_index) * 83492791u);
        }
    };
    struct TEqual {
        bool operator()(const tinyobj::index_t &A, const tinyobj::index_t &B) const {
            return A.vertex_index == B.vertex_index && A.normal_index == B.normal_index &&
                   A.texcoord_index == B.texcoord_index;
        }
    };
    const tinyobj::attrib_t &Attributes = Reader.GetAttrib();
    std::unordered_map<tinyobj::index_t, std::uint32_t, THash, TEqual> Vertices;
    std::vector<float> Positions, Normals, TexCoords;
    std::vector<std::uint32_t> Indices;
    for (const tinyobj::shape_t &Shape : Reader.GetShapes())
        for (const tinyobj::index_t &Index : Shape.mesh.indices) {
            const auto [Place, Added] =
                Vertices.emplace(Index, static_cast<std::uint32_t>(Vertices.size()));
            if (Added) {
                const float *P = &Attributes.vertices[3 * Index.vertex_index];
                Positions.insert(Positions.end(), P, P + 3);
                if (Index.normal_index >= 0) {
                    const float *N = &Attributes.normals[3 * Index.normal_index];
                    Normals.insert(Normals.end(), N, N + 3);
                }
                if (Index.texcoord_index >= 0) {
                    const float *T = &Attributes.texcoords[2 * Index.texcoord_index];
                    TexCoords.insert(TexCoords.end(), T, T + 2);
                }
            }
            Indices.push_back(Place->second);
        }
    return Indices.size() / 3;
}

std::size_t TinyGltf(const std::string &Path) {
    tinygltf::TinyGLTF Loader;
    Loader.SetImageLoader([](tinygltf::Image *, const int, std::string *, std::string *, int, int,
                             const unsigned char *, int, void *) { return true; },
                          nullptr);
    tinygltf::Model Model;
    std::string Error, Warning;
    const bool Binary = Path.size() > 4 && Path.compare(Path.size() - 4, 4, ".glb") == 0;
    const bool Read = Binary ? Loader.LoadBinaryFromFile(&Model, &Error, &Warning, Path)
                             : Loader.LoadASCIIFromFile(&Model, &Error, &Warning, Path);
    if (!Read)
        throw std::runtime_error(Error);
    std::size_t Triangles = 0;
    for (const tinygltf::Mesh &Mesh : Model.meshes)
        for (const tinygltf::Primitive &Primitive : Mesh.primitives)
            if (Primitive.indices >= 0)
                Triangles += Model.accessors[static_cast<std::size_t>(Primitive.indices)].count / 3;
    return Triangles;
}

} // namespace LibraryLoad
