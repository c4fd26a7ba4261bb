// Meshes for the viewer: OBJ (with its MTL), PLY, STL and glTF 2.0 files read into vertex
// arrays, drawn with OpenGL 1.1's vertex arrays and framed about their own centre.
#pragma once

#include "TavrixForms.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tavrix {
inline namespace Names {

class TTavrix;

// One material's triangles: Indices[FirstIndex .. FirstIndex + IndexCount) of the mesh.
struct TMeshPart {
    std::string Name;            // the material's name in the file (UTF-8), empty if none
    std::size_t FirstIndex = 0;  // into TMeshData::Indices, a multiple of 3
    std::size_t IndexCount = 0;  // a multiple of 3
    // R, G, B, A in 0..1: OBJ's Kd with d as alpha, glTF's base colour factor; this default
    // where the file gives the triangles no material.
    std::array<float, 4> Diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    // The texture's file resolved against the mesh's folder, empty if none or embedded.
    AnsiString TextureFile;
    // An image the file carries itself (a glb's buffer view, a data URI), still encoded as
    // the file holds it (PNG or JPEG); empty if none.
    std::vector<std::uint8_t> EmbeddedTexture;
    // The GL texture UploadMeshTextures made for this part, 0 if none.
    unsigned Texture = 0;
};

// A mesh as LoadMeshFile gives it. A vertex is one combination of position, normal, texture
// coordinate and colour: an OBJ cube with face normals has 8 positions and 24 vertices.
struct TMeshData {
    std::vector<float> Positions;        // x, y, z per vertex
    // x, y, z per vertex, unit length: the file's; an STL's facet's own, from its corners; where
    // the file has none, the sum of the faces' about the vertex's position, each by its area.
    std::vector<float> Normals;
    // u, v per vertex, or empty. v runs up the image, as OpenGL's t: (0, 0) is the image's
    // bottom left corner, v = 1 its top row (an image loader's row 0). OBJ's vt is that already;
    // glTF's v runs down from the top row and is given as 1 - v.
    std::vector<float> TexCoords;
    std::vector<std::uint8_t> Colors;    // R, G, B, A per vertex, or empty
    std::vector<std::uint32_t> Indices;  // three per triangle, counter-clockwise in front
    std::vector<TMeshPart> Parts;        // one per material, in the file's order
    std::array<float, 3> Min{}, Max{};   // the bounds of Positions
    std::array<float, 3> Centre{};       // (Min + Max) / 2
    float Radius = 0;                    // the sphere about Centre that holds every vertex
    std::size_t VertexCount() const { return Positions.size() / 3; }
    std::size_t TriangleCount() const { return Indices.size() / 3; }
};

// The largest mesh LoadMeshFile accepts from now on: at most MaxVertices vertices and
// MaxTriangles triangles (each 1 to 2^31 - 1; defaults 2^24 vertices, 2^25 triangles), checked
// against the counts a file declares before any of them is read (an OBJ's positions and its
// faces' triangles, a PLY's vertex and face elements, an STL's facets with three corners each,
// a glTF's accessors as its nodes place them) and against the mesh made. Throws Exception for a
// value out of range, the limits left as they were.
void SetMeshLimits(std::uint64_t MaxVertices, std::uint64_t MaxTriangles);

// Reads the mesh in the file, whatever its name, by its content: OBJ (with its MTL), PLY,
// STL or glTF 2.0 (.gltf, .glb; not Draco-compressed). Polygons are triangulated, points and
// lines left out; normals made from the faces (area-weighted) where the file has none; a glTF's
// meshes merged with their nodes' transforms applied; one part per material that has
// triangles, in the file's order. Files beside it (an MTL, a glTF's buffers) are read as it
// is, regular files only, by the names it gives them. Never shows a box. Throws Exception
// naming the file and the reason: it does not exist or is not a regular file, it is empty, of
// no format read here (its first bytes), over SetMeshLimits' limits, truncated, without
// triangles, or the reader's own words; or past the bounds that keep a small file's cost small
// (8192 objects, groups and material changes, 1024 OBJ materials, 16384 glTF nodes, 8192 glTF
// primitives, polygons whose corners squared add up to more than 2^30).
TMeshData LoadMeshFile(const AnsiString &FileName);

// Makes a GL texture (RGBA, mipmapped by GLU as the demo builds its own, GL's filters) for
// every part with a texture file or an embedded image and no texture yet, into
// TMeshPart::Texture; parts naming one file share its texture. The image's top row is v = 1.
// Needs the form's context current; leaves the bound texture and the pixel store as they were.
// A texture that cannot be read leaves its part untextured and its reason in the returned list
// (one line a part, empty if all loaded); nothing is shown.
std::vector<AnsiString> UploadMeshTextures(TMeshData &Mesh);

// Deletes the textures UploadMeshTextures made (the context current), setting them to 0.
void ReleaseMeshTextures(TMeshData &Mesh);

// Draws the mesh in the current modelview, part by part, with OpenGL 1.1's vertex arrays:
// each part's diffuse colour through the current colour (the form's colour tracking) or, where
// the mesh has Colors, the vertices' colours in its place; its texture bound where it has one
// (and the mesh TexCoords) and texturing off where it has none. A record without parts is
// drawn as one part of TMeshPart's defaults; a part reaching past Indices draws what lies
// within. Indices must lie below VertexCount(), and no buffer object be bound to the arrays.
// Leaves the client arrays, the bound texture, texturing and the current colour, normal and
// texture coordinates as it found them. Draws no frame.
void DrawMesh(const TMeshData &Mesh);

// Makes the mesh's bounding sphere the form's view: Form.FitToBounds with Centre and Radius
// (throwing as it does, for a mesh of Radius 0 too).
void FitToMesh(TTavrix &Form, const TMeshData &Mesh);

} // namespace Names
} // namespace Tavrix

#ifndef TAVRIX_NO_GLOBAL_NAMES
using namespace Tavrix::Names;
#endif
