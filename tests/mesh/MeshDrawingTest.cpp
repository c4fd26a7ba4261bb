// DrawMesh, UploadMeshTextures and FitToMesh on meshes built by hand: the parts' colours and
// textures at the pixels their faces project to, the texture coordinates' direction, and the
// GL state a draw and an upload leave.
#include "Tavrix.h"
#include "TavrixMesh.h"
#include "TestSupport.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using TestSupport::MakeForm;

namespace {

using TVector = std::array<float, 3>;

// A form that draws its mesh unlit, so that a part's colour reaches the pixels unchanged, and
// keeps the matrices the mesh was drawn under.
class TMeshForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    void DrawScene() override {
        if (!Mesh)
            return;
        glDisable(GL_LIGHTING);
        DrawMesh(*Mesh);
        glEnable(GL_LIGHTING);
        glGetDoublev(GL_MODELVIEW_MATRIX, Modelview.data());
        glGetDoublev(GL_PROJECTION_MATRIX, Projection.data());
        glGetIntegerv(GL_VIEWPORT, Viewport.data());
    }
    // The frame's row and column that the scene point falls on.
    std::array<int, 2> PixelOf(const TVector &Point) const {
        GLdouble X = 0, Y = 0, Z = 0;
        gluProject(Point[0], Point[1], Point[2], Modelview.data(), Projection.data(),
                   Viewport.data(), &X, &Y, &Z);
        return {static_cast<int>(X), Viewport[3] - 1 - static_cast<int>(Y)};
    }
    // Whether the face through Point with the normal faces the eye.
    bool Faces(const TVector &Point, const TVector &Normal) const {
        const auto &M = Modelview;
        double Eye[3], Turned[3];
        for (int Row = 0; Row < 3; ++Row) {
            Eye[Row] =
                M[Row] * Point[0] + M[4 + Row] * Point[1] + M[8 + Row] * Point[2] + M[12 + Row];
            Turned[Row] = M[Row] * Normal[0] + M[4 + Row] * Normal[1] + M[8 + Row] * Normal[2];
        }
        return Eye[0] * Turned[0] + Eye[1] * Turned[1] + Eye[2] * Turned[2] < 0;
    }

    const TMeshData *Mesh = nullptr;
    std::array<GLdouble, 16> Modelview{}, Projection{};
    std::array<GLint, 4> Viewport{};
};

// A square face: its centre, normal and two edge directions (U x V = Normal).
struct TFace {
    TVector Centre, Normal, U, V;
};

// Appends the face as a part of its own (two triangles, counter-clockwise from the front).
void AddFace(TMeshData &Mesh, const TFace &Face, float Half, std::array<float, 4> Diffuse) {
    const auto First = static_cast<std::uint32_t>(Mesh.VertexCount());
    const float Corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto &Corner : Corners) {
        for (int Axis = 0; Axis < 3; ++Axis) {
            Mesh.Positions.push_back(Face.Centre[Axis] +
                                     Half * (Corner[0] * Face.U[Axis] + Corner[1] * Face.V[Axis]));
            Mesh.Normals.push_back(Face.Normal[Axis]);
        }
        Mesh.TexCoords.push_back((Corner[0] + 1) / 2);
        Mesh.TexCoords.push_back((Corner[1] + 1) / 2);
    }
    TMeshPart Part;
    Part.Name = "face " + std::to_string(Mesh.Parts.size());
    Part.FirstIndex = Mesh.Indices.size();
    Part.IndexCount = 6;
    Part.Diffuse = Diffuse;
    Mesh.Parts.push_back(Part);
    for (const std::uint32_t Index : {0u, 1u, 2u, 0u, 2u, 3u})
        Mesh.Indices.push_back(First + Index);
}

// The bounds and the sphere of the mesh's positions.
void SetBounds(TMeshData &Mesh) {
    Mesh.Min = {INFINITY, INFINITY, INFINITY};
    Mesh.Max = {-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t At = 0; At < Mesh.Positions.size(); ++At) {
        Mesh.Min[At % 3] = std::min(Mesh.Min[At % 3], Mesh.Positions[At]);
        Mesh.Max[At % 3] = std::max(Mesh.Max[At % 3], Mesh.Positions[At]);
    }
    for (int Axis = 0; Axis < 3; ++Axis)
        Mesh.Centre[Axis] = (Mesh.Min[Axis] + Mesh.Max[Axis]) / 2;
    Mesh.Radius = 0;
    for (std::size_t At = 0; At < Mesh.Positions.size(); At += 3) {
        float Squared = 0;
        for (int Axis = 0; Axis < 3; ++Axis)
            Squared += std::pow(Mesh.Positions[At + Axis] - Mesh.Centre[Axis], 2.0f);
        Mesh.Radius = std::max(Mesh.Radius, std::sqrt(Squared));
    }
}

constexpr TVector CubeCentre{10, 20, 30};

// A cube of side 2 about CubeCentre, each face a part of its own colour.
struct TCube {
    std::vector<TFace> Faces;
    std::vector<TColor> Colours; // 0x00BBGGRR
    TMeshData Mesh;
};

TCube Cube() {
    TCube Cube;
    const auto &C = CubeCentre;
    const struct {
        TVector Normal, U, V;
        std::array<float, 4> Diffuse;
        TColor Colour;
    } Sides[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0, 1}, 0x0000FF},
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 1, 0, 1}, 0x00FF00},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 1, 1}, 0xFF0000},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0, 1}, 0x00FFFF},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 1, 1}, 0xFFFF00},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1, 1}, 0xFF00FF},
    };
    for (const auto &Side : Sides) {
        const TFace Face{{C[0] + Side.Normal[0], C[1] + Side.Normal[1], C[2] + Side.Normal[2]},
                         Side.Normal,
                         Side.U,
                         Side.V};
        AddFace(Cube.Mesh, Face, 1, Side.Diffuse);
        Cube.Faces.push_back(Face);
        Cube.Colours.push_back(Side.Colour);
    }
    SetBounds(Cube.Mesh);
    return Cube;
}

// A PNG file's bytes of the image (rows top first), written by libpng.
std::vector<std::uint8_t> PngOf(int Width, int Height, const std::vector<std::uint8_t> &Rgba) {
    png_image Image{};
    Image.version = PNG_IMAGE_VERSION;
    Image.width = static_cast<png_uint_32>(Width);
    Image.height = static_cast<png_uint_32>(Height);
    Image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t Bytes = 0;
    png_image_write_to_memory(&Image, nullptr, &Bytes, 0, Rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> File(Bytes);
    EXPECT_TRUE(png_image_write_to_memory(&Image, File.data(), &Bytes, 0, Rgba.data(), 0, nullptr));
    File.resize(Bytes);
    return File;
}

// 8 x 8 pixels in four quadrants, no two alike and none its mirror's: the top row red then
// green, the bottom row blue then white.
std::vector<std::uint8_t> Quadrants() {
    std::vector<std::uint8_t> Rgba;
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 8; ++X) {
            const bool Top = Y < 4, Left = X < 4;
            const std::array<std::uint8_t, 4> Pixel =
                Top ? (Left ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
                            : std::array<std::uint8_t, 4>{0, 255, 0, 255})
                    : (Left ? std::array<std::uint8_t, 4>{0, 0, 255, 255}
                            : std::array<std::uint8_t, 4>{255, 255, 255, 255});
            Rgba.insert(Rgba.end(), Pixel.begin(), Pixel.end());
        }
    return Rgba;
}

class MeshDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        Form = MakeForm<TMeshForm>();
        TavrixTesting::OverrideClientSize(*Form, 400, 300);
        Form->Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 300));
    }
    // Draws the mesh framed by FitToMesh, turned by the angles, and returns the frame.
    TFrameCapture Framed(const TMeshData &Mesh, float Phi = 0, float Theta = 0) {
        Form->Mesh = &Mesh;
        FitToMesh(*Form, Mesh);
        TCamera View = Form->Camera();
        View.Phi = Phi;
        View.Theta = Theta;
        Form->SetCamera(View);
        return Form->CaptureFrame();
    }
    TColor At(const TFrameCapture &Frame, const TVector &Point) const {
        const auto [X, Y] = Form->PixelOf(Point);
        const std::uint8_t *P = &Frame.Rgba[(static_cast<size_t>(Y) * Frame.Width + X) * 4];
        return static_cast<TColor>(P[0] | P[1] << 8 | P[2] << 16);
    }
    // The frame of a quad from -1 to 1 with Quadrants on it shows the picture the right way up.
    void ExpectQuadrantsUpright(const TFrameCapture &Frame) const {
        EXPECT_EQ(At(Frame, {-0.5f, 0.5f, 0}), 0x0000FFu);  // top left: red
        EXPECT_EQ(At(Frame, {0.5f, 0.5f, 0}), 0x00FF00u);   // top right: green
        EXPECT_EQ(At(Frame, {-0.5f, -0.5f, 0}), 0xFF0000u); // bottom left: blue
        EXPECT_EQ(At(Frame, {0.5f, -0.5f, 0}), 0xFFFFFFu);  // bottom right: white
    }

    TestSupport::TFormPtr<TMeshForm> Form;
};

TEST_F(MeshDrawing, ACubesPartsDrawTheirColoursWhereTheirFacesAreSeen) {
    const TCube C = Cube();
    for (const auto &[Phi, Theta] : {std::pair{30.0f, 25.0f}, std::pair{200.0f, -40.0f}}) {
        SCOPED_TRACE(testing::Message() << "phi " << Phi << ", theta " << Theta);
        const TFrameCapture Frame = Framed(C.Mesh, Phi, Theta);
        EXPECT_EQ(Form->SceneCentre(), (std::array<double, 3>{10, 20, 30}));
        int Seen = 0;
        for (std::size_t Face = 0; Face < C.Faces.size(); ++Face) {
            const bool Faces = Form->Faces(C.Faces[Face].Centre, C.Faces[Face].Normal);
            // A hidden face's colour is nowhere in the frame but for a few pixels on the edges
            // where it meets a face in view (a 16-bit depth buffer, as Windows gives, cannot
            // always tell the two apart there); a face in view covers much of the frame and has
            // its colour at the points between its centre and corners.
            int Pixels = 0;
            for (std::size_t At = 0; At < Frame.Rgba.size(); At += 4)
                Pixels += static_cast<TColor>(Frame.Rgba[At] | Frame.Rgba[At + 1] << 8 |
                                              Frame.Rgba[At + 2] << 16) == C.Colours[Face];
            if (Faces)
                EXPECT_GT(Pixels, 400) << "face " << Face;
            else
                EXPECT_LE(Pixels, 8) << "face " << Face;
            if (!Faces)
                continue;
            ++Seen;
            const TFace &F = C.Faces[Face];
            for (const float Du : {-0.5f, 0.5f})
                for (const float Dv : {-0.5f, 0.5f}) {
                    TVector Point;
                    for (int Axis = 0; Axis < 3; ++Axis)
                        Point[Axis] = F.Centre[Axis] + Du * F.U[Axis] + Dv * F.V[Axis];
                    EXPECT_EQ(At(Frame, Point), C.Colours[Face]) << "face " << Face;
                }
        }
        EXPECT_EQ(Seen, 3);
    }
}

TEST_F(MeshDrawing, VertexColoursTakeThePartsPlace) {
    TCube C = Cube();
    // Each face's corners in the colour of the face opposite.
    for (std::size_t Face = 0; Face < 6; ++Face) {
        const TColor Colour = C.Colours[Face ^ 1];
        for (int Corner = 0; Corner < 4; ++Corner)
            C.Mesh.Colors.insert(C.Mesh.Colors.end(),
                                 {static_cast<std::uint8_t>(Colour & 0xFF),
                                  static_cast<std::uint8_t>(Colour >> 8 & 0xFF),
                                  static_cast<std::uint8_t>(Colour >> 16 & 0xFF), 255});
    }
    const TFrameCapture Frame = Framed(C.Mesh);
    EXPECT_EQ(At(Frame, C.Faces[0].Centre), C.Colours[1]);
}

// A quad of side 2 about the origin in the plane z = 0, its texture coordinates (0, 0) at the
// bottom left and (1, 1) at the top right; and a second one right of it when Two.
TMeshData Quads(bool Two) {
    TMeshData Mesh;
    AddFace(Mesh, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, 1, {1, 1, 1, 1});
    if (Two)
        AddFace(Mesh, {{2.5f, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, 1, {1, 1, 1, 1});
    SetBounds(Mesh);
    return Mesh;
}

// A file of the test's own, removed with the object.
struct TTemporaryFile {
    explicit TTemporaryFile(const std::vector<std::uint8_t> &Bytes)
        : Path(std::filesystem::temp_directory_path() /
               ("tavrix-mesh-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".png")) {
        std::ofstream(Path, std::ios::binary)
            .write(reinterpret_cast<const char *>(Bytes.data()),
                   static_cast<std::streamsize>(Bytes.size()));
    }
    ~TTemporaryFile() { std::filesystem::remove(Path); }
    std::filesystem::path Path;
};

TEST_F(MeshDrawing, TextureCoordinatesRunUpTheImageFromItsBottomLeftCorner) {
    const std::vector<std::uint8_t> Png = PngOf(8, 8, Quadrants());
    const TTemporaryFile File(Png);
    for (const bool Embedded : {true, false}) {
        SCOPED_TRACE(Embedded ? "embedded" : "a file");
        TMeshData Mesh = Quads(false);
        if (Embedded)
            Mesh.Parts[0].EmbeddedTexture = Png;
        else
            Mesh.Parts[0].TextureFile = File.Path.string();
        EXPECT_EQ(UploadMeshTextures(Mesh), std::vector<AnsiString>{});
        ASSERT_NE(Mesh.Parts[0].Texture, 0u);
        const TFrameCapture Frame = Framed(Mesh);
        ExpectQuadrantsUpright(Frame);
        const GLuint Texture = Mesh.Parts[0].Texture;
        ReleaseMeshTextures(Mesh);
        EXPECT_EQ(Mesh.Parts[0].Texture, 0u);
        EXPECT_FALSE(glIsTexture(Texture));
    }
}

// The loader's convention and the drawing's agree: an OBJ's vt (0, 0) is the image's bottom
// left, as OBJ files mean it.
TEST_F(MeshDrawing, AnObjQuadWithItsMtlsTextureShowsTheImageTheRightWayUp) {
    const TTemporaryFile Picture(PngOf(8, 8, Quadrants()));
    const std::filesystem::path Obj = Picture.Path.string() + ".obj",
                                Mtl = Picture.Path.string() + ".mtl";
    std::ofstream(Mtl) << "newmtl picture\nKd 1 1 1\nmap_Kd " << Picture.Path.filename().string()
                       << "\n";
    std::ofstream(Obj) << "mtllib " << Mtl.filename().string()
                       << "\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl picture\nf 1/1 2/2 3/3 4/4\n";
    TMeshData Mesh = LoadMeshFile(Obj.string());
    std::filesystem::remove(Obj);
    std::filesystem::remove(Mtl);
    ASSERT_EQ(Mesh.Parts.size(), 1u);
    EXPECT_EQ(UploadMeshTextures(Mesh), std::vector<AnsiString>{});
    const TFrameCapture Frame = Framed(Mesh);
    ExpectQuadrantsUpright(Frame);
    ReleaseMeshTextures(Mesh);
}

std::string Base64(const std::vector<std::uint8_t> &Bytes) {
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Text;
    for (std::size_t At = 0; At < Bytes.size(); At += 3) {
        const std::size_t Left = std::min<std::size_t>(3, Bytes.size() - At);
        std::uint32_t Group = 0;
        for (std::size_t Byte = 0; Byte < 3; ++Byte)
            Group = Group << 8 | (Byte < Left ? Bytes[At + Byte] : 0u);
        for (std::size_t Digit = 0; Digit < 4; ++Digit)
            Text += Digit <= Left ? Digits[Group >> (18 - 6 * Digit) & 63] : '=';
    }
    return Text;
}

// A glTF's uv (0, 0) is the image's top left, as glTF files mean it: the same quad with its
// image in a data URI (an embedded texture) shows it the same way up.
TEST_F(MeshDrawing, AGltfQuadWithAnEmbeddedImageShowsItTheRightWayUp) {
    const float Positions[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const float Uvs[] = {0, 1, 1, 1, 1, 0, 0, 0};
    const std::uint16_t Indices[] = {0, 1, 2, 0, 2, 3};
    std::vector<std::uint8_t> Buffer(sizeof Positions + sizeof Uvs + sizeof Indices);
    std::memcpy(Buffer.data(), Positions, sizeof Positions);
    std::memcpy(Buffer.data() + sizeof Positions, Uvs, sizeof Uvs);
    std::memcpy(Buffer.data() + sizeof Positions + sizeof Uvs, Indices, sizeof Indices);
    const std::string Json =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"indices":2,)"
        R"("material":0}]}],"materials":[{"name":"picture","pbrMetallicRoughness":)"
        R"({"baseColorTexture":{"index":0}}}],"textures":[{"source":0}],)"
        R"("images":[{"uri":"data:image/png;base64,)" +
        Base64(PngOf(8, 8, Quadrants())) + R"("}],"buffers":[{"byteLength":)" +
        std::to_string(Buffer.size()) + R"(,"uri":"data:application/octet-stream;base64,)" +
        Base64(Buffer) +
        R"("}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},)"
        R"({"buffer":0,"byteOffset":48,"byteLength":32},{"buffer":0,"byteOffset":80,)"
        R"("byteLength":12}],"accessors":[{"bufferView":0,"componentType":5126,"count":4,)"
        R"("type":"VEC3","min":[-1,-1,0],"max":[1,1,0]},{"bufferView":1,"componentType":5126,)"
        R"("count":4,"type":"VEC2"},{"bufferView":2,"componentType":5123,"count":6,)"
        R"("type":"SCALAR"}]})";
    const TTemporaryFile File(std::vector<std::uint8_t>(Json.begin(), Json.end()));
    TMeshData Mesh = LoadMeshFile(File.Path.string());
    ASSERT_EQ(Mesh.Parts.size(), 1u);
    EXPECT_FALSE(Mesh.Parts[0].EmbeddedTexture.empty());
    EXPECT_EQ(UploadMeshTextures(Mesh), std::vector<AnsiString>{});
    const TFrameCapture Frame = Framed(Mesh);
    ExpectQuadrantsUpright(Frame);
    ReleaseMeshTextures(Mesh);
}

TEST_F(MeshDrawing, APartWithoutATextureIsDrawnUntexturedWhateverTheFormsTexturing) {
    // The default texture red and complete: a part drawn with texturing on would show it.
    const GLubyte Red[4] = {255, 0, 0, 255};
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, Red);
    ASSERT_TRUE(Form->Teksturowanie());

    // Left: no texture; right: a texture that cannot be read, left out with its reason.
    TMeshData Mesh = Quads(true);
    Mesh.Parts[0].Diffuse = {1, 1, 0, 1};
    Mesh.Parts[1].Diffuse = {0, 1, 1, 1};
    Mesh.Parts[1].TextureFile = "/nonexistent/tavrix/bricks.png";
    const std::vector<AnsiString> Failures = UploadMeshTextures(Mesh);
    ASSERT_EQ(Failures.size(), 1u);
    EXPECT_NE(Failures[0].find("/nonexistent/tavrix/bricks.png does not exist"), AnsiString::npos)
        << Failures[0];
    EXPECT_EQ(Mesh.Parts[1].Texture, 0u);
    const TFrameCapture Frame = Framed(Mesh);
    EXPECT_EQ(At(Frame, {0, 0, 0}), 0x00FFFFu);
    EXPECT_EQ(At(Frame, {2.5f, 0, 0}), 0xFFFF00u);

    // The same with the right part textured: only that part shows its image.
    Mesh.Parts[1].TextureFile.clear();
    Mesh.Parts[1].EmbeddedTexture = PngOf(8, 8, Quadrants());
    EXPECT_EQ(UploadMeshTextures(Mesh), std::vector<AnsiString>{});
    const TFrameCapture Textured = Form->CaptureFrame();
    EXPECT_EQ(At(Textured, {0, 0, 0}), 0x00FFFFu);
    // Modulated by the part's cyan: blue stays, white becomes cyan, red goes black.
    EXPECT_EQ(At(Textured, {2, -0.5f, 0}), 0xFF0000u);
    EXPECT_EQ(At(Textured, {3, -0.5f, 0}), 0xFFFF00u);
    EXPECT_EQ(At(Textured, {2, 0.5f, 0}), 0x000000u);
    ReleaseMeshTextures(Mesh);
}

// One piece of GL state as numbers, for comparing before and after.
struct TQuery {
    const char *Name;
    std::function<std::vector<double>()> Read;
};

std::vector<double> Floats(GLenum Name, int Count) {
    std::vector<GLfloat> Values(static_cast<std::size_t>(Count));
    glGetFloatv(Name, Values.data());
    return {Values.begin(), Values.end()};
}
std::vector<double> Integer(GLenum Name) {
    GLint Value = 0;
    glGetIntegerv(Name, &Value);
    return {static_cast<double>(Value)};
}
std::vector<double> Enabled(GLenum Name) {
    return {static_cast<double>(glIsEnabled(Name))};
}
std::vector<double> Pointer(GLenum Name) {
    GLvoid *Value = nullptr;
    glGetPointerv(Name, &Value);
    return {static_cast<double>(reinterpret_cast<std::uintptr_t>(Value))};
}

const TQuery StateQueries[] = {
    {"vertex array", [] { return Enabled(GL_VERTEX_ARRAY); }},
    {"normal array", [] { return Enabled(GL_NORMAL_ARRAY); }},
    {"colour array", [] { return Enabled(GL_COLOR_ARRAY); }},
    {"texture coordinate array", [] { return Enabled(GL_TEXTURE_COORD_ARRAY); }},
    {"edge flag array", [] { return Enabled(GL_EDGE_FLAG_ARRAY); }},
    {"vertex pointer", [] { return Pointer(GL_VERTEX_ARRAY_POINTER); }},
    {"vertex size", [] { return Integer(GL_VERTEX_ARRAY_SIZE); }},
    {"vertex stride", [] { return Integer(GL_VERTEX_ARRAY_STRIDE); }},
    {"normal pointer", [] { return Pointer(GL_NORMAL_ARRAY_POINTER); }},
    {"normal type", [] { return Integer(GL_NORMAL_ARRAY_TYPE); }},
    {"colour pointer", [] { return Pointer(GL_COLOR_ARRAY_POINTER); }},
    {"colour size", [] { return Integer(GL_COLOR_ARRAY_SIZE); }},
    {"colour type", [] { return Integer(GL_COLOR_ARRAY_TYPE); }},
    {"texture coordinate pointer", [] { return Pointer(GL_TEXTURE_COORD_ARRAY_POINTER); }},
    {"texture coordinate size", [] { return Integer(GL_TEXTURE_COORD_ARRAY_SIZE); }},
    {"bound texture", [] { return Integer(GL_TEXTURE_BINDING_2D); }},
    {"texturing", [] { return Enabled(GL_TEXTURE_2D); }},
    {"current colour", [] { return Floats(GL_CURRENT_COLOR, 4); }},
    {"current normal", [] { return Floats(GL_CURRENT_NORMAL, 3); }},
    {"current texture coordinates", [] { return Floats(GL_CURRENT_TEXTURE_COORDS, 4); }},
    {"unpack alignment", [] { return Integer(GL_UNPACK_ALIGNMENT); }},
    {"unpack row length", [] { return Integer(GL_UNPACK_ROW_LENGTH); }},
    {"lighting", [] { return Enabled(GL_LIGHTING); }},
    {"error", [] { return std::vector<double>{static_cast<double>(glGetError())}; }},
};

std::vector<std::vector<double>> State() {
    std::vector<std::vector<double>> Values;
    for (const TQuery &Query : StateQueries)
        Values.push_back(Query.Read());
    return Values;
}

void ExpectState(const std::vector<std::vector<double>> &Expected) {
    const auto Now = State();
    for (std::size_t Query = 0; Query < Now.size(); ++Query)
        EXPECT_EQ(Now[Query], Expected[Query]) << StateQueries[Query].Name;
}

TEST_F(MeshDrawing, ADrawAndAnUploadLeaveTheGlStateAsTheyFoundIt) {
    // Arrays of the caller's own, never read: DrawMesh must not leave them in use or lose them.
    static const GLshort Dummy[64] = {};
    GLuint Texture = 0;
    glGenTextures(1, &Texture);
    const struct {
        const char *Name;
        std::function<void()> Set;
    } Starts[] = {
        {"GL's defaults", [] {}},
        {"every array of the caller's, a texture bound and texturing on",
         [&] {
             glEnableClientState(GL_VERTEX_ARRAY);
             glVertexPointer(2, GL_SHORT, 8, Dummy);
             glEnableClientState(GL_NORMAL_ARRAY);
             glNormalPointer(GL_SHORT, 0, Dummy + 1);
             glEnableClientState(GL_COLOR_ARRAY);
             glColorPointer(3, GL_SHORT, 0, Dummy + 2);
             glEnableClientState(GL_TEXTURE_COORD_ARRAY);
             glTexCoordPointer(1, GL_SHORT, 0, Dummy + 3);
             glBindTexture(GL_TEXTURE_2D, Texture);
             glEnable(GL_TEXTURE_2D);
             glColor4f(0.25f, 0.5f, 0.75f, 0.5f);
             glNormal3f(0, 1, 0);
             glTexCoord4f(0.1f, 0.2f, 0.3f, 0.4f);
             glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
             glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
         }},
    };
    TCube Coloured = Cube();
    Coloured.Mesh.Colors.assign(4 * Coloured.Mesh.VertexCount(), 200);
    for (const auto &Start : Starts) {
        SCOPED_TRACE(Start.Name);
        Start.Set();
        TMeshData Textured = Quads(true);
        Textured.Parts[0].EmbeddedTexture = PngOf(8, 8, Quadrants());
        const auto Before = State();
        EXPECT_EQ(UploadMeshTextures(Textured), std::vector<AnsiString>{});
        ExpectState(Before);
        for (const TMeshData *Mesh : {&Textured, &Coloured.Mesh}) {
            DrawMesh(*Mesh);
            ExpectState(Before);
        }
        ReleaseMeshTextures(Textured);
    }
    glDeleteTextures(1, &Texture);
}

} // namespace
