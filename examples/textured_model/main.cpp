// A textured model: a tile that wears a picture (JPEG, BMP or PNG, its transparency kept), as
// wide and high as the picture and framed so that it fills the window, its edges smoothed where
// the system can multisample; drawn once, saved as a PNG picture of the first frame the window
// shows, and the program ends.
//
// Usage: textured_model [PICTURE [PNG]]
//   PICTURE  a JPEG, Windows BMP or PNG file, whatever its name says; default texture.bmp in
//            the working folder. The demo's build/app/tekstura.jpg will do (it shows mirrored:
//            it is stored so for the sphere).
//   PNG      where the frame goes; default textured_model.png.
// Exit code 1, with the reason on standard error, when the picture cannot be loaded or the
// frame could not be saved.
#include "Tavrix.h"
#include "Teksturowanie.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Forms have no constructor arguments of their own (CreateForm makes them), so the settings
// reach the form through variables that main sets before CreateForm.
TImageData Picture;
AnsiString CaptureFile = "textured_model.png";
bool CaptureFailed = false;
} // namespace

class TTexturedModelForm : public TTavrix {
public:
    using TTavrix::TTavrix;

    // A client area of its own size on every desktop, and four samples a pixel for the tile's
    // edges; a system that has no multisampling gives the plain format (and says so once).
    static const TFormResource &FormResource() {
        static const TFormResource Resource = [] {
            TFormResource Form;
            Form.ClientWidth = 640;
            Form.ClientHeight = 480;
            Form.Caption = "Textured model";
            Form.Samples = 4;
            return Form;
        }();
        return Resource;
    }

    void AfterConstruction() override {
        TTavrix::AfterConstruction(); // the context is current from here on
        SetKolorTla(0x303030);
        // The longer side of the tile is 3 units, the other follows the picture's shape.
        const float Longer = static_cast<float>(std::max(Picture.Width, Picture.Height));
        FHalfWidth = 1.5f * static_cast<float>(Picture.Width) / Longer;
        FHalfHeight = 1.5f * static_cast<float>(Picture.Height) / Longer;
        glGenTextures(1, &FTexture);
        glBindTexture(GL_TEXTURE_2D, FTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The picture does not repeat: its opposite edge must not bleed into its border.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        // GLU scales a picture of any size to the powers of two that OpenGL 1.1 asks for.
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, Picture.Width, Picture.Height, GL_RGBA,
                          GL_UNSIGNED_BYTE, Picture.Rgba.data());
        // The whole tile lies within its half diagonal of the origin: one call gives the
        // distance and the clip planes at which it fills the shorter side of the window.
        FitToRadius(std::hypot(FHalfWidth, FHalfHeight));
    }

    // Also runs during the base's set-up, before the texture exists: FTexture is 0 then, the
    // empty default texture, and the tile shows untextured.
    void DrawScene() override {
        // The base lights the scene with its ambient level alone (0.3): without lighting the
        // picture shows in its own colours. Texturing (Teksturowanie) is on around DrawScene.
        glDisable(GL_LIGHTING);
        glBindTexture(GL_TEXTURE_2D, FTexture);
        glColor3ub(255, 255, 255); // the texture is multiplied by the colour
        // The picture's transparent parts show the background through the tile.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // LoadImageFile puts the picture's top row first, and OpenGL takes the first row as
        // t = 0: t = 0 goes to the tile's top edge.
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex3f(-FHalfWidth, -FHalfHeight, 0);
        glTexCoord2f(1, 1);
        glVertex3f(FHalfWidth, -FHalfHeight, 0);
        glTexCoord2f(1, 0);
        glVertex3f(FHalfWidth, FHalfHeight, 0);
        glTexCoord2f(0, 0);
        glVertex3f(-FHalfWidth, FHalfHeight, 0);
        glEnd();
        glEnable(GL_LIGHTING);
    }

protected:
    void WndProc(TMessage &Message) override {
        TTavrix::WndProc(Message); // the base first: it has just drawn the frame of this paint
        if (Message.Msg != WM_PAINT || !Visible() || FSaved)
            return;
        FSaved = true;
        try {
            SaveFrameAsPng(CaptureFile);
        } catch (Exception &E) {
            std::fprintf(stderr, "textured_model: %s\n", E.Message().c_str());
            CaptureFailed = true;
        }
        Close(); // the main form: the message loop ends
    }

private:
    GLuint FTexture = 0;
    float FHalfWidth = 1.5f, FHalfHeight = 1.5f;
    bool FSaved = false;
};

TTexturedModelForm *TexturedModelForm;

int main(int argc, char **argv) {
    if (argc > 2)
        CaptureFile = argv[2];
    try {
        // Read before any window exists: a file that is not a picture ends the program with
        // its reason, and no box waits for a click.
        Picture = LoadImageFile(argc > 1 ? argv[1] : "texture.bmp");
    } catch (Exception &E) {
        std::fprintf(stderr, "textured_model: %s\n", E.Message().c_str());
        return 1;
    }
    try {
        Application->Initialize();
        Application->CreateForm(&TexturedModelForm);
        Application->Run();
    } catch (Exception &E) {
        Application->ShowException(&E);
    } catch (std::exception &E) { // std::runtime_error and the like
        Exception Shown(E.what());
        Application->ShowException(&Shown);
    }
    return CaptureFailed ? 1 : 0;
}
