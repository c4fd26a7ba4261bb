// A small control panel over a turning scene: a slider for the ambient light, check boxes for
// the fog and the room, and a line with the camera. The widgets are Dear ImGui's, drawn by the
// form in DrawOverlay; a drag outside the panel turns the scene as in any view form. With
// `--capture FILE` it saves the first frame it shows, widgets included, as a PNG picture and
// closes.
#include "TavrixImGui.h"

#include <GL/gl.h>

class TPanelForm : public TImGuiTavrix {
public:
    static constexpr TColor Background = 0x302018;
    using TImGuiTavrix::TImGuiTavrix;
    void AfterConstruction() override {
        TImGuiTavrix::AfterConstruction();
        SetKolorTla(Background);
        SetTeksturowanie(false);
        StartFreeRotation(3, 1, 0); // no damping: it keeps turning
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
    // A cube with a colour to each pair of faces.
    void DrawScene() override {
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
        ImGui::End();
    }
    AnsiString CaptureFile;

protected:
    void WndProc(TMessage &Message) override {
        TImGuiTavrix::WndProc(Message);
        if (Message.Msg == WM_PAINT && Visible() && !CaptureFile.empty()) {
            SaveFrameAsPng(CaptureFile);
            CaptureFile.clear();
            Close();
        }
    }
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
