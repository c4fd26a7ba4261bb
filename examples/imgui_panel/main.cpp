// A small control panel over a turning scene: a slider for the ambient light, check boxes for
// the fog and the room, and a line with the camera. The widgets are Dear ImGui's, drawn by the
// form in DrawOverlay; a drag outside the panel turns the scene as in any view form. With
// `--capture FILE` it saves the first frame it shows, widgets included, as a PNG picture and
// closes; S saves the frame as imgui_panel.png.
//
// Built with the mesh library, it opens a mesh file dropped on its window (OBJ, PLY, STL,
// glTF) in place of the cube and names it in the panel; a file it cannot read leaves the scene
// as it was, and its reason shows in the panel and on standard error.
#define TAVRIX_WIN32_HOOKS // dropped files' names in UTF-8 on Windows too
#include "TavrixImGui.h"
#ifdef TAVRIX_PANEL_OPENS_MESHES
#include "TavrixMesh.h"
#endif

#include <GL/gl.h>

#include <cstdio>
#include <string>

class TPanelForm : public TImGuiTavrix {
public:
    static constexpr TColor Background = 0x302018;
    using TImGuiTavrix::TImGuiTavrix;
    void AfterConstruction() override {
        TImGuiTavrix::AfterConstruction();
        SetKolorTla(Background);
        SetTeksturowanie(false);
        StartFreeRotation(3, 1, 0); // no damping: it keeps turning
        OnKeyDown = [this](TObject *, WORD &Key, TShiftState) {
            if (Key != 'S')
                return;
            try {
                SaveFrameAsPng("imgui_panel.png");
            } catch (Exception &E) {
                std::fprintf(stderr, "imgui_panel: %s\n", E.Message().c_str());
            }
        };
#ifdef TAVRIX_PANEL_OPENS_MESHES
        DragAcceptFiles(Handle(), TRUE);
#endif
    }
    // A light above the viewer's left shoulder, fixed to the eye.
    void SetupLights() override {
        const GLfloat Position[4] = {-0.5f, 1, 1, 0};
        glPushMatrix();
        glLoadIdentity();
        glLightfv(GL_LIGHT0, GL_POSITION, Position);
        glPopMatrix();
        glEnable(GL_LIGHT0);
    }
    // The dropped mesh, or a cube with a colour to each pair of faces.
    void DrawScene() override {
#ifdef TAVRIX_PANEL_OPENS_MESHES
        if (FMeshOpen) {
            DrawMesh(FMesh);
            return;
        }
#endif
        static const GLfloat Faces[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                            {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
        glBegin(GL_QUADS);
        for (const auto &N : Faces) {
            glColor3f(0.4f + 0.6f * (N[0] != 0), 0.4f + 0.6f * (N[1] != 0),
                      0.4f + 0.6f * (N[2] != 0));
            glNormal3fv(N);
            // The face's two in-plane directions.
            const GLfloat U[3] = {N[1] + N[2], 0, N[0]}, V[3] = {0, N[0] + N[2], N[1]};
            for (const auto &[A, B] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
                glVertex3f(N[0] + A * U[0] + B * V[0], N[1] + A * U[1] + B * V[1],
                           N[2] + A * U[2] + B * V[2]);
        }
        glEnd();
    }
    void DrawOverlay() override {
        ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
        ImGui::Begin("Widok", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        float Ambient = NatezenieSwiatlaOtoczenia();
        if (ImGui::SliderFloat("Światło otoczenia", &Ambient, 0.0f, 1.0f))
            SetNatezenieSwiatlaOtoczenia(Ambient);
        bool Fog = Mgla();
        if (ImGui::Checkbox("Mgła", &Fog))
            SetMgla(Fog);
        bool Room = NieruchomyPokoj();
        if (ImGui::Checkbox("Pokój", &Room))
            SetNieruchomyPokoj(Room);
        const TCamera View = Camera();
        ImGui::Text("Kamera: phi %.0f°, theta %.0f°, odległość %.1f", View.Phi, View.Theta,
                    View.Distance);
        if (!FShownFile.empty())
            ImGui::TextWrapped("%s", FShownFile.c_str());
        ImGui::End();
    }
    AnsiString CaptureFile;

protected:
    void WndProc(TMessage &Message) override {
        TImGuiTavrix::WndProc(Message);
#ifdef TAVRIX_PANEL_OPENS_MESHES
        if (Message.Msg == WM_DROPFILES)
            OpenDropped(reinterpret_cast<HDROP>(Message.WParam));
#endif
        if (Message.Msg == WM_PAINT && Visible() && !CaptureFile.empty()) {
            SaveFrameAsPng(CaptureFile);
            CaptureFile.clear();
            Close();
        }
    }

private:
#ifdef TAVRIX_PANEL_OPENS_MESHES
    // The first file of the drop; the others are left.
    void OpenDropped(HDROP Drop) {
        std::string Name(DragQueryFile(Drop, 0, nullptr, 0) + 1, '\0');
        Name.resize(DragQueryFile(Drop, 0, &Name[0], static_cast<UINT>(Name.size())));
        DragFinish(Drop);
        try {
            TMeshData Mesh = LoadMeshFile(Name);
            ReleaseMeshTextures(FMesh);
            FMesh = std::move(Mesh);
            for (const AnsiString &Why : UploadMeshTextures(FMesh))
                std::fprintf(stderr, "imgui_panel: %s\n", Why.c_str());
            FitToMesh(*this, FMesh);
            FMeshOpen = true;
            FShownFile = "Model: " + Name.substr(Name.find_last_of("/\\") + 1);
        } catch (Exception &E) {
            std::fprintf(stderr, "imgui_panel: %s\n", E.Message().c_str());
            FShownFile = E.Message();
        }
        RenderFrame();
    }
    TMeshData FMesh;
    bool FMeshOpen = false;
#endif
    std::string FShownFile; // the open file's name, or why the last one dropped is not open
};

TPanelForm *PanelForm;

int main(int argc, char **argv) {
    try {
        Application->Initialize();
        Application->CreateForm(&PanelForm);
        if (argc == 3 && AnsiString(argv[1]) == "--capture")
            PanelForm->CaptureFile = argv[2];
        Application->Run();
    } catch (Exception &E) {
        Application->ShowException(&E);
    } catch (std::exception &E) {
        Exception Shown(E.what());
        Application->ShowException(&Shown);
    }
    return 0;
}
