// The ImGui overlay's price: CPU time per frame of a view form with a small panel (a slider, two
// check boxes and a line of text, as examples/imgui_panel has) against the same form's scene
// without any overlay, in blocks of frames taken in turn; then the CPU time and frames of the
// form with its panel shown while nothing happens, and while a text field blinks its caret.
// Needs a display (tools/with-xvfb.sh).
#include "BenchReport.h"
#include "TavrixImGui.h"
#include "TavrixTesting.h"

#include <imgui_internal.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int Blocks = 20, FramesPerBlock = 50;

double CpuSeconds() {
    timespec Now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}

// The demo's kind of scene: a lit sphere of 30 × 30 slices.
void DrawSphere() {
    static GLUquadric *Quadric = gluNewQuadric();
    glColor3ub(200, 160, 90);
    gluSphere(Quadric, 1, 30, 30);
}

void LightTheScene() {
    const GLfloat Position[4] = {1, 1, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, Position);
    glEnable(GL_LIGHT0);
}

const TFormResource &BenchResource() {
    static const TFormResource Resource = [] {
        TFormResource Own;
        Own.ClientWidth = 870;
        Own.ClientHeight = 500;
        return Own;
    }();
    return Resource;
}

class TPlainForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    static const TFormResource &FormResource() { return BenchResource(); }
    void SetupLights() override { LightTheScene(); }
    void DrawScene() override { DrawSphere(); }
};

class TPanelForm : public TImGuiTavrix {
public:
    using TImGuiTavrix::TImGuiTavrix;
    static const TFormResource &FormResource() { return BenchResource(); }
    void SetupLights() override { LightTheScene(); }
    void DrawScene() override { DrawSphere(); }
    void DrawOverlay() override {
        if (FHidden)
            return;
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("Widok", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        ImGui::SliderFloat("Światło otoczenia", &FAmbient, 0.0f, 1.0f);
        ImGui::Checkbox("Mgła", &FFog);
        ImGui::Checkbox("Pokój", &FRoom);
        ImGui::Text("Kamera: phi %.0f°, theta %.0f°, odległość %.1f", 30.0, 15.0, 10.0);
        if (FWithField)
            ImGui::InputText("Tekst", FText, sizeof FText);
        ImGui::End();
    }
    bool FWithField = false;
    bool FHidden = false;

private:
    float FAmbient = 0.3f;
    bool FFog = false, FRoom = false;
    char FText[32] = "";
};

// CPU milliseconds per frame of the form's RenderFrame, one block.
double BlockMilliseconds(TTavrix &Form) {
    const double Start = CpuSeconds();
    for (int Frame = 0; Frame < FramesPerBlock; ++Frame)
        Form.RenderFrame();
    glFinish();
    return (CpuSeconds() - Start) * 1000.0 / FramesPerBlock;
}

struct TIdle {
    double CpuPercent;
    int Frames;
};

// The process's CPU share and the frames swapped while the loop runs for Seconds with no input.
TIdle Idle(double Seconds) {
    TavrixTesting::TFrameLog Frames;
    const double Start = CpuSeconds();
    TavrixTesting::RunUntil([] { return false; },
                            std::chrono::milliseconds(static_cast<int>(Seconds * 1000)));
    return {(CpuSeconds() - Start) / Seconds * 100.0, Frames.Count};
}

} // namespace

int main() {
    Application->Initialize();
    TPlainForm *Plain = NewForm<TPlainForm>(nullptr);
    TPanelForm *Panel = NewForm<TPanelForm>(nullptr);
    Plain->Show();
    Panel->Show();
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    for (int Warm = 0; Warm < 20; ++Warm) {
        Plain->RenderFrame();
        Panel->RenderFrame();
    }
    // Each block's three frames in a new order: none always follows another.
    std::vector<double> WithPanel, Hidden, Without;
    for (int Block = 0; Block < Blocks; ++Block)
        for (int Turn = 0; Turn < 3; ++Turn)
            switch ((Block + Turn) % 3) {
            case 0: Without.push_back(BlockMilliseconds(*Plain)); break;
            case 1:
                Panel->FHidden = true;
                Hidden.push_back(BlockMilliseconds(*Panel));
                Panel->FHidden = false;
                break;
            default: WithPanel.push_back(BlockMilliseconds(*Panel)); break;
            }
    delete Plain;
    TavrixTesting::ClearQuitMessage();
    const TIdle Shown = Idle(5);
    // A text field in use: the caret's blink draws the frames it needs.
    Panel->FWithField = true;
    Panel->RenderFrame();
    Panel->RenderFrame(); // the window fits its new field one frame late
    ImGui::SetCurrentContext(Panel->OverlayContext());
    const ImGuiWindow *Window = ImGui::FindWindowByName("Widok");
    const float X = Window->Pos.x + Window->Size.x / 2, Y = Window->Pos.y + Window->Size.y - 12;
    TavrixTesting::SendMouse(*Panel, WM_MOUSEMOVE, static_cast<int>(X), static_cast<int>(Y));
    TavrixTesting::SendMouse(*Panel, WM_LBUTTONDOWN, static_cast<int>(X), static_cast<int>(Y),
                             MK_LBUTTON);
    TavrixTesting::SendMouse(*Panel, WM_LBUTTONUP, static_cast<int>(X), static_cast<int>(Y));
    const bool Editing = Panel->OverlayContext()->ActiveId != 0;
    const TIdle Blinking = Idle(5);
    delete Panel;
    TavrixTesting::ClearQuitMessage();

    using BenchReport::Median;
    const double M = Median(WithPanel), H = Median(Hidden), B = Median(Without);
    std::string Text = BenchReport::Format(
        "### The ImGui overlay (870 × 500, a lit 30 × 30 sphere)\n\n"
        "| measured | CPU ms per frame | baseline | CPU ms per frame | ratio | frames |\n"
        "| --- | ---: | --- | ---: | ---: | ---: |\n"
        "| `RenderFrame` of a `TImGuiTavrix` with a small panel (slider, two check boxes, a "
        "line of text) | %.3f | the same scene in a `TTavrix` | %.3f | %.3f | %d |\n"
        "| the same form with its panel hidden (ImGui's frame, nothing drawn) | %.3f | the same "
        "scene in a `TTavrix` | %.3f | %.3f | %d |\n\n"
        "| the panel shown, no input for 5 s | CPU | frames |\n| --- | ---: | ---: |\n"
        "| no field in use | %.2f %% | %d |\n"
        "| a text field in use%s (its caret blinks) | %.2f %% | %d |\n\n",
        M, B, M / B, Blocks * FramesPerBlock, H, B, H / B, Blocks * FramesPerBlock,
        Shown.CpuPercent, Shown.Frames, Editing ? "" : " (NOT reached: the click missed the field)",
        Blinking.CpuPercent, Blinking.Frames);
    BenchReport::Append(Text);
    return 0;
}
