#include "LitCubeForm.h"

#include <GL/gl.h>

#include <cstdio>

const TFormResource &TLitCubeForm::FormResource() {
    static const TFormResource Resource = [] {
        TFormResource Form;
        Form.Width = 640;
        Form.Height = 480;
        Form.Caption = "Lit cube";
        Form.OnKeyDown = KeyHandler(&TLitCubeForm::FormKeyDown);
        return Form;
    }();
    return Resource;
}

void TLitCubeForm::AfterConstruction() {
    // The window, the context and the render state first. The base has called SetupLights and
    // DrawScene by the time it returns: they saw the member initialisers' values, nothing that
    // is set below.
    TTavrix::AfterConstruction();
    FShowInfo = true;        // camera, speed and ambient level in the caption
    SetTeksturowanie(false); // no texture here
    SetKolorTla(Background);
    // Speeds in degrees per 100 ms about the vertical and the horizontal axis; the damping
    // lowers them by 0.01 every 100 ms, so the turn slows to a stop in half a minute.
    StartFreeRotation(3, 1, 0.01f);
}

void TLitCubeForm::DrawScene() {
    const TColor Colour = Palette[FColourIndex];
    // With GL_COLOR_MATERIAL on (the base's render state) the colour is the material.
    glColor3ub(Colour & 0xFF, (Colour >> 8) & 0xFF, (Colour >> 16) & 0xFF);
    // Each face: its outward normal, then its corners counter-clockwise seen from outside.
    static const GLfloat Faces[6][5][3] = {
        {{0, 0, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
        {{0, 0, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
        {{1, 0, 0}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
        {{-1, 0, 0}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
        {{0, 1, 0}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
        {{0, -1, 0}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    };
    const GLfloat HalfSize = 1.5f;
    glBegin(GL_QUADS);
    for (const auto &Face : Faces) {
        glNormal3fv(Face[0]);
        for (int Corner = 1; Corner <= 4; ++Corner)
            glVertex3f(Face[Corner][0] * HalfSize, Face[Corner][1] * HalfSize,
                       Face[Corner][2] * HalfSize);
    }
    glEnd();
}

// A lamp at the viewer, shining along the line of sight. OpenGL takes a light's position
// through the modelview matrix of the moment, and SetupLights runs under whatever the last
// frame left there (the camera and the turns): under that the lamp would turn with the cube.
// Under the identity the position is in eye space, and the lamp stays at the viewer.
void TLitCubeForm::SetupLights() {
    const GLfloat Towards[4] = {0, 0, 1, 0}; // w = 0: infinitely far, in the direction +z
    const GLfloat Diffuse[4] = {0.7f, 0.7f, 0.7f, 1};
    glPushMatrix();
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, Towards);
    glPopMatrix();
    glLightfv(GL_LIGHT0, GL_DIFFUSE, Diffuse);
    if (FLampOn)
        glEnable(GL_LIGHT0);
    else
        glDisable(GL_LIGHT0);
}

void TLitCubeForm::FormKeyDown(TObject *, WORD &Key, TShiftState Shift) {
    if (!Shift.Empty())
        return; // Shift+L, Ctrl+C, Alt+... are not ours
    switch (Key) {
    case 'L':
        FLampOn = !FLampOn;
        SetupLights();
        break;
    case 'C': FColourIndex = (FColourIndex + 1) % (sizeof Palette / sizeof Palette[0]); break;
    default: return;
    }
    RenderFrame(); // a key draws nothing by itself
}

void TLitCubeForm::WndProc(TMessage &Message) {
    TTavrix::WndProc(Message); // the base first: it has just drawn the frame of this paint
    if (Message.Msg != WM_PAINT || !Visible() || CaptureFile.empty())
        return;
    try {
        SaveFrameAsPng(CaptureFile);
    } catch (Exception &E) {
        // A capture is asked for by scripts: the reason goes to standard error, not a box.
        std::fprintf(stderr, "lit_cube: %s\n", E.Message().c_str());
        CaptureFailed = true;
    }
    CaptureFile.clear();
    Close();
}
