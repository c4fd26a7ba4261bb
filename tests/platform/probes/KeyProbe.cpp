// A form that writes each key message and character its hook gets as a line of
// KeyMessages.h, after "painted" once its window is first painted, and ends at Escape's key-up
// (or after 30 s): the keyboard of a real program, driven from outside, on a display of its
// own, on Wayland and under Wine. Its window's title is "key probe"; it is large, so that a click
// in the middle of a nested compositor's desktop lands on it.
#include "FormResource.h"
#include "KeyMessages.h"
#include "PictureForm.h"

#include <cstdio>

namespace {

class TKeyProbeForm : public TPictureForm {
public:
    using TPictureForm::TPictureForm;

    static const TFormResource &FormResource() {
        static const TFormResource Resource = TestSupport::Resource(20, 20, 900, 600, "key probe");
        return Resource;
    }

protected:
    void WndProc(TMessage &Message) override {
        TPictureForm::WndProc(Message);
        // Drawn, as a Wayland compositor shows no surface without a picture.
        if (Message.Msg == WM_PAINT) {
            Draw();
            if (!Painted)
                Say("painted");
            Painted = true;
        }
        const std::string Line = TestSupport::KeyMessageText(Message);
        if (!Line.empty())
            Say(Line);
        if (Message.Msg == WM_KEYUP && Message.WParam == VK_ESCAPE)
            Close();
    }

private:
    static void Say(const std::string &Line) {
        std::printf("%s\n", Line.c_str());
        std::fflush(stdout);
    }
    bool Painted = false;
};

TKeyProbeForm *Probe;

} // namespace

int main() {
    try {
        Application->Initialize();
        Application->CreateForm(&Probe);
        auto *Limit = new TTimer(Probe);
        Limit->SetInterval(30000);
        Limit->SetOnTimer([](TObject *) {
            std::printf("timed out\n");
            Application->Terminate();
        });
        Application->Run();
    } catch (Exception &E) {
        std::printf("exception: %s\n", E.Message().c_str());
        return 1;
    }
    return 0;
}
