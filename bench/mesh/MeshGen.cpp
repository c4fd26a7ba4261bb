// Writes one torus in each format the mesh library reads, for the mesh benchmarks:
//     mesh_gen FOLDER NAME RINGS SIDES
// makes NAME.obj (with NAME.mtl), NAME.ply (binary, little-endian), NAME.stl (binary), NAME.glb
// and NAME.gltf (with NAME.bin beside it) in FOLDER, each holding 2 * RINGS * SIDES triangles
// over (RINGS + 1) * (SIDES + 1) vertices with normals and texture coordinates (the STL's
// vertices are not shared, as the format has it). RINGS 1000, SIDES 500 make a million triangles.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds one torus in memory and writes the same geometry out in five mesh formats. MakeTorus
// fills the flat arrays below, and each writer takes them read-only and opens its own files
// through TFile. Entry V of the vertex data lies at 3 * V in Positions and Normals and at 2 * V in
// TexCoords; Indices holds three vertex numbers per triangle. The two glTF writers share GltfJson
// and PutBuffer, which have to agree on the order and sizes of the arrays.
struct TTorus {
    std::vector<float> Positions, Normals, TexCoords;
    std::vector<std::uint32_t> Indices;
};

TTorus MakeTorus(unsigned Rings, unsigned Sides) {
    const float Pi = 3.14159265358979f, Major = 1.0f, Minor = 0.35f;
    TTorus Torus;
    // Both loops run to the count inclusive, so the seam has its own vertices: the last ring lies
    // where the first does but has U = 1 instead of 0. Without them the last strip of faces would
    // run the texture backwards. RINGS 3 and SIDES 3 give 4 * 4 = 16 vertices.
    for (unsigned I = 0; I <= Rings; ++I) {
        const float U = static_cast<float>(I) / static_cast<float>(Rings), A = 2 * Pi * U;
        for (unsigned J = 0; J <= Sides; ++J) {
            const float V = static_cast<float>(J) / static_cast<float>(Sides), B = 2 * Pi * V;
            // The normal has unit length by construction, as the squares add up to cos²B + sin²B,
            // so the position is the ring's centre line plus Minor times this vector.
            const float Nx = std::cos(B) * std::cos(A), Ny = std::cos(B) * std::sin(A),
                        Nz = std::sin(B);
            Torus.Positions.insert(
                Torus.Positions.end(),
                {Major * std::cos(A) + Minor * Nx, Major * std::sin(A) + Minor * Ny, Minor * Nz});
            Torus.Normals.insert(Torus.Normals.end(), {Nx, Ny, Nz});
            Torus.TexCoords.insert(Torus.TexCoords.end(), {U, V});
        }
    }
    for (unsigned I = 0; I < Rings; ++I)
        for (unsigned J = 0; J < Sides; ++J) {
            // A and B are the same place on two neighbouring rings, one row of Sides + 1 vertices
            // apart. With Sides 3, I 1 and J 2, A is 6 and B is 10, which gives the triangles 6,
            // 10, 11 and 6, 11, 7. Both run counter-clockwise seen from outside, so the face
            // normal WriteStl computes points outwards.
            const std::uint32_t A = I * (Sides + 1) + J, B = A + Sides + 1;
            Torus.Indices.insert(Torus.Indices.end(), {A, B, B + 1, A, B + 1, A + 1});
        }
    return Torus;
}

// Owns one output file from construction to the end of the scope. A failed open throws before the
// object exists, so the destructor has a real handle to close. Pass it by reference, as PutBuffer
// does: a copy would close the same handle again.
struct TFile {
    std::FILE *Handle;
    explicit TFile(const std::string &Path) : Handle(std::fopen(Path.c_str(), "wb")) {
        if (!Handle)
            throw std::runtime_error("cannot write " + Path);
    }
    ~TFile() { std::fclose(Handle); }
    template <typename T> void Put(const std::vector<T> &Values) {
        std::fwrite(Values.data(), sizeof(T), Values.size(), Handle);
    }
    // Writes the value's bytes as they lie in memory, so the binary formats here count on a
    // little-endian machine. A plain string literal would also land here, as a pointer, and its
    // address would be written; that is why callers wrap text in std::string.
    template <typename T> void Put(T Value) { std::fwrite(&Value, sizeof Value, 1, Handle); }
    void Put(const std::string &Text) { std::fputs(Text.c_str(), Handle); }
};

void WriteObj(const TTorus &T, const std::string &Base, const std::string &Name) {
    {
        TFile Mtl(Base + ".mtl");
        Mtl.Put(std::string("newmtl body\nKd 0.8 0.5 0.2\n"));
    }
    TFile F(Base + ".obj");
    // The material file is named without its folder, since a reader looks for it beside the OBJ.
    std::fprintf(F.Handle, "mtllib %s.mtl\n", Name.c_str());
    const size_t Count = T.Positions.size() / 3;
    for (size_t I = 0; I < Count; ++I)
        std::fprintf(F.Handle, "v %.6g %.6g %.6g\n", T.Positions[3 * I], T.Positions[3 * I + 1],
                     T.Positions[3 * I + 2]);
    for (size_t I = 0; I < Count; ++I)
        std::fprintf(F.Handle, "vt %.6g %.6g\n", T.TexCoords[2 * I], T.TexCoords[2 * I + 1]);
    for (size_t I = 0; I < Count; ++I)
        std::fprintf(F.Handle, "vn %.6g %.6g %.6g\n", T.Normals[3 * I], T.Normals[3 * I + 1],
                     T.Normals[3 * I + 2]);
    F.Put(std::string("usemtl body\n"));
    for (size_t I = 0; I < T.Indices.size(); I += 3) {
        // OBJ counts vertices from 1, the arrays from 0. One number serves for position, texture
        // coordinate and normal alike, because the three lists were written in the same vertex
        // order.
        const auto A = T.Indices[I] + 1, B = T.Indices[I + 1] + 1, C = T.Indices[I + 2] + 1;
        std::fprintf(F.Handle, "f %u/%u/%u %u/%u/%u %u/%u/%u\n", A, A, A, B, B, B, C, C, C);
    }
}

void WritePly(const TTorus &T, const std::string &Base) {
    TFile F(Base + ".ply");
    const size_t Count = T.Positions.size() / 3;
    std::fprintf(F.Handle,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %zu\n"
                 "property float x\nproperty float y\nproperty float z\n"
                 "property float nx\nproperty float ny\nproperty float nz\n"
                 "property float s\nproperty float t\n"
                 "element face %zu\nproperty list uchar uint vertex_indices\nend_header\n",
                 Count, T.Indices.size() / 3);
    // The order has to follow the properties declared in the header: three position floats, three
    // normal floats, two texture floats, 32 bytes a vertex. A face is one count byte and three
    // indices, 13 bytes with no padding.
    for (size_t I = 0; I < Count; ++I) {
        std::fwrite(&T.Positions[3 * I], sizeof(float), 3, F.Handle);
        std::fwrite(&T.Normals[3 * I], sizeof(float), 3, F.Handle);
        std::fwrite(&T.TexCoords[2 * I], sizeof(float), 2, F.Handle);
    }
    for (size_t I = 0; I < T.Indices.size(); I += 3) {
        F.Put(std::uint8_t{3});
        std::fwrite(&T.Indices[I], sizeof(std::uint32_t), 3, F.Handle);
    }
}

void WriteStl(const TTorus &T, const std::string &Base) {
    TFile F(Base + ".stl");
    // The initialiser fills the rest of the 80 bytes with zeros, and the whole array is written.
    char Header[80] = "torus, binary STL";
    std::fwrite(Header, 1, sizeof Header, F.Handle);
    F.Put(static_cast<std::uint32_t>(T.Indices.size() / 3));
    for (size_t I = 0; I < T.Indices.size(); I += 3) {
        const float *P[3];
        for (int K = 0; K < 3; ++K)
            P[K] = &T.Positions[3 * T.Indices[I + K]];
        const float E1[3] = {P[1][0] - P[0][0], P[1][1] - P[0][1], P[1][2] - P[0][2]};
        const float E2[3] = {P[2][0] - P[0][0], P[2][1] - P[0][1], P[2][2] - P[0][2]};
        // The cross product of two edges gives the face's own normal, not the smooth vertex
        // normals. A triangle without area has length 0 and gets a zero normal instead of a
        // division by zero.
        float N[3] = {E1[1] * E2[2] - E1[2] * E2[1], E1[2] * E2[0] - E1[0] * E2[2],
                      E1[0] * E2[1] - E1[1] * E2[0]};
        const float Length = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
        for (float &C : N)
            C = Length > 0 ? C / Length : 0;
        std::fwrite(N, sizeof(float), 3, F.Handle);
        for (const float *Corner : P)
            std::fwrite(Corner, sizeof(float), 3, F.Handle);
        // Closes the record: twelve floats and these two bytes make 50 per triangle, so 18
        // triangles take 80 + 4 + 18 * 50 = 984 bytes.
        F.Put(std::uint16_t{0});
    }
}

// The glTF's JSON for one mesh over one buffer: positions, normals, texture coordinates,
// indices, in that order; BufferUri empty for a glb's own chunk.
std::string GltfJson(const TTorus &T, const std::string &BufferUri) {
    // Byte sizes of the four arrays, every element being 4 bytes. The view offsets are their
    // running sums: 16 vertices and 18 triangles give sizes 192, 192, 128 and 216, so offsets 0,
    // 192, 384 and 512 and a buffer of 728. PutBuffer must keep the same order.
    const size_t Count = T.Positions.size() / 3, P = T.Positions.size() * 4,
                 N = T.Normals.size() * 4, UV = T.TexCoords.size() * 4, I = T.Indices.size() * 4;
    float Min[3] = {1e30f, 1e30f, 1e30f}, Max[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t K = 0; K < T.Positions.size(); ++K) {
        // K % 3 picks the axis. The bounds are printed with nine significant digits, enough to
        // read back the very same floats.
        Min[K % 3] = std::fmin(Min[K % 3], T.Positions[K]);
        Max[K % 3] = std::fmax(Max[K % 3], T.Positions[K]);
    }
    char Json[4096];
    std::snprintf(
        Json, sizeof Json,
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},)"
        R"("indices":3,"material":0}]}],)"
        R"("materials":[{"name":"body","pbrMetallicRoughness":{"baseColorFactor":[0.8,0.5,0.2,1]}}],)"
        R"("buffers":[{%s"byteLength":%zu}],"bufferViews":[)"
        R"({"buffer":0,"byteOffset":0,"byteLength":%zu,"target":34962},)"
        R"({"buffer":0,"byteOffset":%zu,"byteLength":%zu,"target":34962},)"
        R"({"buffer":0,"byteOffset":%zu,"byteLength":%zu,"target":34962},)"
        R"({"buffer":0,"byteOffset":%zu,"byteLength":%zu,"target":34963}],"accessors":[)"
        R"({"bufferView":0,"componentType":5126,"count":%zu,"type":"VEC3",)"
        R"("min":[%.9g,%.9g,%.9g],"max":[%.9g,%.9g,%.9g]},)"
        R"({"bufferView":1,"componentType":5126,"count":%zu,"type":"VEC3"},)"
        R"({"bufferView":2,"componentType":5126,"count":%zu,"type":"VEC2"},)"
        R"({"bufferView":3,"componentType":5125,"count":%zu,"type":"SCALAR"}]})",
        BufferUri.empty() ? "" : ("\"uri\":\"" + BufferUri + "\",").c_str(), P + N + UV + I, P, P,
        N, P + N, UV, P + N + UV, I, Count, Min[0], Min[1], Min[2], Max[0], Max[1], Max[2], Count,
        Count, T.Indices.size());
    return Json;
}

void PutBuffer(TFile &F, const TTorus &T) {
    F.Put(T.Positions);
    F.Put(T.Normals);
    F.Put(T.TexCoords);
    F.Put(T.Indices);
}

void WriteGltf(const TTorus &T, const std::string &Base, const std::string &Name) {
    {
        TFile Bin(Base + ".bin");
        PutBuffer(Bin, T);
    }
    TFile F(Base + ".gltf");
    F.Put(GltfJson(T, Name + ".bin"));
}

void WriteGlb(const TTorus &T, const std::string &Base) {
    std::string Json = GltfJson(T, "");
    // Pads the JSON with spaces to a multiple of four, 1001 bytes becoming 1004. This must come
    // before the lengths below are written, as they count the padding. The binary chunk needs
    // none, being made of 4-byte elements.
    Json.resize((Json.size() + 3) / 4 * 4, ' ');
    const auto Bin = static_cast<std::uint32_t>(
        (T.Positions.size() + T.Normals.size() + T.TexCoords.size() + T.Indices.size()) * 4);
    TFile F(Base + ".glb");
    F.Put(std::uint32_t{0x46546C67}); // "glTF"
    F.Put(std::uint32_t{2});
    F.Put(static_cast<std::uint32_t>(12 + 8 + Json.size() + 8 + Bin));
    F.Put(static_cast<std::uint32_t>(Json.size()));
    F.Put(std::uint32_t{0x4E4F534A}); // "JSON"
    F.Put(Json);
    F.Put(Bin);
    F.Put(std::uint32_t{0x004E4942}); // "BIN\0"
    PutBuffer(F, T);
}

} // namespace

int main(int Argc, char **Argv) {
    if (Argc != 5) {
        std::fprintf(stderr, "usage: mesh_gen FOLDER NAME RINGS SIDES\n");
        return 2;
    }
    const long Rings = std::strtol(Argv[3], nullptr, 10), Sides = std::strtol(Argv[4], nullptr, 10);
    // Text that is no number parses as 0 and is turned away here too. The upper limit also keeps
    // the glb's 32-bit lengths in range: 4000 by 4000 makes a buffer of 896,256,032 bytes.
    if (Rings < 3 || Sides < 3 || Rings > 4000 || Sides > 4000) {
        std::fprintf(stderr, "mesh_gen: RINGS and SIDES must be within 3 to 4000\n");
        return 2;
    }
    try {
        const std::string Name = Argv[2], Base = std::string(Argv[1]) + "/" + Name;
        const TTorus Torus = MakeTorus(static_cast<unsigned>(Rings), static_cast<unsigned>(Sides));
        WriteObj(Torus, Base, Name);
        WritePly(Torus, Base);
        WriteStl(Torus, Base);
        WriteGltf(Torus, Base, Name);
        WriteGlb(Torus, Base);
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "mesh_gen: %s\n", Error.what());
        return 1;
    }
    return 0;
}
