// A textured model: a square tile that wears a picture, drawn once, saved as a PNG picture of
// the first frame the window shows, and the program ends.
//
// Usage: textured_model [TEXTURE [PNG]]
//   TEXTURE  a JPEG (.jpg, .jpe, .jpeg) or Windows BMP file; default texture.bmp in the working
//            folder. The demo's build/app/tekstura.jpg will do (it shows mirrored: it is stored
//            so for the sphere). Without a texture a notice says so and the tile stays white.
//   PNG      where the frame goes; default textured_model.png.
// Exit code 1 when the frame could not be saved.
#include "Tavrix.h"
#include "Teksturowanie.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <cstdio>

namespace {
// Forms have no constructor arguments of their own (CreateForm makes them), so the settings
// reach the form through variables that main sets before CreateForm.
AnsiString TextureFile = "texture.bmp";
AnsiString CaptureFile = "textured_model.png";
bool CaptureFailed = false;
} // namespace

class TTexturedModelForm : public TTavrix {
public:
    using TTavrix::TTavrix;

    void AfterConstruction() override {
        TTavrix::AfterConstruction(); // the context is current from here on
        SetKolorTla(0x303030);
        int Width = 0, Height = 0;
        std::uint32_t *Pixels = LoadTexture(TextureFile, Width, Height);
        if (!Pixels)
            return; // LoadTexture has shown its notice
        glGenTextures(1, &FTexture);
        glBindTexture(GL_TEXTURE_2D, FTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // GLU scales a picture of any size to the powers of two that OpenGL 1.1 asks for.
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, Pixels);
        delete[] Pixels; // OpenGL keeps its own copy; the buffer came from new[]
    }

    // Also runs during the base's set-up, before the texture exists: FTexture is 0 then, the
    // empty default texture, and the tile shows untextured.
    void DrawScene() override {
        // The base lights the scene with its ambient level alone (0.3): without lighting the
        // picture shows in its own colours. Texturing (Teksturowanie) is on around DrawScene.
        glDisable(GL_LIGHTING);
        glBindTexture(GL_TEXTURE_2D, FTexture);
        glColor3ub(255, 255, 255); // the texture is multiplied by the colour
        // LoadTexture puts the picture's top row first, and OpenGL takes the first row as t = 0:
        // t = 0 goes to the tile's top edge.
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex3f(-1.5f, -1.5f, 0);
        glTexCoord2f(1, 1);
        glVertex3f(1.5f, -1.5f, 0);
        glTexCoord2f(1, 0);
        glVertex3f(1.5f, 1.5f, 0);
        glTexCoord2f(0, 0);
        glVertex3f(-1.5f, 1.5f, 0);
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
    bool FSaved = false;
};

TTexturedModelForm *TexturedModelForm;

int main(int argc, char **argv) {
    if (argc > 1)
        TextureFile = argv[1];
    if (argc > 2)
        CaptureFile = argv[2];
    try {
        Application->Initialize();
        Application->CreateForm(&TexturedModelForm);
        Application->Run();
    } catch (Exception &E) {
        Application->ShowException(&E);
    }
    return CaptureFailed ? 1 : 0;
}
