// Small mesh files for the loader's tests, written where a test asks: a folder of its own, OBJ
// cubes, a PLY and an STL tetrahedron, glTF triangles with their buffer inline, beside or in a
// glb.
#pragma once

#include "TavrixMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace MeshTest {

// A fresh folder for one test, removed with the object.
class TFolder {
public:
    TFolder() {
        std::string Test = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(Test.begin(), Test.end(), '/', '_'); // a parameterised test's name
        Path = std::filesystem::temp_directory_path() /
               ("tavrix-mesh-" + std::to_string(::getpid()) + "-" + Test);
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
    }
    ~TFolder() { std::filesystem::remove_all(Path); }
    std::string operator/(const std::string &Name) const { return (Path / Name).string(); }

    std::filesystem::path Path;
};

inline void WriteBytes(const std::string &Path, const std::string &Bytes) {
    std::ofstream(Path, std::ios::binary).write(Bytes.data(), static_cast<long>(Bytes.size()));
}

inline std::string ReadBytes(const std::string &Path) {
    std::ifstream Stream(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(Stream), {});
}

template <class T> std::string BytesOf(const T &Value, bool BigEndian = false) {
    std::string Bytes(sizeof Value, '\0');
    std::memcpy(Bytes.data(), &Value, sizeof Value);
    if (BigEndian)
        std::reverse(Bytes.begin(), Bytes.end());
    return Bytes;
}

// A cube of side 2 about the origin: 8 positions, 6 quads, with a normal a face when asked.
inline std::string CubeObj(bool FaceNormals) {
    std::string Text = "# a cube\no Cube\n"
                       "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                       "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
    if (FaceNormals)
        Text += "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\n";
    const int Faces[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                             {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
    for (int Face = 0; Face < 6; ++Face) {
        Text += "f";
        for (int Corner : Faces[Face])
            Text += " " + std::to_string(Corner) +
                    (FaceNormals ? "//" + std::to_string(Face + 1) : std::string());
        Text += "\n";
    }
    return Text;
}

// A tetrahedron with corners at the origin and on the axes at 1, faces turned outwards.
const float TetraCorners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const int TetraFaces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// The tetrahedron as a binary PLY of either byte order; Vertices declared (4 is the truth).
inline std::string TetraPly(bool BigEndian, std::uint64_t Vertices = 4) {
    std::string Bytes = std::string("ply\nformat ") +
                        (BigEndian ? "binary_big_endian" : "binary_little_endian") +
                        " 1.0\nelement vertex " + std::to_string(Vertices) +
                        "\nproperty float x\nproperty float y\nproperty float z\n"
                        "element face 4\nproperty list uchar int vertex_indices\nend_header\n";
    for (const auto &Corner : TetraCorners)
        for (float Value : Corner)
            Bytes += BytesOf(Value, BigEndian);
    for (const auto &Face : TetraFaces) {
        Bytes += '\3';
        for (int Index : Face)
            Bytes += BytesOf(std::int32_t(Index), BigEndian);
    }
    return Bytes;
}

// The tetrahedron as a binary STL whose header begins as a text STL's does; Facets declared.
inline std::string TetraStl(std::uint32_t Facets = 4) {
    std::string Bytes = "solid tetrahedron, binary";
    Bytes.resize(80, ' ');
    Bytes += BytesOf(Facets);
    for (const auto &Face : TetraFaces) {
        Bytes += std::string(12, '\0'); // the stored normal, zero as many writers leave it
        for (int Index : Face)
            for (float Value : TetraCorners[Index])
                Bytes += BytesOf(Value);
        Bytes += std::string(2, '\0');
    }
    return Bytes;
}

inline std::string Base64(const std::string &Bytes) {
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Text;
    for (std::size_t At = 0; At < Bytes.size(); At += 3) {
        std::uint32_t Group = static_cast<std::uint8_t>(Bytes[At]) << 16;
        if (At + 1 < Bytes.size())
            Group |= static_cast<std::uint8_t>(Bytes[At + 1]) << 8;
        if (At + 2 < Bytes.size())
            Group |= static_cast<std::uint8_t>(Bytes[At + 2]);
        Text += Digits[Group >> 18 & 63];
        Text += Digits[Group >> 12 & 63];
        Text += At + 1 < Bytes.size() ? Digits[Group >> 6 & 63] : '=';
        Text += At + 2 < Bytes.size() ? Digits[Group & 63] : '=';
    }
    return Text;
}

// An image's bytes as a glb carries them: only the loader's copy of them is looked at.
const std::string GlbImage = "\x89PNG\r\n\x1A\n-image-";

// A glTF triangle (0,0,0), (1,0,0), (0,1,0) with texture coordinates (0,0.25), (1,0.25), (0,1)
// as glTF's v runs (down), in one material; its buffer and the JSON that describes it.
struct TGltf {
    std::string Buffer, Json;
};

// Uri: the buffer's ("" in a glb). Nodes: the node array (one node places the mesh unless
// given). PositionCount: what the positions' accessor declares.
inline TGltf GltfTriangle(const std::string &Uri, const std::string &Nodes = "[{\"mesh\":0}]",
                          std::uint64_t PositionCount = 3, bool WithImage = false) {
    TGltf Made;
    for (const auto &Corner : {std::array<float, 3>{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
        for (float Value : Corner)
            Made.Buffer += BytesOf(Value);
    for (const auto &Corner : {std::array<float, 2>{0, 0.25f}, {1, 0.25f}, {0, 1}})
        for (float Value : Corner)
            Made.Buffer += BytesOf(Value);
    for (std::uint16_t Index : {0, 1, 2})
        Made.Buffer += BytesOf(Index);
    Made.Buffer += std::string(2, '\0');
    const std::size_t ImageAt = Made.Buffer.size();
    if (WithImage)
        Made.Buffer += GlbImage;
    while (Made.Buffer.size() % 4 != 0)
        Made.Buffer += '\0';
    const std::string Views = "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":36},"
                              "{\"buffer\":0,\"byteOffset\":36,\"byteLength\":24},"
                              "{\"buffer\":0,\"byteOffset\":60,\"byteLength\":6}";
    Made.Json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                "\"nodes\":" +
                Nodes +
                ",\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1},"
                "\"indices\":2,\"material\":0}]}],"
                "\"materials\":[{\"name\":\"Paint\",\"pbrMetallicRoughness\":{\"baseColorFactor\":"
                "[0.2,0.4,0.6,1.0]" +
                std::string(WithImage ? ",\"baseColorTexture\":{\"index\":0}" : "") +
                "}}],"
                "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" +
                std::to_string(PositionCount) +
                ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]},"
                "{\"bufferView\":1,\"componentType\":5126,\"count\":3,\"type\":\"VEC2\"},"
                "{\"bufferView\":2,\"componentType\":5123,\"count\":3,\"type\":\"SCALAR\"}],"
                "\"bufferViews\":[" +
                Views +
                (WithImage ? ",{\"buffer\":0,\"byteOffset\":" + std::to_string(ImageAt) +
                                 ",\"byteLength\":" + std::to_string(GlbImage.size()) +
                                 "}],"
                                 "\"textures\":[{\"source\":0}],"
                                 "\"images\":[{\"bufferView\":3,\"mimeType\":\"image/png\"}]"
                           : std::string("]")) +
                ",\"buffers\":[{" + (Uri.empty() ? std::string() : "\"uri\":\"" + Uri + "\",") +
                "\"byteLength\":" + std::to_string(Made.Buffer.size()) + "}]}";
    return Made;
}

inline std::string GltfWithDataUri(const std::string &Nodes = "[{\"mesh\":0}]",
                                   std::uint64_t PositionCount = 3) {
    const std::string Buffer = GltfTriangle("x").Buffer;
    return GltfTriangle("data:application/octet-stream;base64," + Base64(Buffer), Nodes,
                        PositionCount)
        .Json;
}

inline std::string Glb(const TGltf &Gltf) {
    std::string Json = Gltf.Json;
    while (Json.size() % 4 != 0)
        Json += ' ';
    const std::uint32_t Length =
        static_cast<std::uint32_t>(12 + 8 + Json.size() + 8 + Gltf.Buffer.size());
    return "glTF" + BytesOf(std::uint32_t(2)) + BytesOf(Length) +
           BytesOf(std::uint32_t(Json.size())) + "JSON" + Json +
           BytesOf(std::uint32_t(Gltf.Buffer.size())) + std::string("BIN\0", 4) + Gltf.Buffer;
}

// The first vertex at (X, Y, Z), or -1.
inline long VertexAt(const TMeshData &Mesh, float X, float Y, float Z) {
    for (std::size_t Vertex = 0; Vertex < Mesh.VertexCount(); ++Vertex)
        if (Mesh.Positions[3 * Vertex] == X && Mesh.Positions[3 * Vertex + 1] == Y &&
            Mesh.Positions[3 * Vertex + 2] == Z)
            return static_cast<long>(Vertex);
    return -1;
}

} // namespace MeshTest
