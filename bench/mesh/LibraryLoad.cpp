/*
 * Parses one mesh file with assimp, tinyobjloader or tinygltf and returns the number of triangles
 * found. The functions share no state: each keeps its reader and record in local objects and
 * throws std::runtime_error with the library's own message when reading fails. The record is freed
 * on return, so a caller's timing covers parsing, counting and freeing.
 */
#include "LibraryLoad.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <tiny_gltf.h>
#include <tiny_obj_loader.h>

#include <stdexcept>

namespace LibraryLoad {

std::size_t Assimp(const std::string &Path) {
    Assimp::Importer Importer;
    // The scene belongs to Importer and dies with it, so only the count may leave.
    const aiScene *Scene =
        Importer.ReadFile(Path, aiProcess_Triangulate | aiProcess_ValidateDataStructure);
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
    std::size_t Triangles = 0;
    // Triangulated faces take three indices each: a quad gives 6 and counts as 2.
    for (const tinyobj::shape_t &Shape : Reader.GetShapes())
        Triangles += Shape.mesh.indices.size() / 3;
    return Triangles;
}

std::size_t TinyGltf(const std::string &Path) {
    tinygltf::TinyGLTF Loader;
    // Returning true without decoding keeps image work out of the time and still lets the load
    // succeed.
    Loader.SetImageLoader([](tinygltf::Image *, const int, std::string *, std::string *, int, int,
                             const unsigned char *, int, void *) { return true; },
                          nullptr);
    tinygltf::Model Model;
    std::string Error, Warning;
    // The length check keeps size() - 4 from wrapping round on a short path.
    const bool Binary = Path.size() > 4 && Path.compare(Path.size() - 4, 4, ".glb") == 0;
    const bool Read = Binary ? Loader.LoadBinaryFromFile(&Model, &Error, &Warning, Path)
                             : Loader.LoadASCIIFromFile(&Model, &Error, &Warning, Path);
    if (!Read)
        throw std::runtime_error(Error);
    std::size_t Triangles = 0;
    // A primitive without indices holds -1 there and adds nothing; an accessor of 3072 indices
    // adds 1024.
    for (const tinygltf::Mesh &Mesh : Model.meshes)
        for (const tinygltf::Primitive &Primitive : Mesh.primitives)
            if (Primitive.indices >= 0)
                Triangles += Model.accessors[static_cast<std::size_t>(Primitive.indices)].count / 3;
    return Triangles;
}

} // namespace LibraryLoad
