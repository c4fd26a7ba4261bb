// The mesh benchmarks' loads: one file read into the library's own record by each library
// compared, as a mesh loader would call it, and by LoadMeshFile. Each returns the triangles it
// found.
#pragma once

#include <cstddef>
#include <string>

namespace LibraryLoad {

// assimp's Importer::ReadFile with the post-processing LoadMeshFile asks for (triangulation,
// validation), all its importers registered, its own file reader.
std::size_t Assimp(const std::string &Path);
// tinyobjloader's ObjReader (triangulating, its MTL read).
std::size_t TinyObj(const std::string &Path);
// tinygltf's binary or JSON reader (by the name's extension), images not decoded.
std::size_t TinyGltf(const std::string &Path);

} // namespace LibraryLoad
