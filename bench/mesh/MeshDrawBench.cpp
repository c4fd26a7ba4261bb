// DrawMesh of a torus of a million triangles (mesh_gen's, read by LoadMeshFile from its glb)
// against the same glDrawElements calls issued bare, and against the same triangles in
// immediate mode. Needs a display: run it on the test display,
//     tools/with-xvfb.sh build-bench/bench/mesh/mesh_draw_bench
// In a view form's own window and context, the three drawn in turn (the order turned each
// round), 31 rounds, each draw timed from before its first call to the return of glFinish;
// medians. Before timing it checks that the bare calls draw DrawMesh's pixels. The section for
// docs/benchmarks.md is printed.
#include "BenchReport.h"
#include "Tavrix.h"
#include "TavrixMesh.h"
#include "TavrixTesting.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Rounds = 31;

TMeshData Mesh;

// The form gives the window and the context; the benchmark draws into it itself.
class TBenchForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    void DrawScene() override {}
};

// DrawMesh's GL calls for this mesh (positions, normals, texture coordinates, no colours, no
// textures), without its saving and restoring of the state.
void BareDraw() {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, Mesh.Positions.data());
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, Mesh.Normals.data());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, Mesh.TexCoords.data());
    for (const TMeshPart &Part : Mesh.Parts) {
        glDisable(GL_TEXTURE_2D);
        glColor4fv(Part.Diffuse.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(Part.IndexCount), GL_UNSIGNED_INT,
                       Mesh.Indices.data() + Part.FirstIndex);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The same triangles in immediate mode: a normal, a texture coordinate and a vertex a corner.
void ImmediateDraw() {
    glDisable(GL_TEXTURE_2D);
    for (const TMeshPart &Part : Mesh.Parts) {
        glColor4fv(Part.Diffuse.data());
        glBegin(GL_TRIANGLES);
        for (std::size_t At = Part.FirstIndex; At < Part.FirstIndex + Part.IndexCount; ++At) {
            const std::uint32_t Vertex = Mesh.Indices[At];
            glNormal3fv(&Mesh.Normals[3 * Vertex]);
            glTexCoord2fv(&Mesh.TexCoords[2 * Vertex]);
            glVertex3fv(&Mesh.Positions[3 * Vertex]);
        }
        glEnd();
    }
}

void Prepare() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.5, 1.5, -1.5, 1.5, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(30, 1, 0, 0);
}

double SecondsOf(const std::function<void()> &Draw) {
    Prepare();
    glFinish();
    const auto Start = Clock::now();
    Draw();
    glFinish();
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

std::vector<unsigned char> PixelsOf(const std::function<void()> &Draw, int Width, int Height) {
    Prepare();
    Draw();
    std::vector<unsigned char> Rgba(static_cast<std::size_t>(Width) * Height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, Rgba.data());
    return Rgba;
}

} // namespace

int main() {
    char Folder[] = "/tmp/tavrix-mesh-draw-XXXXXX";
    if (!mkdtemp(Folder))
        return 1;
    const std::string Generate =
        std::string(MESH_BENCH_GENERATOR) + " " + Folder + " torus 1000 500";
    if (std::system(Generate.c_str()) != 0)
        return 1;
    Mesh = LoadMeshFile(std::string(Folder) + "/torus.glb");
    std::system(("rm -rf " + std::string(Folder)).c_str());

    Application->Initialize();
    TBenchForm *Form = NewForm<TBenchForm>(nullptr);
    Form->Show();
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    const int Width = Form->ClientWidth(), Height = Form->ClientHeight();
    glViewport(0, 0, Width, Height);
    if (PixelsOf([] { DrawMesh(Mesh); }, Width, Height) != PixelsOf(BareDraw, Width, Height)) {
        std::fprintf(stderr, "mesh_draw_bench: the bare calls draw other pixels than DrawMesh\n");
        return 1;
    }
    // The three in turn, the order turned by one each round, so that none always follows another.
    const std::function<void()> Draws[3] = {[] { DrawMesh(Mesh); }, BareDraw, ImmediateDraw};
    std::vector<double> Times[3];
    for (int Round = 0; Round < Rounds; ++Round)
        for (int Step = 0; Step < 3; ++Step) {
            const int Which = (Round + Step) % 3;
            Times[Which].push_back(SecondsOf(Draws[Which]));
        }
    const double M = BenchReport::Median(Times[0]), B = BenchReport::Median(Times[1]),
                 I = BenchReport::Median(Times[2]);
    BenchReport::Append(BenchReport::Format(
        "### DrawMesh\n\n"
        "`mesh_draw_bench`: a torus of %zu triangles over %zu vertices (normals, texture "
        "coordinates, one part, lit, depth-tested) in a %d × %d view form with %s, the three "
        "drawn in turn (the order turned each round), %d rounds, each until `glFinish` "
        "returns; medians. Goal: DrawMesh "
        "within 1.05× of the bare calls.\n\n"
        "| drawn by | time | against the bare calls |\n| --- | --- | --- |\n"
        "| `DrawMesh` | %.1f ms | %.3f× |\n"
        "| the same `glDrawElements` calls, bare | %.1f ms | 1 |\n"
        "| the same triangles in immediate mode | %.1f ms | %.2f× |\n\n",
        Mesh.TriangleCount(), Mesh.VertexCount(), Width, Height,
        reinterpret_cast<const char *>(glGetString(GL_RENDERER)), Rounds, M * 1e3, M / B, B * 1e3,
        I * 1e3, I / B));
    delete Form;
    return 0;
}
