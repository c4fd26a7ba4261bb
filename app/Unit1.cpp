#include "Unit1.h"

#include "Teksturowanie.h"

#include <GL/gl.h>
#include <GL/glu.h>

TForm1 *Form1 = nullptr;

TForm1::TForm1(TComponent *Owner) : TTavrix(Owner) {}

const TFormResource &TForm1::FormResource() {
    static const TFormResource Resource = [] {
        TFormResource Form;
        Form.Left = 193;
        Form.Top = 169;
        Form.Width = 870;
        Form.Height = 500;
        Form.Caption = "Form1";
        Form.KeyPreview = true;
        Form.OnKeyDown = KeyHandler(&TForm1::FormKeyDown);
        return Form;
    }();
    return Resource;
}

void TForm1::AfterConstruction() {
    TTavrix::AfterConstruction();
    if (wglGetCurrentContext())
        HoldTexturePlace();
    FObslugaMyszy = true;
    SetKolorTla(0);
    FShowInfo = false;
    SetMgla(false);
    FNieruchomyPokoj = false;
    FNieruchomyPokoj_Kolor = 0xFF0000;
    SetNatezenieSwiatlaOtoczenia(0.5f);
    FSwobodneObroty = true;
    FSwobodneObrotyWygaszanie = 0;
    StartFreeRotation(10, 0, 0);
    const auto *Version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    SetCaption(AnsiString("Tavrix, OpenGL ") + (Version ? Version : ""));
    FTexturedSphere = true;

    // The image goes to the context's default texture, which stays bound: the texture of
    // every frame. Texturing is switched on even when no image comes.
    glEnable(GL_TEXTURE_2D);
    int Width = 0, Height = 0;
    std::uint32_t *Pixels = LoadTexture("tekstura.jpg", Width, Height);
    FTexturePlaceHeld = false;
    if (!Pixels) {
        if (wglGetCurrentContext())
            ReleaseTexturePlace();
        return;
    }
    // GLU asks GL for its limits before it scales; without a context it would read garbage.
    if (wglGetCurrentContext())
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, Pixels);
    delete[] Pixels;
}

// llvmpipe builds shader variants for the texture the frames sample and for the sphere's
// texture coordinates. Until the image comes, a white image with its format (3 components),
// filters and more than one mipmap level stands in the default texture, and the sphere carries
// its coordinates: the frames drawn while hidden then build the variants the first shown frame
// needs, and modulating by white changes none of their pixels.
void TForm1::HoldTexturePlace() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    const GLubyte White[2][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}};
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, White);
    glTexImage2D(GL_TEXTURE_2D, 1, 3, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, White);
    FTexturePlaceHeld = true;
}

// Without an image the default texture goes back to how the context made it: no image, GL's
// initial filters.
void TForm1::ReleaseTexturePlace() {
    for (const GLint Level : {0, 1})
        glTexImage2D(GL_TEXTURE_2D, Level, GL_RGBA, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
}

void TForm1::DrawScene() {
    DrawSphere(1.0f);
}

void TForm1::DrawSphere(float Radius) {
    glColor4ub(255, 255, 255, 255);
    // GLU puts the poles on the z axis; a quarter turn stands them on the vertical axis.
    glRotatef(90, 1, 0, 0);
    GLUquadric *Sphere = gluNewQuadric();
    if (!Sphere)
        return; // out of memory: this frame has no sphere
    gluQuadricDrawStyle(Sphere, GLU_FILL);
    if (FTexturedSphere || FTexturePlaceHeld)
        gluQuadricTexture(Sphere, GL_TRUE);
    gluSphere(Sphere, Radius, 30, 30);
    gluQuadricTexture(Sphere, GL_FALSE);
    gluDeleteQuadric(Sphere);
}

void TForm1::SetupLights() {
    SetupDiffuseLight();
    SetupSpotLight();
}

void TForm1::SetupDiffuseLight() {
    const GLfloat Diffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glLightfv(GL_LIGHT1, GL_DIFFUSE, Diffuse);
    glEnable(GL_LIGHT1);
}

// The position goes through the modelview matrix of the moment: the identity during the base
// construction, afterwards whatever the last frame left.
void TForm1::SetupSpotLight() {
    const GLfloat Position[4] = {0.0f, -10.0f, 10.0f, 1.0f};
    const GLfloat Diffuse[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const GLfloat Specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT4, GL_POSITION, Position);
    glLightfv(GL_LIGHT4, GL_DIFFUSE, Diffuse);
    glLightfv(GL_LIGHT4, GL_SPECULAR, Specular);
    glLightf(GL_LIGHT4, GL_SPOT_CUTOFF, 60.0f);
    glEnable(GL_LIGHT4);
}

namespace {
void Toggle(GLenum Capability) {
    if (glIsEnabled(Capability))
        glDisable(Capability);
    else
        glEnable(Capability);
}
} // namespace

void TForm1::FormKeyDown(TObject *, WORD &Key, TShiftState Shift) {
    if (Shift.Empty()) {
        if (Key >= '0' && Key <= '7')
            Toggle(GL_LIGHT0 + (Key - '0'));
        switch (Key) {
        case 'A': {
            // Keyed on point smoothing alone: the other two follow it.
            const bool On = glIsEnabled(GL_POINT_SMOOTH);
            for (const GLenum Smooth : {GL_POINT_SMOOTH, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH})
                On ? glDisable(Smooth) : glEnable(Smooth);
            break;
        }
        case 'B': Toggle(GL_BLEND); break;
        case 'I': FTexturedSphere = !FTexturedSphere; break;
        case 'M': SetMgla(!GetMgla()); break;
        case 'N': FNieruchomyPokoj = !FNieruchomyPokoj; break;
        case 'T': FTeksturowanie = !FTeksturowanie; break;
        case VK_OEM_PLUS:
            SetNatezenieSwiatlaOtoczenia(static_cast<float>(FNatezenieSwiatlaOtoczenia + 0.01));
            break;
        case VK_OEM_MINUS:
            SetNatezenieSwiatlaOtoczenia(static_cast<float>(FNatezenieSwiatlaOtoczenia - 0.01));
            break;
        default: break;
        }
    }
    RenderFrame();
}
