// A mesh viewer: the model in an OBJ (with its MTL), PLY, STL or glTF 2.0 file, framed about
// its own centre, lit, in its materials' colours and textures; the left mouse button turns it,
// the right one moves it, the wheel brings it nearer. S saves the frame as mesh_viewer.png.
//
// Usage: mesh_viewer [MESH] [--capture PNG]
//   MESH           the file to show; default mesh_viewer_model.obj, which the build writes
//                  beside the program
//   --capture PNG  saves the first frame the window shows there and ends
// Exit code 1, with the reason on standard error, when the mesh cannot be read or the frame
// cannot be saved.
#include "Tavrix.h"
#include "TavrixMesh.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>

namespace {
// Forms take no arguments of their own (CreateForm makes them): main sets these first.
TMeshData Mesh;
AnsiString CaptureFile;
bool SaveFailed = false;
} // namespace

class TMeshViewerForm : public TTavrix {
public:
    using TTavrix::TTavrix;

    // A client area of its own size on every desktop.
    static const TFormResource &FormResource() {
        static const TFormResource Resource = [] {
            TFormResource Form;
            Form.ClientWidth = 640;
            Form.ClientHeight = 480;
            return Form;
        }();
        return Resource;
    }

    void AfterConstruction() override {
        TTavrix::AfterConstruction(); // the context is current from here on
        SetKolorTla(0x302820);
        // A texture that cannot be read leaves its part in the material's colour.
        for (const AnsiString &Why : UploadMeshTextures(Mesh))
            std::fprintf(stderr, "mesh_viewer: %s\n", Why.c_str());
        FitToMesh(*this, Mesh);  // the distance and clip planes for its sphere, about its centre
        TCamera View = Camera(); // and a turn that shows three sides of a box
        View.Phi = 30;
        View.Theta = 20;
        SetCamera(View);
    }

    // A lamp at the viewer (eye space, under the identity), shining along the line of sight.
    void SetupLights() override {
        const GLfloat Towards[4] = {0, 0, 1, 0}, Diffuse[4] = {0.7f, 0.7f, 0.7f, 1};
        glPushMatrix();
        glLoadIdentity();
        glLightfv(GL_LIGHT0, GL_POSITION, Towards);
        glPopMatrix();
        glLightfv(GL_LIGHT0, GL_DIFFUSE, Diffuse);
        glEnable(GL_LIGHT0);
    }

    // The parts' colours reach the lighting through the base's colour tracking.
    void DrawScene() override { DrawMesh(Mesh); }

protected:
    void WndProc(TMessage &Message) override {
        TTavrix::WndProc(Message); // the base first: it draws, turns and moves
        if (Message.Msg == WM_KEYDOWN && Message.WParam == 'S')
            Save("mesh_viewer.png");
        if (Message.Msg == WM_PAINT && Visible() && !CaptureFile.empty()) {
            Save(CaptureFile);
            CaptureFile.clear();
            Close(); // the main form: the message loop ends
        }
    }

private:
    void Save(const AnsiString &FileName) {
        try {
            SaveFrameAsPng(FileName);
        } catch (Exception &E) {
            std::fprintf(stderr, "mesh_viewer: %s\n", E.Message().c_str());
            SaveFailed = true;
        }
    }
};

TMeshViewerForm *MeshViewerForm;

int main(int argc, char **argv) {
    const std::string Program = argv[0];
    AnsiString FileName =
        Program.substr(0, Program.find_last_of("/\\") + 1) + "mesh_viewer_model.obj";
    for (int Arg = 1; Arg < argc; ++Arg) {
        if (AnsiString(argv[Arg]) == "--capture" && Arg + 1 < argc)
            CaptureFile = argv[++Arg];
        else
            FileName = argv[Arg];
    }
    try {
        // Read before any window exists: a file that cannot be read ends the program with its
        // reason, and no box waits for a click.
        Mesh = LoadMeshFile(FileName);
    } catch (Exception &E) {
        std::fprintf(stderr, "mesh_viewer: %s\n", E.Message().c_str());
        return 1;
    }
    try {
        Application->Initialize();
        Application->CreateForm(&MeshViewerForm);
        Application->Run();
    } catch (Exception &E) {
        Application->ShowException(&E);
    }
    return SaveFailed ? 1 : 0;
}
