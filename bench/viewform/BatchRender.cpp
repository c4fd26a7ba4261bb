// A batch job on the demo's form: N frames of the sphere, each turned a degree further and
// saved as a PNG picture, then the end. For timing as a whole process, on any backend, from the
// demo's folder (its texture):
//     TAVRIX_BACKEND=null batch_render 50 /tmp/frames
//     SDL_VIDEODRIVER=offscreen batch_render 50 /tmp/frames
// With N = 1 it is a start-up to the first saved frame. Exit code 1 when a frame could not be
// saved, 2 for a wrong call.
#include "Unit1.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
int Frames = 1;
std::string Folder;
bool Failed = false;
} // namespace

class TBatchForm : public TForm1 {
public:
    using TForm1::TForm1;

protected:
    // The frames at the first paint of the shown form, then the end of the loop.
    void WndProc(TMessage &Message) override {
        TForm1::WndProc(Message);
        if (Message.Msg != WM_PAINT || !Visible() || FDone)
            return;
        FDone = true;
        try {
            for (int Frame = 0; Frame < Frames; ++Frame) {
                FPhi += 1;
                SaveFrameAsPng(Folder + "/frame" + std::to_string(Frame) + ".png");
            }
        } catch (Exception &E) {
            std::fprintf(stderr, "batch_render: %s\n", E.Message().c_str());
            Failed = true;
        }
        Close();
    }

private:
    bool FDone = false;
};

TBatchForm *BatchForm;

int main(int argc, char **argv) {
    Frames = argc == 3 ? std::atoi(argv[1]) : 0;
    if (Frames < 1 || Frames > 100000) {
        std::fprintf(stderr, "usage: batch_render FRAMES(1..100000) FOLDER\n");
        return 2;
    }
    Folder = argv[2];
    try {
        Application->Initialize();
        Application->CreateForm(&BatchForm);
        Application->Run();
    } catch (Exception &E) {
        std::fprintf(stderr, "batch_render: %s\n", E.Message().c_str());
        return 1;
    }
    return Failed ? 1 : 0;
}
