// A viewer with a window of ImGui widgets in the top left corner of its view: it closes itself
// once it has shown a few frames, then prints how many frames drew the widgets and the colour
// of a pixel inside their window and of one outside it (read back before the last swap).
#include "TavrixImGui.h"
#include "TavrixTesting.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>

namespace {

std::uint32_t BackBufferPixel(int X, int Y) {
    std::uint8_t Rgba[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(X, Y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Rgba);
    return static_cast<std::uint32_t>(Rgba[0] << 16 | Rgba[1] << 8 | Rgba[2]);
}

} // namespace

class TWidgetForm : public TImGuiTavrix {
public:
    using TImGuiTavrix::TImGuiTavrix;
    void AfterConstruction() override {
        TImGuiTavrix::AfterConstruction();
        SetKolorTla(0x402010);
        auto *Closer = new TTimer(this);
        Closer->SetInterval(10);
        Closer->SetOnTimer([this](TObject *) {
            if (WidgetFrames >= 3)
                Close();
            else
                RenderFrame();
        });
    }
    void DrawScene() override {}
    void DrawOverlay() override {
        if (Visible())
            ++WidgetFrames;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 100));
        ImGui::Begin("Widgets");
        ImGui::Text("Tavrix");
        ImGui::End();
    }
    int WidgetFrames = 0;
    std::uint32_t Inside = 0, Outside = 0;
};

TWidgetForm *WidgetForm;

int main() {
    try {
        Application->Initialize();
        Application->CreateForm(&WidgetForm);
        TavrixTesting::SetBeforeSwap([] {
            const int Height = WidgetForm->DrawableHeight();
            WidgetForm->Inside = BackBufferPixel(100, Height - 80);
            WidgetForm->Outside = BackBufferPixel(WidgetForm->DrawableWidth() - 1, 0);
        });
        Application->Run();
        std::printf("widget frames: %d, inside %06x, outside %06x\n", WidgetForm->WidgetFrames,
                    WidgetForm->Inside, WidgetForm->Outside);
    } catch (Exception &E) {
        Application->ShowException(&E);
        return 1;
    }
    return 0;
}
