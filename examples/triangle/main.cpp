// A first viewer: a triangle that turns. With `--capture FILE` it saves the first frame it
// shows as a PNG picture and closes, so that a script can check what it draws.
#include "Tavrix.h"
#include <GL/gl.h>

class TMyForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    // Your construction goes here, after the base's: the window, the context and the render
    // state exist by then.
    void AfterConstruction() override {
        TTavrix::AfterConstruction();
        SetKolorTla(0x402010); // 0x00BBGGRR
        StartFreeRotation(5, 2, 0.1f);
    }
    // The base lights the scene with its ambient level alone (0.3): the yellow shows dimmed.
    void DrawScene() override {
        glColor3ub(255, 200, 0);
        glBegin(GL_TRIANGLES);
        glVertex3f(-1, -1, 0);
        glVertex3f(1, -1, 0);
        glVertex3f(0, 1, 0);
        glEnd();
    }
    AnsiString CaptureFile;

protected:
    // Every window message passes here; the base's handling comes first.
    void WndProc(TMessage &Message) override {
        TTavrix::WndProc(Message);
        if (Message.Msg == WM_PAINT && Visible() && !CaptureFile.empty()) {
            SaveFrameAsPng(CaptureFile);
            CaptureFile.clear();
            Close();
        }
    }
};

TMyForm *MyForm;

int main(int argc, char **argv) {
    try {
        Application->Initialize();
        Application->CreateForm(&MyForm);
        if (argc == 3 && AnsiString(argv[1]) == "--capture")
            MyForm->CaptureFile = argv[2];
        Application->Run();
    } catch (Exception &E) {
        Application->ShowException(&E);
    } catch (std::exception &E) { // std::runtime_error and the like
        Exception Shown(E.what());
        Application->ShowException(&Shown);
    }
    return 0;
}
