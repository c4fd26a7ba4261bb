// The panel form as a program, for the tests that drive it from outside (under Wine): it prints
// the panel's places once it has shown it ("places" with the centres of the check box and the
// text field and the slider's ends and middle line, logical client pixels, and the scale), then
// a "state" line whenever the check box, the slider, the text, the camera's angle or the keys
// its key handler saw change.
#include "PanelForm.h"

#include <cstdio>
#include <string>

class TPanelViewer : public TPanelForm {
public:
    using TPanelForm::TPanelForm;
    void DrawOverlay() override {
        TPanelForm::DrawOverlay();
        if (!Visible())
            return;
        if (!FPlacesShown) {
            FPlacesShown = true;
            std::printf("places %.0f %.0f %.0f %.0f %.0f %.0f %.0f %g\n", Panel.CheckBox.CenterX(),
                        Panel.CheckBox.CenterY(), Panel.SliderBox.Left, Panel.SliderBox.Right,
                        Panel.SliderBox.CenterY(), Panel.TextBox.CenterX(), Panel.TextBox.CenterY(),
                        ScaleFactor());
        }
        std::string Keys;
        for (const WORD Key : KeysSeen)
            Keys += std::to_string(Key) + ",";
        char Line[256];
        std::snprintf(Line, sizeof Line, "state checked=%d level=%.2f phi=%.1f keys=%s text=%s\n",
                      Panel.Checked, Panel.Level, Camera().Phi, Keys.c_str(), Panel.Text);
        if (FLastState != Line) {
            FLastState = Line;
            std::fputs(Line, stdout);
            std::fflush(stdout);
        }
    }

private:
    bool FPlacesShown = false;
    std::string FLastState;
};

TPanelViewer *PanelViewer;

int main() {
    try {
        Application->Initialize();
        Application->CreateForm(&PanelViewer);
        PanelViewer->SetKolorTla(0xFF00FF);
        Application->Run();
    } catch (Exception &E) {
        Application->ShowException(&E);
        return 1;
    }
    return 0;
}
