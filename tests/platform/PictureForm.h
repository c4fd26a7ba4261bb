// A plain form that draws through OpenGL, set up with the window-system calls as a viewer does
// it, and the picture it draws.
#pragma once

#include "TavrixForms.h"

#include <GL/gl.h>

// What the form asks for: double-buffered RGBA in a window.
inline PIXELFORMATDESCRIPTOR WindowFormatRequest() {
    PIXELFORMATDESCRIPTOR Request{};
    Request.nSize = sizeof Request;
    Request.nVersion = 1;
    Request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    Request.iPixelType = PFD_TYPE_RGBA;
    Request.cColorBits = 24;
    return Request;
}

constexpr TColor Green = 0x00FF00, Red = 0x0000FF, Blue = 0xFF0000;

// Its picture: a 3 x 2 green block in the top left corner, the rest of the top two rows red,
// everything below blue.
class TPictureForm : public TForm {
public:
    using TForm::TForm;

    static const TFormResource &FormResource() {
        static const TFormResource Resource = [] {
            TFormResource R;
            R.Width = 64;
            R.Height = 48;
            return R;
        }();
        return Resource;
    }

    void AfterConstruction() override {
        TForm::AfterConstruction();
        Dc = GetDC(Handle());
        const PIXELFORMATDESCRIPTOR Request = WindowFormatRequest();
        if (!SetPixelFormat(Dc, ChoosePixelFormat(Dc, &Request), &Request))
            throw Exception("no pixel format: " + LastPlatformError());
        Context = wglCreateContext(Dc);
        if (!wglMakeCurrent(Dc, Context))
            throw Exception("no current context: " + LastPlatformError());
    }

    ~TPictureForm() override {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(Context);
        ReleaseDC(Handle(), Dc);
    }

    void Draw() {
        const int W = ClientWidth(), H = ClientHeight();
        glViewport(0, 0, W, H);
        glEnable(GL_SCISSOR_TEST);
        Fill(0, 0, W, H, 0, 0, 1);
        Fill(0, H - 2, W, 2, 1, 0, 0);
        Fill(0, H - 2, 3, 2, 0, 1, 0);
        glDisable(GL_SCISSOR_TEST);
        SwapBuffers(Dc);
    }

    HDC Dc = nullptr;
    HGLRC Context = nullptr;

private:
    // GL's rectangles count rows from the bottom.
    static void Fill(int X, int Y, int W, int H, float R, float G, float B) {
        glScissor(X, Y, W, H);
        glClearColor(R, G, B, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};
