// LoadMeshFile over the formats and their variants: counts, bounds and chosen vertices of
// small files written here, the same mesh from the same file under a name of another format,
// and SetMeshLimits.
#include "MeshFixtures.h"

#include <cmath>
#include <functional>

namespace {

using namespace MeshTest;

// Holds the loader to a table of small files: a row's writer puts a file into a folder,
// LoadMeshFile reads it, and the mesh is compared with the row's counts and bounds, then with
// rules that hold for any mesh, then by the row's own check. A second parameterised test loads the
// same file and a renamed copy and compares the two meshes. The SetMeshLimits tests stand apart
// from the table. The limits they set outlast the call, so each of these tests ends by putting
// back 2^24 vertices and 2^25 triangles for the tests that follow.
struct TFormatCase {
    // Ends up as the suffix of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores, as GoogleTest asks.
    const char *Name;
    // Writes the mesh (and any files beside it) into the folder; gives the mesh's file name.
    std::function<std::string(const TFolder &)> Write;
    // Counted after loading: vertices once equal corners are joined, triangles once polygons are
    // split. A quad and a pentagon give 2 + 3 = 5 triangles.
    std::size_t Vertices, Triangles;
    // Compared with ==, without tolerance, so a row needs coordinates that a float holds exactly,
    // such as 1.5.
    std::array<float, 3> Min, Max;
    // Runs last, after the general rules have been tested. It gets the folder too, because a
    // texture's expected path lies inside it.
    std::function<void(const TMeshData &, const TFolder &)> Check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TFormatCase. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const TFormatCase &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

// Vertex is signed so that a failed search can be passed straight in as a negative number. The
// ASSERT then leaves this helper before the arrays are indexed, but the calling test goes on with
// its next check.
void ExpectNormal(const TMeshData &Mesh, long Vertex, float X, float Y, float Z) {
    ASSERT_GE(Vertex, 0) << "no such vertex";
    EXPECT_NEAR(Mesh.Normals[3 * Vertex], X, 1e-5);
    EXPECT_NEAR(Mesh.Normals[3 * Vertex + 1], Y, 1e-5);
    EXPECT_NEAR(Mesh.Normals[3 * Vertex + 2], Z, 1e-5);
}

void ExpectTexCoord(const TMeshData &Mesh, long Vertex, float U, float V) {
    ASSERT_GE(Vertex, 0) << "no such vertex";
    // A mesh without texture coordinates has an empty array, as the OBJ cube shows, so the size
    // must be settled before the two reads below.
    ASSERT_EQ(Mesh.TexCoords.size(), 2 * Mesh.VertexCount());
    EXPECT_FLOAT_EQ(Mesh.TexCoords[2 * Vertex], U);
    EXPECT_FLOAT_EQ(Mesh.TexCoords[2 * Vertex + 1], V);
}

// The glTF triangle's texture coordinates with v turned up: (0,0.75), (1,0.75), (0,0).
void ExpectGltfTriangle(const TMeshData &Mesh) {
    // glTF measures v downwards from the image's top, so the loader must give 1 - v: the 0.75
    // expected here answers to 0.25 in the file, and the 0 of the third corner to 1.
    ExpectTexCoord(Mesh, VertexAt(Mesh, 0, 0, 0), 0, 0.75f);
    ExpectTexCoord(Mesh, VertexAt(Mesh, 1, 0, 0), 1, 0.75f);
    ExpectTexCoord(Mesh, VertexAt(Mesh, 0, 1, 0), 0, 0);
    ExpectNormal(Mesh, VertexAt(Mesh, 1, 0, 0), 0, 0, 1); // made from the face
    // Ends the helper when there is no part, since the next lines read Parts[0].
    ASSERT_EQ(Mesh.Parts.size(), 1u);
    EXPECT_EQ(Mesh.Parts[0].Name, "Paint");
    EXPECT_EQ(Mesh.Parts[0].Diffuse, (std::array<float, 4>{0.2f, 0.4f, 0.6f, 1.0f}));
}

void ExpectTetraFacets(const TMeshData &Mesh, const TFolder &) {
    // One vertex a corner of a facet: each has its facet's own normal.
    for (std::size_t Corner = 0; Corner < Mesh.Indices.size(); ++Corner) {
        const std::uint32_t Vertex = Mesh.Indices[Corner];
        const float *Normal = &Mesh.Normals[3 * Vertex];
        // Rounds down to the first corner of the facet: corner 7 gives 7 / 3 * 3 = 6, so the facet
        // is corners 6, 7 and 8.
        const std::size_t First = Corner / 3 * 3;
        const float *A = &Mesh.Positions[3 * Mesh.Indices[First]];
        const float *B = &Mesh.Positions[3 * Mesh.Indices[First + 1]];
        const float *C = &Mesh.Positions[3 * Mesh.Indices[First + 2]];
        // The cross product of B - A and C - A stands upright on the facet, its direction set by
        // the order of the corners. Comparing with it therefore also catches a loader that turns
        // the winding round without the normal.
        const float Cross[3] = {(B[1] - A[1]) * (C[2] - A[2]) - (B[2] - A[2]) * (C[1] - A[1]),
                                (B[2] - A[2]) * (C[0] - A[0]) - (B[0] - A[0]) * (C[2] - A[2]),
                                (B[0] - A[0]) * (C[1] - A[1]) - (B[1] - A[1]) * (C[0] - A[0])};
        // Twice the facet's area. The division below needs it above zero, so this check suits only
        // meshes whose facets all have an area.
        const float Length =
            std::sqrt(Cross[0] * Cross[0] + Cross[1] * Cross[1] + Cross[2] * Cross[2]);
        for (int Axis = 0; Axis < 3; ++Axis)
            EXPECT_NEAR(Normal[Axis], Cross[Axis] / Length, 1e-5) << "corner " << Corner;
    }
    // Three facets of a tetrahedron meet in a corner, so three vertices lie at (1, 0, 0), each
    // with another normal. The result expected here depends on which of them VertexAt gives.
    ExpectNormal(Mesh, VertexAt(Mesh, 1, 0, 0), 0, 0, -1); // the first facet's corner comes first
}

// Rows are filled in by position: name, writer, vertices, triangles, lowest and highest
// coordinates, check. The vertex count tells what was joined: a cube with a normal for each face
// keeps 6 * 4 = 24 vertices, one without normals shares its 8 corners, and both have 6 * 2 = 12
// triangles.
const TFormatCase FormatCases[] = {
    {"ObjCubeWithFaceNormals",
     [](const TFolder &Folder) {
         WriteBytes(Folder / "cube.obj", CubeObj(true));
         return Folder / "cube.obj";
     },
     24,
     12,
     {-1, -1, -1},
     {1, 1, 1},
     [](const TMeshData &Mesh, const TFolder &) {
         // Three faces meet at this corner with a vertex each, so the check leans on VertexAt
         // giving the one of the +z face.
         ExpectNormal(Mesh, VertexAt(Mesh, 1, 1, 1), 0, 0, 1);
         EXPECT_TRUE(Mesh.TexCoords.empty());
         EXPECT_TRUE(Mesh.Colors.empty());
         // A file without materials still yields a part, so that its indices belong to one; it has
         // an empty name and a default grey.
         ASSERT_EQ(Mesh.Parts.size(), 1u);
         EXPECT_EQ(Mesh.Parts[0].Name, ""); // the file names no material
         EXPECT_EQ(Mesh.Parts[0].Diffuse, (std::array<float, 4>{0.8f, 0.8f, 0.8f, 1.0f}));
     }},
    {"ObjCubeWithoutNormals",
     [](const TFolder &Folder) {
         WriteBytes(Folder / "cube.obj", CubeObj(false));
         return Folder / "cube.obj";
     },
     8,
     12,
     {-1, -1, -1},
     {1, 1, 1},
     [](const TMeshData &Mesh, const TFolder &) {
         const long Corner = VertexAt(Mesh, 1, 1, 1);
         ASSERT_GE(Corner, 0);
         // The bound of 0.3 leaves room for how the faces are split. A corner touches one or two
         // equal triangles of each of its three faces, so the most uneven sum is (1, 2, 2), whose
         // smallest component is 1 / 3 once it is scaled to length 1.
         for (int Axis = 0; Axis < 3; ++Axis)
             EXPECT_GT(Mesh.Normals[3 * Corner + Axis], 0.3f); // outwards
     }},
    // A large face (area 8, +z) and a small one (area 0.5, +x) meet at the origin: weighted by
    // area its normal is (1, 0, 16) / sqrt(257); by angle or by count it would be (1, 0, 1).
    {"ObjNormalsWeightedByArea",
     [](const TFolder &Folder) {
         // The cross products of the two faces are (0, 0, 16) and (1, 0, 0), each twice its face's
         // area. Adding them before scaling is what gives the weights. The faces share the first
         // vertex, hence 5 vertices and not 6.
         WriteBytes(Folder / "two.obj", "v 0 0 0\nv 4 0 0\nv 0 4 0\nv 0 1 0\nv 0 0 1\n"
                                        "f 1 2 3\nf 1 4 5\n");
         return Folder / "two.obj";
     },
     5,
     2,
     {0, 0, 0},
     {4, 4, 1},
     [](const TMeshData &Mesh, const TFolder &) {
         const float Length = std::sqrt(257.0f);
         ExpectNormal(Mesh, VertexAt(Mesh, 0, 0, 0), 1 / Length, 0, 16 / Length);
         // This vertex belongs to the large face alone, so the small one must not tilt its normal.
         ExpectNormal(Mesh, VertexAt(Mesh, 4, 0, 0), 0, 0, 1);
     }},
    // A textured quad and a red pentagon: two materials of an MTL, polygons triangulated.
    {"ObjWithMtlTextureAndPolygons",
     [](const TFolder &Folder) {
         WriteBytes(Folder / "parts.mtl", "newmtl Red\nKd 1 0 0\nd 0.5\n"
                                          "newmtl Wood\nKd 1 1 1\nmap_Kd tex/wood.png\n");
         // Wood is used first here although the MTL defines Red first. The check expects the parts
         // as Red, then Wood, so the order of use does not decide it.
         WriteBytes(Folder / "parts.obj", "mtllib parts.mtl\n"
                                          "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                          "v 0 0 1\nv 1 0 1\nv 1.5 0.5 1\nv 1 1 1\nv 0 1 1\n"
                                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                          "usemtl Wood\nf 1/1 2/2 3/3 4/4\n"
                                          "usemtl Red\nf 5 6 7 8 9\n");
         return Folder / "parts.obj";
     },
     9,
     5,
     {0, 0, 0},
     {1.5f, 1, 1},
     [](const TMeshData &Mesh, const TFolder &Folder) {
         ASSERT_EQ(Mesh.Parts.size(), 2u);
         const TMeshPart &Red = Mesh.Parts[0], &Wood = Mesh.Parts[1];
         EXPECT_EQ(Red.Name, "Red");
         // The MTL's "d 0.5" arrives as the fourth component, the opacity.
         EXPECT_EQ(Red.Diffuse, (std::array<float, 4>{1, 0, 0, 0.5f}));
         // Five corners make 5 - 2 = 3 triangles, so 9 indices; Wood's part therefore starts at 9
         // and has 2 * 3 = 6 for its quad.
         EXPECT_EQ(Red.IndexCount, 9u);
         EXPECT_EQ(Red.TextureFile, "");
         EXPECT_EQ(Wood.Name, "Wood");
         EXPECT_EQ(Wood.FirstIndex, 9u);
         EXPECT_EQ(Wood.IndexCount, 6u);
         // The path is the MTL's name joined to the folder. No such image is written by this case,
         // so the loader must give the path without needing the file.
         EXPECT_EQ(Wood.TextureFile, Folder / "tex/wood.png");
         EXPECT_TRUE(Wood.EmbeddedTexture.empty());
         // OBJ's v runs up already: as the file writes it.
         ExpectTexCoord(Mesh, VertexAt(Mesh, 1, 0, 0), 1, 0);
         ExpectTexCoord(Mesh, VertexAt(Mesh, 1, 1, 0), 1, 1);
     }},
    {"PlyTextWithColours",
     [](const TFolder &Folder) {
         WriteBytes(Folder / "quad.ply",
                    "ply\nformat ascii 1.0\ncomment a quad\nelement vertex 4\n"
                    "property float x\nproperty float y\nproperty float z\n"
                    "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                    "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                    "0 0 0 255 0 0\n2 0 0 0 255 0\n2 3 0 0 0 255\n0 3 0 255 255 255\n"
                    "4 0 1 2 3\n");
         return Folder / "quad.ply";
     },
     4,
     2,
     {0, 0, 0},
     {2, 3, 0},
     [](const TMeshData &Mesh, const TFolder &) {
         // Four bytes a vertex although the file has three colour properties: the loader adds the
         // alpha, 255 in the check below.
         ASSERT_EQ(Mesh.Colors.size(), 4 * Mesh.VertexCount());
         const long Green = VertexAt(Mesh, 2, 0, 0);
         ASSERT_GE(Green, 0);
         EXPECT_EQ(std::vector<std::uint8_t>(&Mesh.Colors[4 * Green], &Mesh.Colors[4 * Green + 4]),
                   (std::vector<std::uint8_t>{0, 255, 0, 255}));
         ExpectNormal(Mesh, Green, 0, 0, 1);
     }},
    {"PlyBinaryLittleEndian",
     [](const TFolder &Folder) {
         WriteBytes(Folder / "tetra.ply", TetraPly(false));
         return Folder / "tetra.ply";
     },
     4,
     4,
     {0, 0, 0},
     {1, 1, 1},
     [](const TMeshData &Mesh, const TFolder &) {
         // Three facets of equal area face -x, -y and -z at the origin. Their sum (-1, -1, -1) has
         // length sqrt(3), hence the same third root in each component.
         const float Third = 1 / std::sqrt(3.0f);
         ExpectNormal(Mesh, VertexAt(Mesh, 0, 0, 0), -Third, -Third, -Third);
     }},
    {"PlyBinaryBigEndian",
     [](const TFolder &Folder) {
         // The tetrahedron again with the bytes of its numbers the other way round. Read in the
         // wrong order, 1.0f (3F 80 00 00) would become a number close to zero, and the bounds
         // would not reach 1.
         WriteBytes(Folder / "tetra.ply", TetraPly(true));
         return Folder / "tetra.ply";
     },
     4,
     4,
     {0, 0, 0},
     {1, 1, 1},
     [](const TMeshData &Mesh, const TFolder &) { EXPECT_GE(VertexAt(Mesh, 0, 0, 1), 0); }},
    {"StlText",
     [](const TFolder &Folder) {
         // The first facet gives a zero normal, so it has to be worked out from the corners, and
         // comes to the (0, 0, 1) that the second one states. With equal normals the two shared
         // corners are joined: 6 corners become 4 vertices.
         WriteBytes(Folder / "square.stl",
                    "solid square\n"
                    "facet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 2 0 0\nvertex 2 2 0\n"
                    "endloop\nendfacet\n"
                    "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 2 2 0\nvertex 0 2 0\n"
                    "endloop\nendfacet\nendsolid square\n");
         return Folder / "square.stl";
     },
     4,
     2,
     {0, 0, 0},
     {2, 2, 0},
     [](const TMeshData &Mesh, const TFolder &) {
         ExpectNormal(Mesh, VertexAt(Mesh, 2, 2, 0), 0, 0, 1);
     }},
    // A facet whose corners meet has them joined, though no other facet has its normal.
    {"StlFacetWhoseCornersMeet",
     [](const TFolder &Folder) {
         WriteBytes(Folder / "meet.stl",
                    "solid meet\n"
                    "facet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 0\nvertex 1 0 0\n"
                    "endloop\nendfacet\n"
                    "facet normal 0 0 0\nouter loop\nvertex 5 0 0\nvertex 5 1 0\nvertex 5 0 1\n"
                    "endloop\nendfacet\nendsolid meet\n");
         return Folder / "meet.stl";
     },
     5,
     2,
     {0, 0, 0},
     {5, 1, 1},
     [](const TMeshData &Mesh, const TFolder &) {
         // The first facet is kept although it has no area: its 2 distinct corners and the other
         // facet's 3 make the 5 vertices. It has no direction of its own, yet ExpectWellFormed
         // still asks for normals of length 1.
         EXPECT_EQ(Mesh.Indices[0], Mesh.Indices[1]);
         ExpectNormal(Mesh, VertexAt(Mesh, 5, 1, 0), 1, 0, 0);
     }},
    // Its header begins "solid": its size alone tells a binary STL.
    {"StlBinary",
     [](const TFolder &Folder) {
         // A binary STL has an 80-byte header, a 4-byte count and 50 bytes a facet: 84 + 4 * 50 =
         // 284 bytes here. All 12 corners stay separate vertices, as neighbouring facets have
         // different normals.
         WriteBytes(Folder / "tetra.stl", TetraStl());
         return Folder / "tetra.stl";
     },
     12,
     4,
     {0, 0, 0},
     {1, 1, 1},
     ExpectTetraFacets},
    {"GltfEmbeddedBuffer",
     [](const TFolder &Folder) {
         WriteBytes(Folder / "triangle.gltf", GltfWithDataUri());
         return Folder / "triangle.gltf";
     },
     3,
     1,
     {0, 0, 0},
     {1, 1, 0},
     [](const TMeshData &Mesh, const TFolder &) { ExpectGltfTriangle(Mesh); }},
    {"GltfExternalBuffer",
     [](const TFolder &Folder) {
         const TGltf Gltf = GltfTriangle("triangle.bin");
         // The JSON names its buffer by this relative name, so the file has to lie beside the
         // .gltf.
         WriteBytes(Folder / "triangle.bin", Gltf.Buffer);
         WriteBytes(Folder / "triangle.gltf", Gltf.Json);
         return Folder / "triangle.gltf";
     },
     3,
     1,
     {0, 0, 0},
     {1, 1, 0},
     [](const TMeshData &Mesh, const TFolder &) { ExpectGltfTriangle(Mesh); }},
    {"GlbWithImage",
     [](const TFolder &Folder) {
         WriteBytes(Folder / "triangle.glb", Glb(GltfTriangle("", "[{\"mesh\":0}]", 3, true)));
         return Folder / "triangle.glb";
     },
     3,
     1,
     {0, 0, 0},
     {1, 1, 0},
     [](const TMeshData &Mesh, const TFolder &) {
         ExpectGltfTriangle(Mesh);
         // The image's bytes must come out unchanged. An image inside the file fills
         // EmbeddedTexture and leaves TextureFile empty, the opposite of the OBJ case with a
         // texture.
         EXPECT_EQ(std::string(Mesh.Parts[0].EmbeddedTexture.begin(),
                               Mesh.Parts[0].EmbeddedTexture.end()),
                   GlbImage);
         EXPECT_EQ(Mesh.Parts[0].TextureFile, "");
     }},
    // The mesh placed twice under a root: as it is, and scaled by 2 and moved by 10 along x.
    {"GltfNodeTransforms",
     [](const TFolder &Folder) {
         WriteBytes(Folder / "nodes.gltf",
                    GltfWithDataUri("[{\"children\":[1,2]},{\"mesh\":0},"
                                    "{\"mesh\":0,\"translation\":[10,0,0],\"scale\":[2,2,2]}]"));
         return Folder / "nodes.gltf";
     },
     6,
     2,
     {0, 0, 0},
     {12, 2, 0},
     [](const TMeshData &Mesh, const TFolder &) {
         // glTF scales before it moves: the corner at x = 1 goes to 1 * 2 + 10 = 12, where moving
         // first would give 22. Both placements are written out as vertices of their own, 2 * 3 =
         // 6.
         EXPECT_GE(VertexAt(Mesh, 10, 0, 0), 0);
         EXPECT_GE(VertexAt(Mesh, 10, 2, 0), 0);
         ExpectTexCoord(Mesh, VertexAt(Mesh, 12, 0, 0), 1, 0.75f);
         EXPECT_FLOAT_EQ(Mesh.Centre[0], 6);
         EXPECT_FLOAT_EQ(Mesh.Centre[1], 1);
     }},
};

class LoadMeshFileFormats : public testing::TestWithParam<TFormatCase> {};

// The rules for any loaded mesh: a normal for each vertex, indices within range, parts that cover
// the indices without gap or overlap, and a sphere around all vertices. A failed ASSERT leaves
// this helper, not the test that called it.
void ExpectWellFormed(const TMeshData &Mesh) {
    const std::size_t Vertices = Mesh.VertexCount();
    ASSERT_EQ(Mesh.Normals.size(), 3 * Vertices);
    for (std::uint32_t Index : Mesh.Indices)
        ASSERT_LT(Index, Vertices);
    // Runs along the parts: with counts of 9 and 6 they must start at 0 and 9, and the sum of 15
    // must be the number of indices.
    std::size_t Covered = 0;
    for (const TMeshPart &Part : Mesh.Parts) {
        EXPECT_EQ(Part.FirstIndex, Covered) << Part.Name;
        EXPECT_EQ(Part.IndexCount % 3, 0u) << Part.Name;
        Covered += Part.IndexCount;
    }
    EXPECT_EQ(Covered, Mesh.Indices.size());
    for (std::size_t Vertex = 0; Vertex < Vertices; ++Vertex) {
        const float *Normal = &Mesh.Normals[3 * Vertex];
        EXPECT_NEAR(
            std::sqrt(Normal[0] * Normal[0] + Normal[1] * Normal[1] + Normal[2] * Normal[2]), 1,
            1e-5);
        double Squared = 0;
        for (int Axis = 0; Axis < 3; ++Axis) {
            const double Offset = double(Mesh.Positions[3 * Vertex + Axis]) - Mesh.Centre[Axis];
            Squared += Offset * Offset;
        }
        // Has no tolerance, so Radius must not fall even slightly short of the farthest vertex as
        // measured here in double.
        EXPECT_LE(std::sqrt(Squared), Mesh.Radius);
    }
}

TEST_P(LoadMeshFileFormats, CountsBoundsAndVertices) {
    const TFormatCase &Case = GetParam();
    const TFolder Folder;
    const TMeshData Mesh = LoadMeshFile(Case.Write(Folder));
    EXPECT_EQ(Mesh.VertexCount(), Case.Vertices);
    EXPECT_EQ(Mesh.TriangleCount(), Case.Triangles);
    EXPECT_EQ(Mesh.Min, Case.Min);
    EXPECT_EQ(Mesh.Max, Case.Max);
    for (int Axis = 0; Axis < 3; ++Axis)
        EXPECT_FLOAT_EQ(Mesh.Centre[Axis], (Case.Min[Axis] + Case.Max[Axis]) / 2);
    ExpectWellFormed(Mesh);
    Case.Check(Mesh, Folder);
}

// The name says nothing: the same bytes under a name of another format load the same.
TEST_P(LoadMeshFileFormats, UnderAnotherFormatsName) {
    const TFormatCase &Case = GetParam();
    const TFolder Folder;
    const std::string Path = Case.Write(Folder);
    // The loader does not take the 3DS format, so choosing a reader by extension would fail here.
    // The copy stays in the same folder because an MTL, a buffer or a texture is found relative to
    // the mesh.
    const std::string Renamed = Folder / "renamed.3ds";
    std::filesystem::copy_file(Path, Renamed);
    const TMeshData Mesh = LoadMeshFile(Path), Same = LoadMeshFile(Renamed);
    // Compares the floats exactly: both loads do the same arithmetic on the same bytes.
    EXPECT_EQ(Same.Positions, Mesh.Positions);
    EXPECT_EQ(Same.Normals, Mesh.Normals);
    EXPECT_EQ(Same.TexCoords, Mesh.TexCoords);
    EXPECT_EQ(Same.Colors, Mesh.Colors);
    EXPECT_EQ(Same.Indices, Mesh.Indices);
    ASSERT_EQ(Same.Parts.size(), Mesh.Parts.size());
    for (std::size_t Part = 0; Part < Mesh.Parts.size(); ++Part) {
        EXPECT_EQ(Same.Parts[Part].Name, Mesh.Parts[Part].Name);
        EXPECT_EQ(Same.Parts[Part].TextureFile, Mesh.Parts[Part].TextureFile);
    }
}

// The lambda names each test after its row; without it GoogleTest would number them.
INSTANTIATE_TEST_SUITE_P(Formats, LoadMeshFileFormats, testing::ValuesIn(FormatCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// The limits apply to what a file declares (an OBJ's 8 positions, 12 triangles) and to what
// the mesh holds (its 24 vertices); a refused value leaves them as they were.
TEST(SetMeshLimits, RefusesFilesOverThemAndKeepsThemOnBadValues) {
    const TFolder Folder;
    const std::string Cube = Folder / "cube.obj";
    WriteBytes(Cube, CubeObj(true));
    const struct {
        std::uint64_t Vertices, Triangles;
        const char *Reason;
    } Cases[] = {{7, 100, "declares 8 vertices, over the limit of 7 (SetMeshLimits)"},
                 {23, 100, "holds more than 23 vertices, the limit (SetMeshLimits)"},
                 {100, 11, "declares 12 triangles, over the limit of 11 (SetMeshLimits)"}};
    for (const auto &Case : Cases) {
        // With a limit of 23 the file's 8 positions pass and the refusal comes from the 24
        // vertices that separate normals make. The other limit in each row is 100, so that one
        // alone can be the reason.
        SetMeshLimits(Case.Vertices, Case.Triangles);
        try {
            LoadMeshFile(Cube);
            ADD_FAILURE() << "loaded under " << Case.Vertices << ", " << Case.Triangles;
        } catch (const Exception &Error) {
            EXPECT_EQ(Error.Message(), "The mesh " + Cube + " " + Case.Reason);
        }
    }
    // A limit is the highest count allowed, not the first one refused: exactly 24 and 12 still
    // load.
    SetMeshLimits(24, 12);
    EXPECT_EQ(LoadMeshFile(Cube).VertexCount(), 24u);
    // Zero is refused for either limit, and so is 2^31 for the vertices.
    for (const auto &[Vertices, Triangles] :
         {std::pair<std::uint64_t, std::uint64_t>{0, 1}, {1, 0}, {std::uint64_t(1) << 31, 1}})
        EXPECT_THROW(SetMeshLimits(Vertices, Triangles), Exception);
    EXPECT_EQ(LoadMeshFile(Cube).TriangleCount(), 12u); // still 24, 12
    // The checks above are EXPECTs, so a failed one does not skip this.
    SetMeshLimits(std::uint64_t(1) << 24, std::uint64_t(1) << 25);
}

// An OBJ face's corners are its words after "f", however blanks part them: 1 + 2 + 16 + 10
// triangles, the long faces counted across the pre-scan's blocks of 16 bytes.
TEST(SetMeshLimits, CountsAnObjFacesCornersHoweverTheyAreSpaced) {
    const TFolder Folder;
    const std::string Faces = Folder / "faces.obj";
    // A face of n corners counts as n - 2 triangles, so these lines of 3, 4, 18 and 12 corners
    // make 29. The tabs, the carriage return and the blank before the last line break are there to
    // be miscounted: one taken for a corner would make it 30.
    WriteBytes(Faces, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                      "f 1 2 3\n"
                      "f\t1\t 2  3 \t4\r\n"
                      "  f 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2\n"
                      "f\t1\t2\t3\t4\t1\t2\t3\t4\t1\t2\t3\t4 \n");
    // The lowest limit that SetMeshLimits takes, so the refusal's message reveals the count made
    // before loading.
    SetMeshLimits(100, 1);
    try {
        LoadMeshFile(Faces);
        ADD_FAILURE() << "loaded under a limit of one triangle";
    } catch (const Exception &Error) {
        EXPECT_EQ(Error.Message(),
                  "The mesh " + Faces +
                      " declares 29 triangles, over the limit of 1 (SetMeshLimits)");
    }
    SetMeshLimits(std::uint64_t(1) << 24, std::uint64_t(1) << 25);
}

} // namespace
