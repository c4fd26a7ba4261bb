// The library comparison's loads: one file read into the library's own record by each library
// compared, as a mesh loader would call it. Each returns the triangles it found.
#pragma once

#include <cstddef>
#include <string>

namespace LibraryLoad {

// assimp's Importer::ReadFile with the post-processing a loader needs for indexed triangles
// (triangulation, shared vertices).
std::size_t Assimp(const std::string &Path);
// tinyobjloader's ObjReader (triangulating, its MTL read), then the join of its separate
// position, normal and texture-coordinate indices into shared vertices, which assimp does
// itself and a loader needs.
std::size_t TinyObj(const std::string &Path);
// tinygltf's binary or JSON reader (by the name's extension), images not decoded.
std::size_t TinyGltf(const std::string &Path);

} // namespace LibraryLoad
