// The headless backend's own interface: OpenGL through Mesa's EGL on its surfaceless platform,
// no display server and no SDL. Only the files in this folder include it.
#pragma once

#include "../Backend.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

namespace Tavrix {

// A form's window without a display: a size, and the pbuffer that its frames are drawn into.
struct TNullWindow final : TavrixWindow {
    EGLConfig Config = nullptr;
    EGLSurface Surface = EGL_NO_SURFACE;
    int DeviceWidth = 0, DeviceHeight = 0;   // the client size, device pixels
    int SurfaceWidth = 0, SurfaceHeight = 0; // the pbuffer's
    bool Exposed = false;                    // a paint is due at the next pump
};

inline namespace Names {
namespace TavrixDetail {

// The EGL calls the backend makes, found in libEGL when the video starts (NullBackend.cpp).
#define TAVRIX_EGL_CALLS(CALL)                                                                     \
    CALL(eglGetPlatformDisplay)                                                                    \
    CALL(eglInitialize)                                                                            \
    CALL(eglTerminate)                                                                             \
    CALL(eglBindAPI)                                                                               \
    CALL(eglQueryString)                                                                           \
    CALL(eglChooseConfig)                                                                          \
    CALL(eglGetConfigAttrib)                                                                       \
    CALL(eglCreateContext)                                                                         \
    CALL(eglDestroyContext)                                                                        \
    CALL(eglCreatePbufferSurface)                                                                  \
    CALL(eglDestroySurface)                                                                        \
    CALL(eglMakeCurrent)                                                                           \
    CALL(eglGetError)                                                                              \
    CALL(eglReleaseThread)

struct TEglCalls {
    TAVRIX_EGL_CALLS(TAVRIX_CALL_ENTRY)
    void FindIn(TLoadedLibrary &Library) { TAVRIX_EGL_CALLS(TAVRIX_CALL_FIND) }
};

// The table, filled once the video has started.
TEglCalls &Egl();
// The run's display; EGL_NO_DISPLAY while the video is stopped.
EGLDisplay EglDisplay();
// What failed, with EGL's error code.
std::string EglError(const char *What);

// OpenGL (GlContext.cpp).
// The window's pbuffer at its client size; the current context follows it to the new one.
// False with the cause recorded for wglMakeCurrent.
bool FitSurface(TNullWindow &Window);
// No context is current any more where the window has one current (null: whichever).
void ReleaseCurrent(const TNullWindow *Window);

// The backend: one EGL display for the run, libEGL loaded when it starts.
class TNullBackend final : public TWglBackend {
public:
    const char *Name() const override { return "null"; }
    bool VideoReady() const override;
    std::string StartDriver(const std::string &Driver) override;
    void StopVideo() override;

    HWND CreateFormWindow(TCustomForm &Form, int Left, int Top, int Width, int Height,
                          const AnsiString &Caption) override;
    void DestroyFormWindow(HWND Window) override;
    void ShowFormWindow(HWND Window) override;
    TWindowState *StateOf(HWND Window) override { return static_cast<TNullWindow *>(Window); }
    void WindowClientSize(HWND Window, int &Width, int &Height) override;
    void SetWindowCaption(HWND, const AnsiString &) override {}
    double WindowScale(HWND) override { return 1; }
    void WindowDrawableSize(HWND Window, int &Width, int &Height) override;
    unsigned long NativeWindowId(HWND) override { return 0; }
    void PushWheelSteps(HWND, bool, const std::vector<float> &, bool) override {}
    TShiftState RealModifiers() override { return TShiftState(); }
    int ScreenWidth() override;
    int ScreenHeight() override;
    void DropQueuedQuit() override { DropQuitSignal(); }
    void RunMessageBox(const TavrixTesting::TShownBox &Box) override;
    // No system clipboard here: the process keeps its own text.
    AnsiString ClipboardText() override { return FClipboardText; }
    void SetClipboardText(const AnsiString &Text) override { FClipboardText = Text; }
    void DrawableChanged(HWND Window) override;

    std::unique_ptr<TFormatCandidate> ChooseFormat(TavrixWindow &Window,
                                                   const PIXELFORMATDESCRIPTOR &Request) override;
    void AdoptFormat(TavrixWindow &Window, std::unique_ptr<TFormatCandidate> Format) override;
    TavrixRenderContext *CreateContext(TavrixWindow &Window) override;
    bool MakeCurrent(TavrixWindow *Window, TavrixRenderContext *Context) override;
    void DeleteContext(TavrixRenderContext *Context) override;
    std::string SetSwapInterval(int Interval) override;
    int SwapInterval() override { return 0; }
    void SwapWindow(TavrixWindow &Window) override;
    bool IsShown(TavrixWindow &Window) override { return Window.Visible; }
    void HideWindow(TavrixWindow &Window) override { Window.Visible = false; }
    void MaximizeWindow(TavrixWindow &) override {}
    void RestoreWindow(TavrixWindow &) override {}
    void PumpEvents(Clock::duration Timeout) override;

private:
    AnsiString FClipboardText;
};

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
