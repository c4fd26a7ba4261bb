// LoadMeshFile: the file's format found and its counts checked (MeshPrescan.cpp), then read by
// that format's importer of assimp alone, through the platform's regular files, and its scene
// made one indexed mesh here: the nodes' transforms applied, one vertex per combination of
// position, normal, texture coordinate and colour, area-weighted normals where the file has
// none, one part per material.
#include "MeshPrescan.h"
#include "TavrixMesh.h"

#include <assimp/BaseImporter.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace Tavrix {
inline namespace Names {

namespace {

using MeshDetail::RefuseMesh;
using MeshDetail::TMeshFormat;
using MeshDetail::TMeshLimits;

TMeshLimits GLimits{std::uint64_t(1) << 24, std::uint64_t(1) << 25};

// A file the importer reads: the mesh itself (its descriptor, the one the pre-scan read, shared
// by every stream the importer opens on it) or a file beside it (an MTL, a glTF's buffer).
class TFileStream final : public Assimp::IOStream {
public:
    TFileStream(TRegularFile &Shared, std::string &FirstError) : File(Shared), Error(FirstError) {}
    TFileStream(std::unique_ptr<TRegularFile> Own, std::string &FirstError)
        : Owned(std::move(Own)), File(*Owned), Error(FirstError) {}

    size_t Read(void *Buffer, size_t Size, size_t Count) override {
        if (Size == 0 || Count == 0)
            return 0;
        Count = std::min(Count, std::numeric_limits<size_t>::max() / Size);
        try {
            File.Seek(Position);
            const size_t Read = File.Read(Buffer, Size * Count);
            Position += Read;
            return Read / Size;
        } catch (const std::exception &Failure) {
            // The importer's code is not ours to unwind through: it sees a short read.
            if (Error.empty())
                Error = Failure.what();
            return 0;
        }
    }
    size_t Write(const void *, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t Offset, aiOrigin Origin) override {
        const std::uint64_t Base = Origin == aiOrigin_SET   ? 0
                                   : Origin == aiOrigin_CUR ? Position
                                                            : File.Bytes();
        if (Offset > File.Bytes() || Base + Offset > File.Bytes())
            return aiReturn_FAILURE;
        Position = Base + Offset;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return static_cast<size_t>(Position); }
    size_t FileSize() const override { return static_cast<size_t>(File.Bytes()); }
    void Flush() override {}

private:
    std::unique_ptr<TRegularFile> Owned;
    TRegularFile &File;
    std::string &Error;
    std::uint64_t Position = 0;
};

// The files the importer may open: the mesh under the name that shows its format, and regular
// files beside it by their own names; nothing written.
class TMeshFiles final : public Assimp::IOSystem {
public:
    TMeshFiles(TRegularFile &MeshFile, std::string ShownName)
        : Mesh(MeshFile), Shown(std::move(ShownName)) {}

    bool Exists(const char *Name) const override {
        if (Shown == Name)
            return true;
        try {
            TRegularFile File(Name);
            return true;
        } catch (const Exception &) {
            return false;
        }
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream *Open(const char *Name, const char *Mode) override {
        if (std::strchr(Mode, 'w') || std::strchr(Mode, 'a') || std::strchr(Mode, '+'))
            return nullptr;
        if (Shown == Name)
            return new TFileStream(Mesh, ReadError);
        try {
            return new TFileStream(std::make_unique<TRegularFile>(Name), ReadError);
        } catch (const Exception &) {
            return nullptr; // the importer says what it missed
        }
    }
    void Close(Assimp::IOStream *Stream) override { delete Stream; }

    // The first failure of the system to read a file, "" if none.
    std::string ReadError;

private:
    TRegularFile &Mesh;
    const std::string Shown;
};

const char *ImporterName(TMeshFormat Format) {
    switch (Format) {
    case TMeshFormat::Obj: return "Wavefront Object Importer";
    case TMeshFormat::Ply: return "Stanford Polygon Library (PLY) Importer";
    case TMeshFormat::Stl: return "Stereolithography (STL) Importer";
    case TMeshFormat::Gltf: return "glTF2 Importer";
    }
    return "";
}

std::string Replaced(std::string Text, const std::string &From, const std::string &To) {
    for (std::size_t At = 0; !From.empty() && (At = Text.find(From, At)) != std::string::npos;
         At += To.size())
        Text.replace(At, From.size(), To);
    return Text;
}

std::string FolderOf(const AnsiString &FileName) {
    const std::size_t Slash = FileName.find_last_of("/\\");
    return Slash == std::string::npos ? std::string() : FileName.substr(0, Slash + 1);
}

bool IsAbsolute(const std::string &Path) {
    return (!Path.empty() && (Path[0] == '/' || Path[0] == '\\')) ||
           (Path.size() > 1 && Path[1] == ':');
}

// %XX escapes as glTF's URIs write them.
std::string PercentDecoded(const std::string &Uri) {
    std::string Text;
    for (std::size_t At = 0; At < Uri.size(); ++At) {
        if (Uri[At] == '%' && At + 2 < Uri.size() && std::isxdigit(Uri[At + 1] & 0xFF) &&
            std::isxdigit(Uri[At + 2] & 0xFF)) {
            Text += static_cast<char>(std::stoi(Uri.substr(At + 1, 2), nullptr, 16));
            At += 2;
        } else {
            Text += Uri[At];
        }
    }
    return Text;
}

// One vertex while the mesh is put together; compared and hashed as its bytes.
struct TVertex {
    float Position[3];
    float Normal[3];
    float TexCoord[2];
    std::uint8_t Color[4];
};
static_assert(sizeof(TVertex) == 36, "TVertex has no padding");

// A multiply-and-shift hash of Count words at Bytes.
std::uint64_t HashOf(const void *Bytes, std::size_t Count) {
    std::uint64_t Hash = 0;
    for (std::size_t At = 0; At < Count; ++At) {
        std::uint32_t Word;
        std::memcpy(&Word, static_cast<const char *>(Bytes) + 4 * At, 4);
        Hash = (Hash ^ Word) * 0x9E3779B97F4A7C15u;
        Hash ^= Hash >> 29;
    }
    return Hash;
}

std::uint64_t HashOf(const TVertex &Vertex) {
    return HashOf(&Vertex, sizeof(TVertex) / 4);
}

// The mesh's vertices as they are made, written into its arrays (texture coordinates and
// colours where it has them); Find joins equal ones through an open-addressed table of their
// numbers, each beside the high half of its hash (which chooses its slot), grown as it fills. The
// vertices most recently found are tried first: a file's faces mostly share corners with faces just
// before them, and those corners are still in the cache. The arrays' memory for MostVertices is
// reserved (and filled by push_back: a range insert is not inlined), and the system gives it only
// as it is filled.
class TVertexSet {
public:
    TVertexSet(TMeshData &Into, std::uint64_t MostVertices, bool TexCoords, bool Colors)
        : Mesh(Into), HasTexCoords(TexCoords), HasColors(Colors) {
        const auto Most = static_cast<std::size_t>(MostVertices);
        Mesh.Positions.reserve(3 * Most);
        Mesh.Normals.reserve(3 * Most);
        if (HasTexCoords)
            Mesh.TexCoords.reserve(2 * Most);
        if (HasColors)
            Mesh.Colors.reserve(4 * Most);
    }

    // Adds Vertex; gives its number.
    std::uint32_t Add(const TVertex &Vertex) {
        for (const float Value : Vertex.Position)
            Mesh.Positions.push_back(Value);
        for (const float Value : Vertex.Normal)
            Mesh.Normals.push_back(Value);
        if (HasTexCoords)
            for (const float Value : Vertex.TexCoord)
                Mesh.TexCoords.push_back(Value);
        if (HasColors)
            for (const std::uint8_t Value : Vertex.Color)
                Mesh.Colors.push_back(Value);
        return static_cast<std::uint32_t>(Count() - 1);
    }
    // The number of the vertex equal to Vertex, whose HashOf is Hash; Vertex added if there is
    // none.
    std::uint32_t Find(const TVertex &Vertex, std::uint64_t Hash) {
        const auto High = static_cast<std::uint32_t>(Hash >> 32);
        std::uint64_t &Recent = Recents[Hash % RecentCount];
        if (static_cast<std::uint32_t>(Recent >> 32) == High && Recent != Empty &&
            Equal(static_cast<std::uint32_t>(Recent), Vertex))
            return static_cast<std::uint32_t>(Recent);
        if (2 * (Used + 1) > Table.size())
            Grow();
        const std::size_t Mask = Table.size() - 1;
        for (std::size_t Slot = High & Mask;; Slot = (Slot + 1) & Mask) {
            const std::uint64_t Entry = Table[Slot];
            if (Entry == Empty) {
                ++Used;
                Table[Slot] = Recent = std::uint64_t(High) << 32 | Add(Vertex);
                return static_cast<std::uint32_t>(Recent);
            }
            if (static_cast<std::uint32_t>(Entry >> 32) == High &&
                Equal(static_cast<std::uint32_t>(Entry), Vertex))
                return static_cast<std::uint32_t>(Recent = Entry);
        }
    }
    std::size_t Count() const { return Mesh.Positions.size() / 3; }

private:
    // Twice the slots, each entry put again by the hash's half it keeps.
    void Grow() {
        std::vector<std::uint64_t> Old(std::max<std::size_t>(64, 2 * Table.size()), Empty);
        Old.swap(Table);
        const std::size_t Mask = Table.size() - 1;
        for (const std::uint64_t Entry : Old) {
            if (Entry == Empty)
                continue;
            for (std::size_t Slot = static_cast<std::size_t>(Entry >> 32) & Mask;;
                 Slot = (Slot + 1) & Mask)
                if (Table[Slot] == Empty) {
                    Table[Slot] = Entry;
                    break;
                }
        }
    }
    bool Equal(std::uint32_t Number, const TVertex &Vertex) const {
        return std::memcmp(&Mesh.Positions[3 * Number], Vertex.Position, 12) == 0 &&
               std::memcmp(&Mesh.Normals[3 * Number], Vertex.Normal, 12) == 0 &&
               (!HasTexCoords ||
                std::memcmp(&Mesh.TexCoords[2 * Number], Vertex.TexCoord, 8) == 0) &&
               (!HasColors || std::memcmp(&Mesh.Colors[4 * Number], Vertex.Color, 4) == 0);
    }

    static constexpr std::uint64_t Empty = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::size_t RecentCount = 4093; // a prime: hashes spread over all of it
    TMeshData &Mesh;
    bool HasTexCoords, HasColors;
    std::vector<std::uint64_t> Table;
    std::size_t Used = 0;
    std::vector<std::uint64_t> Recents =
        std::vector<std::uint64_t>(RecentCount, Empty); // as Table's
};

// Which hashes were seen once and which more often, by one bit a slot in each of two tables of
// 16 slots for each value to come, 2^24 at most (2 MiB each: larger ones fall out of the
// cache): a value whose slot was seen once is equal to no other. The slots are looked at by
// their numbers, so that the bits can be fetched from memory ahead of their use.
class THashCounts {
public:
    explicit THashCounts(std::uint64_t Values) {
        while (Shift > 40 && (std::uint64_t(1) << (64 - Shift)) < 16 * Values)
            --Shift;
        Seen.assign((std::size_t(1) << (64 - Shift)) / 64, 0);
        Twice = Seen;
    }
    std::uint32_t SlotOf(std::uint64_t Hash) const {
        return static_cast<std::uint32_t>(Hash >> Shift);
    }
    // Notes every slot of Slots, each fetched ahead.
    void Note(const std::vector<std::uint32_t> &Slots) {
        for (std::size_t At = 0; At < Slots.size(); ++At) {
            if (At + Ahead < Slots.size())
                __builtin_prefetch(&Seen[Slots[At + Ahead] / 64]);
            const std::uint32_t Slot = Slots[At];
            const std::uint64_t Bit = std::uint64_t(1) << (Slot % 64);
            if (Seen[Slot / 64] & Bit)
                Twice[Slot / 64] |= Bit;
            Seen[Slot / 64] |= Bit;
        }
        Seen = {};
    }
    void Fetch(std::uint32_t Slot) const { __builtin_prefetch(&Twice[Slot / 64]); }
    bool SeenTwice(std::uint32_t Slot) const { return Twice[Slot / 64] >> (Slot % 64) & 1; }

    static constexpr std::size_t Ahead = 16;

private:
    unsigned Shift = 58; // 64 slots at least
    std::vector<std::uint64_t> Seen, Twice;
};

void Normalize(float (&Vector)[3]) {
    const double Length = std::sqrt(double(Vector[0]) * Vector[0] + double(Vector[1]) * Vector[1] +
                                    double(Vector[2]) * Vector[2]);
    if (!(Length > 0) || !std::isfinite(Length)) {
        Vector[0] = Vector[1] = 0;
        Vector[2] = 1; // a degenerate face's or a file's zero normal: any unit one
        return;
    }
    for (float &Component : Vector)
        Component = static_cast<float>(Component / Length) + 0.0f;
}

std::uint8_t ColorByte(float Value) {
    if (!(Value > 0))
        return 0;
    return Value >= 1 ? 255 : static_cast<std::uint8_t>(std::lround(Value * 255));
}

struct TInstance {
    aiMesh *Mesh;
    aiMatrix4x4 Transform;
    aiMatrix3x3 NormalTransform;
    bool Mirrors;  // the transform turns the winding
    bool Identity; // the transform is none: the positions are taken as they are
};

// The meshes the node tree places, each with its node's whole transform.
std::vector<TInstance> Instances(const aiScene &Scene) {
    std::vector<TInstance> Found;
    if (!Scene.mRootNode)
        return Found;
    std::vector<std::pair<const aiNode *, aiMatrix4x4>> Stack{
        {Scene.mRootNode, Scene.mRootNode->mTransformation}};
    while (!Stack.empty()) {
        const auto [Node, Transform] = Stack.back();
        Stack.pop_back();
        aiMatrix3x3 Linear(Transform);
        const bool Mirrors = Linear.Determinant() < 0;
        aiMatrix3x3 Normals = Linear;
        if (Linear.Determinant() != 0)
            Normals = aiMatrix3x3(Linear).Inverse().Transpose();
        for (unsigned Mesh = 0; Mesh < Node->mNumMeshes; ++Mesh)
            if (Node->mMeshes[Mesh] < Scene.mNumMeshes)
                Found.push_back({Scene.mMeshes[Node->mMeshes[Mesh]], Transform, Normals, Mirrors,
                                 Transform == aiMatrix4x4()});
        // Children pushed last first: the meshes come in the tree's order.
        for (unsigned Child = Node->mNumChildren; Child-- > 0;)
            Stack.emplace_back(Node->mChildren[Child],
                               Transform * Node->mChildren[Child]->mTransformation);
    }
    return Found;
}

// A material's part, its triangles still to come: name, colour and texture.
TMeshPart PartOf(const aiScene &Scene, const aiMaterial &Material, TMeshFormat Format,
                 const AnsiString &FileName) {
    TMeshPart Part;
    aiString Name;
    const bool Named = Material.Get(AI_MATKEY_NAME, Name) == AI_SUCCESS;
    // The importer's own material for triangles the file gives none keeps the default colour.
    if (!Named || std::strcmp(Name.C_Str(), AI_DEFAULT_MATERIAL_NAME) != 0) {
        Part.Name = Named ? Name.C_Str() : "";
        aiColor4D Color;
        float Opacity;
        if (Format == TMeshFormat::Gltf && Material.Get(AI_MATKEY_BASE_COLOR, Color) == AI_SUCCESS)
            Part.Diffuse = {Color.r, Color.g, Color.b, Color.a};
        else if (Material.Get(AI_MATKEY_COLOR_DIFFUSE, Color) == AI_SUCCESS)
            Part.Diffuse = {Color.r, Color.g, Color.b,
                            Material.Get(AI_MATKEY_OPACITY, Opacity) == AI_SUCCESS ? Opacity
                                                                                   : 1.0f};
    }
    aiString Texture;
    if (Material.GetTexture(aiTextureType_DIFFUSE, 0, &Texture) != AI_SUCCESS &&
        Material.GetTexture(aiTextureType_BASE_COLOR, 0, &Texture) != AI_SUCCESS)
        return Part;
    if (const aiTexture *Embedded = Scene.GetEmbeddedTexture(Texture.C_Str())) {
        if (Embedded->mHeight == 0) // still encoded: mWidth bytes of a PNG or JPEG file
            Part.EmbeddedTexture.assign(reinterpret_cast<const std::uint8_t *>(Embedded->pcData),
                                        reinterpret_cast<const std::uint8_t *>(Embedded->pcData) +
                                            Embedded->mWidth);
        return Part;
    }
    std::string Path = Texture.C_Str();
    if (Format == TMeshFormat::Gltf)
        Path = PercentDecoded(Path);
#ifndef _WIN32
    std::replace(Path.begin(), Path.end(), '\\', '/'); // written on Windows
#endif
    Part.TextureFile = IsAbsolute(Path) ? Path : FolderOf(FileName) + Path;
    return Part;
}

void CheckResultLimit(const AnsiString &FileName, std::uint64_t Count, std::uint64_t Limit,
                      const char *What) {
    if (Count > Limit)
        RefuseMesh(FileName, "holds more than " + std::to_string(Limit) + " " + What +
                                 ", the limit (SetMeshLimits)");
}

// The area-weighted normal of every position (the sum of its triangles' cross products), given
// to every vertex at that position, so that a seam of texture coordinates shows no crease.
void MakeNormals(TMeshData &Mesh) {
    // Every vertex's first vertex at its position, found by a table of the positions alone.
    const std::size_t Count = Mesh.VertexCount();
    const float *const Positions = Mesh.Positions.data();
    std::size_t Slots = 16;
    while (Slots < 2 * Count)
        Slots *= 2;
    constexpr std::uint32_t Free = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> Table(Slots, Free), PositionOf(Count);
    for (std::uint32_t Vertex = 0; Vertex < Count; ++Vertex) {
        const float *Position = Positions + 3 * Vertex;
        for (std::size_t Slot = static_cast<std::size_t>(HashOf(Position, 3)) & (Slots - 1);;
             Slot = (Slot + 1) & (Slots - 1)) {
            if (Table[Slot] == Free)
                Table[Slot] = Vertex;
            if (std::memcmp(Positions + 3 * Table[Slot], Position, 3 * sizeof(float)) == 0) {
                PositionOf[Vertex] = Table[Slot];
                break;
            }
        }
    }
    Table = {};
    std::vector<double> Sums(3 * Count);
    const std::vector<std::uint32_t> &Indices = Mesh.Indices;
    for (std::size_t Corner = 0; Corner < Indices.size(); Corner += 3) {
        const float *A = Positions + 3 * Indices[Corner];
        const float *B = Positions + 3 * Indices[Corner + 1];
        const float *C = Positions + 3 * Indices[Corner + 2];
        const double U[3] = {double(B[0]) - A[0], double(B[1]) - A[1], double(B[2]) - A[2]};
        const double V[3] = {double(C[0]) - A[0], double(C[1]) - A[1], double(C[2]) - A[2]};
        const double Cross[3] = {U[1] * V[2] - U[2] * V[1], U[2] * V[0] - U[0] * V[2],
                                 U[0] * V[1] - U[1] * V[0]};
        for (int Each = 0; Each < 3; ++Each)
            for (int Axis = 0; Axis < 3; ++Axis)
                Sums[3 * PositionOf[Indices[Corner + Each]] + Axis] += Cross[Axis];
    }
    for (std::size_t Vertex = 0; Vertex < Count; ++Vertex) {
        float Normal[3];
        for (int Axis = 0; Axis < 3; ++Axis)
            Normal[Axis] = static_cast<float>(Sums[3 * PositionOf[Vertex] + Axis]);
        Normalize(Normal);
        std::copy_n(Normal, 3, &Mesh.Normals[3 * Vertex]);
    }
}

// The position of the vertex Index of the instance's mesh, placed by its transform.
void PositionOf(const TInstance &Instance, unsigned Index, float (&Position)[3]) {
    const aiVector3D Placed = Instance.Identity
                                  ? Instance.Mesh->mVertices[Index]
                                  : Instance.Transform * Instance.Mesh->mVertices[Index];
    Position[0] = Placed.x + 0.0f; // and -0 as 0
    Position[1] = Placed.y + 0.0f;
    Position[2] = Placed.z + 0.0f;
}

// A facet's normal from its corners' positions (an STL's stored one is often zero or stale).
void FacetNormal(const float *A, const float *B, const float *C, float (&Normal)[3]) {
    Normal[0] = (B[1] - A[1]) * (C[2] - A[2]) - (B[2] - A[2]) * (C[1] - A[1]);
    Normal[1] = (B[2] - A[2]) * (C[0] - A[0]) - (B[0] - A[0]) * (C[2] - A[2]);
    Normal[2] = (B[0] - A[0]) * (C[1] - A[1]) - (B[1] - A[1]) * (C[0] - A[0]);
    Normalize(Normal);
}

// The vertex Index of the instance's mesh, placed by its transform; Default gives what the mesh
// does not (its material's colour).
TVertex VertexOf(const TInstance &Instance, unsigned Index, const TVertex &Default,
                 bool FileNormals, const AnsiString &FileName) {
    const aiMesh &From = *Instance.Mesh;
    TVertex Vertex = Default;
    PositionOf(Instance, Index, Vertex.Position);
    if (!std::isfinite(Vertex.Position[0]) || !std::isfinite(Vertex.Position[1]) ||
        !std::isfinite(Vertex.Position[2]))
        RefuseMesh(FileName, "has a vertex whose position is not a number");
    if (FileNormals) {
        const aiVector3D Normal = Instance.NormalTransform * From.mNormals[Index];
        Vertex.Normal[0] = Normal.x;
        Vertex.Normal[1] = Normal.y;
        Vertex.Normal[2] = Normal.z;
        Normalize(Vertex.Normal);
    }
    if (From.HasTextureCoords(0)) {
        const aiVector3D &TexCoord = From.mTextureCoords[0][Index];
        Vertex.TexCoord[0] = std::isfinite(TexCoord.x) ? TexCoord.x + 0.0f : 0;
        Vertex.TexCoord[1] = std::isfinite(TexCoord.y) ? TexCoord.y + 0.0f : 0;
    }
    if (From.HasVertexColors(0)) {
        const aiColor4D &Color = From.mColors[0][Index];
        Vertex.Color[0] = ColorByte(Color.r);
        Vertex.Color[1] = ColorByte(Color.g);
        Vertex.Color[2] = ColorByte(Color.b);
        Vertex.Color[3] = ColorByte(Color.a);
    }
    return Vertex;
}

// Frees an array of the importer's mesh that nothing more is made from.
template <typename T> void Release(T *&Values) {
    delete[] Values;
    Values = nullptr;
}

// The indexed mesh of the scene, which it frees as it goes (meshes' arrays once they are made
// the mesh's), so that the memory they held is given again to the arrays made after them.
TMeshData MeshOf(aiScene &Scene, TMeshFormat Format, const AnsiString &FileName) {
    const std::vector<TInstance> Placed = Instances(Scene);
    std::uint64_t Triangles = 0, MostVertices = 0;
    bool TexCoords = false, Colors = false, FileNormals = Format != TMeshFormat::Stl;
    for (const TInstance &Instance : Placed) {
        MostVertices += Instance.Mesh->mNumVertices;
        for (unsigned Face = 0; Face < Instance.Mesh->mNumFaces; ++Face)
            Triangles += Instance.Mesh->mFaces[Face].mNumIndices == 3;
        TexCoords = TexCoords || Instance.Mesh->HasTextureCoords(0);
        Colors = Colors || Instance.Mesh->HasVertexColors(0);
        FileNormals = FileNormals && Instance.Mesh->HasNormals();
    }
    if (Triangles == 0)
        RefuseMesh(FileName, "has no triangles");
    CheckResultLimit(FileName, Triangles, GLimits.MaxTriangles, "triangles");

    std::vector<TMeshPart> Materials;
    for (unsigned Material = 0; Material < Scene.mNumMaterials; ++Material)
        Materials.push_back(PartOf(Scene, *Scene.mMaterials[Material], Format, FileName));
    if (Materials.empty())
        Materials.emplace_back();

    const bool Indexed = Format == TMeshFormat::Ply || Format == TMeshFormat::Gltf;
    constexpr std::uint32_t Unmade = std::numeric_limits<std::uint32_t>::max();
    const std::uint64_t Most = std::min<std::uint64_t>(MostVertices, GLimits.MaxVertices + 1);
    // An indexed file's arrays are made one after the other from the importer's, each freed
    // before the next is asked for; a single instance's reserved only then.
    const bool Single = Indexed && Placed.size() == 1;
    TMeshData Mesh;
    TVertexSet Set(Mesh, Single ? 0 : Most, TexCoords, Colors);
    Mesh.Indices.reserve(static_cast<std::size_t>(3 * Triangles));
    std::unordered_map<const aiMesh *, std::size_t> Uses; // the instances still to be made
    for (const TInstance &Instance : Placed)
        ++Uses[Instance.Mesh];
    // The instances of each material in turn, each with its part's vertex default (its colour).
    const auto EachBlock = [&](const auto &Visit) {
        for (std::size_t Material = 0; Material < Materials.size(); ++Material) {
            TVertex Default{};
            for (int Channel = 0; Channel < 4; ++Channel)
                Default.Color[Channel] = ColorByte(Materials[Material].Diffuse[Channel]);
            for (const TInstance &Instance : Placed)
                if (std::min<std::size_t>(Instance.Mesh->mMaterialIndex, Materials.size() - 1) ==
                    Material)
                    Visit(Materials[Material], Instance, Default);
        }
    };
    const auto CornerOf = [&](const TInstance &Instance, const aiFace &Corners, int Corner) {
        const unsigned Index = Corners.mIndices[Instance.Mirrors && Corner ? 3 - Corner : Corner];
        if (Index >= Instance.Mesh->mNumVertices)
            RefuseMesh(FileName, "has a face whose corner is not one of its vertices");
        return Index;
    };
    // A triangle's corners where the importer gives every corner a vertex of its own (OBJ,
    // STL); false for a point or a line.
    const auto TriangleOf = [&](const TInstance &Instance, const aiFace &Corners,
                                const TVertex &Default, TVertex(&Vertices)[3]) {
        if (Corners.mNumIndices != 3)
            return false;
        for (int Corner = 0; Corner < 3; ++Corner)
            Vertices[Corner] = VertexOf(Instance, CornerOf(Instance, Corners, Corner), Default,
                                        FileNormals, FileName);
        if (Format == TMeshFormat::Stl) {
            float Normal[3];
            FacetNormal(Vertices[0].Position, Vertices[1].Position, Vertices[2].Position, Normal);
            for (TVertex &Vertex : Vertices)
                std::memcpy(Vertex.Normal, Normal, sizeof Normal);
        }
        return true;
    };
    // An STL's corners carry their facet's normal, so only corners of facets of one normal can
    // be equal (coplanar neighbours), or those of a facet whose corners meet (its normal is made
    // (0, 0, 1)): a first look at all the facets' normals spares the others the join.
    const float Up[3] = {0, 0, 1};
    std::unique_ptr<THashCounts> Normals;
    std::vector<std::uint32_t> Slots; // each triangle's normal's, in turn
    std::size_t Facet = 0;
    if (Format == TMeshFormat::Stl) {
        Normals = std::make_unique<THashCounts>(Triangles);
        Slots.reserve(static_cast<std::size_t>(Triangles));
        EachBlock([&](TMeshPart &, const TInstance &Instance, const TVertex &) {
            for (unsigned Face = 0; Face < Instance.Mesh->mNumFaces; ++Face) {
                const aiFace &Corners = Instance.Mesh->mFaces[Face];
                if (Corners.mNumIndices != 3)
                    continue;
                float Positions[3][3], Normal[3];
                for (int Corner = 0; Corner < 3; ++Corner)
                    PositionOf(Instance, CornerOf(Instance, Corners, Corner), Positions[Corner]);
                FacetNormal(Positions[0], Positions[1], Positions[2], Normal);
                Slots.push_back(Normals->SlotOf(HashOf(Normal, 3)));
            }
        });
        Normals->Note(Slots);
    }
    EachBlock([&](TMeshPart &Part, const TInstance &Instance, const TVertex &Default) {
        if (Part.IndexCount == 0)
            Part.FirstIndex = Mesh.Indices.size();
        const aiMesh &From = *Instance.Mesh;
        if (Indexed) {
            // An indexed file's vertices are its own, numbered as the faces first use them.
            aiMesh &Own = *Instance.Mesh;
            const bool Last = --Uses[&Own] == 0;
            const std::size_t First = Mesh.VertexCount();
            std::vector<std::uint32_t> Order; // the mesh's vertex of each new one
            {
                std::vector<std::uint32_t> Made(From.mNumVertices, Unmade);
                for (unsigned Face = 0; Face < From.mNumFaces; ++Face) {
                    const aiFace &Corners = From.mFaces[Face];
                    if (Corners.mNumIndices != 3)
                        continue; // a point or a line
                    for (int Corner = 0; Corner < 3; ++Corner) {
                        const unsigned Index = CornerOf(Instance, Corners, Corner);
                        if (Made[Index] == Unmade) {
                            Made[Index] = static_cast<std::uint32_t>(First + Order.size());
                            Order.push_back(Index);
                            CheckResultLimit(FileName, First + Order.size(), GLimits.MaxVertices,
                                             "vertices");
                        }
                        Mesh.Indices.push_back(Made[Index]);
                    }
                }
            }
            if (Last) {
                Release(Own.mFaces);
                Own.mNumFaces = 0;
            }
            // Each array grown by the new vertices and filled by Fill(Vertex, Out), Out their
            // values.
            const auto Append = [&](auto &Values, std::size_t Per, const auto &Fill) {
                if (Single)
                    Values.reserve(Per * Order.size());
                const std::size_t Start = Values.size();
                Values.resize(Start + Per * Order.size());
                for (std::size_t Vertex = 0; Vertex < Order.size(); ++Vertex)
                    Fill(Order[Vertex], &Values[Start + Per * Vertex]);
            };
            Append(Mesh.Positions, 3, [&](unsigned Index, float *Out) {
                float Position[3];
                PositionOf(Instance, Index, Position);
                if (!std::isfinite(Position[0]) || !std::isfinite(Position[1]) ||
                    !std::isfinite(Position[2]))
                    RefuseMesh(FileName, "has a vertex whose position is not a number");
                std::copy_n(Position, 3, Out);
            });
            if (Last)
                Release(Own.mVertices);
            Append(Mesh.Normals, 3, [&](unsigned Index, float *Out) {
                if (!FileNormals)
                    return; // made from the faces below
                const aiVector3D Turned = Instance.NormalTransform * From.mNormals[Index];
                float Normal[3] = {Turned.x, Turned.y, Turned.z};
                Normalize(Normal);
                std::copy_n(Normal, 3, Out);
            });
            if (Last)
                Release(Own.mNormals);
            if (TexCoords)
                Append(Mesh.TexCoords, 2, [&](unsigned Index, float *Out) {
                    if (!From.HasTextureCoords(0))
                        return;
                    const aiVector3D &TexCoord = From.mTextureCoords[0][Index];
                    Out[0] = std::isfinite(TexCoord.x) ? TexCoord.x + 0.0f : 0;
                    Out[1] = std::isfinite(TexCoord.y) ? TexCoord.y + 0.0f : 0;
                });
            if (Last)
                Release(Own.mTextureCoords[0]);
            if (Colors)
                Append(Mesh.Colors, 4, [&](unsigned Index, std::uint8_t *Out) {
                    if (!From.HasVertexColors(0)) {
                        std::copy_n(Default.Color, 4, Out);
                        return;
                    }
                    const aiColor4D &Color = From.mColors[0][Index];
                    Out[0] = ColorByte(Color.r);
                    Out[1] = ColorByte(Color.g);
                    Out[2] = ColorByte(Color.b);
                    Out[3] = ColorByte(Color.a);
                });
            if (Last)
                Release(Own.mColors[0]);
        } else {
            // Equal corners joined.
            TVertex Vertices[3];
            for (unsigned Face = 0; Face < From.mNumFaces; ++Face) {
                if (!TriangleOf(Instance, From.mFaces[Face], Default, Vertices))
                    continue;
                bool Alone = false;
                if (Normals) {
                    if (Facet + THashCounts::Ahead < Slots.size())
                        Normals->Fetch(Slots[Facet + THashCounts::Ahead]);
                    Alone = !Normals->SeenTwice(Slots[Facet++]) &&
                            std::memcmp(Vertices[0].Normal, Up, sizeof Up) != 0;
                }
                for (const TVertex &Vertex : Vertices)
                    Mesh.Indices.push_back(Alone ? Set.Add(Vertex)
                                                 : Set.Find(Vertex, HashOf(Vertex)));
                CheckResultLimit(FileName, Set.Count(), GLimits.MaxVertices, "vertices");
            }
        }
        Part.IndexCount = Mesh.Indices.size() - Part.FirstIndex;
    });
    for (TMeshPart &Part : Materials)
        if (Part.IndexCount != 0)
            Mesh.Parts.push_back(std::move(Part));
    if (!FileNormals && Format != TMeshFormat::Stl)
        MakeNormals(Mesh);

    for (int Axis = 0; Axis < 3; ++Axis) {
        Mesh.Min[Axis] = std::numeric_limits<float>::max();
        Mesh.Max[Axis] = std::numeric_limits<float>::lowest();
    }
    for (std::size_t At = 0; At < Mesh.Positions.size(); At += 3)
        for (int Axis = 0; Axis < 3; ++Axis) {
            Mesh.Min[Axis] = std::min(Mesh.Min[Axis], Mesh.Positions[At + Axis]);
            Mesh.Max[Axis] = std::max(Mesh.Max[Axis], Mesh.Positions[At + Axis]);
        }
    for (int Axis = 0; Axis < 3; ++Axis)
        Mesh.Centre[Axis] = static_cast<float>((double(Mesh.Min[Axis]) + Mesh.Max[Axis]) / 2);
    double Farthest = 0;
    for (std::size_t At = 0; At < Mesh.Positions.size(); At += 3) {
        double Squared = 0;
        for (int Axis = 0; Axis < 3; ++Axis) {
            const double Offset = double(Mesh.Positions[At + Axis]) - Mesh.Centre[Axis];
            Squared += Offset * Offset;
        }
        Farthest = std::max(Farthest, Squared);
    }
    Mesh.Radius = static_cast<float>(std::sqrt(Farthest));
    if (Mesh.Radius < std::sqrt(Farthest)) // rounded in: the sphere must hold every vertex
        Mesh.Radius = std::nextafter(Mesh.Radius, std::numeric_limits<float>::infinity());
    return Mesh;
}

// The importer of Format alone: every other one assimp has is taken out of Importer (and
// deleted here, as the importer deletes only those it holds).
std::vector<std::unique_ptr<Assimp::BaseImporter>> KeepOnly(Assimp::Importer &Importer,
                                                            TMeshFormat Format) {
    std::vector<std::unique_ptr<Assimp::BaseImporter>> Others;
    for (std::size_t Index = Importer.GetImporterCount(); Index-- > 0;) {
        Assimp::BaseImporter *Each = Importer.GetImporter(Index);
        if (std::strcmp(Each->GetInfo()->mName, ImporterName(Format)) != 0) {
            Importer.UnregisterLoader(Each);
            Others.emplace_back(Each);
        }
    }
    return Others;
}

TMeshData Load(const AnsiString &FileName) {
    TRegularFile File(FileName);
    const MeshDetail::TPrescan Found = MeshDetail::PrescanMeshFile(File, GLimits);
    const std::string Shown = MeshDetail::ShownName(FileName, Found.Extension);

    Assimp::Importer Importer;
    const auto Others = KeepOnly(Importer, Found.Format);
    if (Importer.GetImporterCount() != 1)
        RefuseMesh(FileName, "cannot be read: this build's assimp has no " +
                                 std::string(ImporterName(Found.Format)));
    auto *Files = new TMeshFiles(File, Shown);
    Importer.SetIOHandler(Files); // the importer's to delete
    if (!Importer.ReadFile(Shown, aiProcess_Triangulate | aiProcess_ValidateDataStructure))
        RefuseMesh(FileName,
                   "was not read: " + Replaced(Importer.GetErrorString(), Shown, FileName) +
                       (Files->ReadError.empty() ? "" : " (" + Files->ReadError + ")"));
    const std::unique_ptr<aiScene> Scene(Importer.GetOrphanedScene());
    return MeshOf(*Scene, Found.Format, FileName);
}

} // namespace

void SetMeshLimits(std::uint64_t MaxVertices, std::uint64_t MaxTriangles) {
    constexpr std::uint64_t Most = (std::uint64_t(1) << 31) - 1;
    if (MaxVertices < 1 || MaxVertices > Most || MaxTriangles < 1 || MaxTriangles > Most)
        throw Exception("SetMeshLimits: the vertices and the triangles must be 1 to " +
                        std::to_string(Most));
    GLimits = {MaxVertices, MaxTriangles};
}

TMeshData LoadMeshFile(const AnsiString &FileName) {
    try {
        return Load(FileName);
    } catch (const std::bad_alloc &) {
        throw Exception("The mesh " + FileName + " needs more memory than there is");
    }
}

} // namespace Names
} // namespace Tavrix
