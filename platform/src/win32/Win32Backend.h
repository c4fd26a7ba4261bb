// The Win32 backend's own interface: what the backend keeps for a form's window and what its
// files share. Only the files in this folder and the system's part (platform/src/windows)
// include it.
//
// Supported: Windows 7 and later, and Wine. Forms are top-level windows of one class (CS_OWNDC
// for OpenGL, double clicks on) whose messages reach the form's hook; timers are thread timers
// of the UI thread; message boxes are the system's own (MessageBoxW). All text is UTF-8 on our
// side and UTF-16 towards the system. Not supported: child windows, menus, text input
// (WM_CHAR), the system's large pages. Per-monitor DPI aware (v2): sizes, places and mouse
// positions reach the form in logical pixels, the window and OpenGL have device pixels.
#pragma once

#include "../Backend.h"

#include <string>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

// What the backend keeps for a form's window, in the window's GWLP_USERDATA.
// Buttons are kept for the mouse capture during a drag.
struct TFormWindow : TWindowState {
    bool Created = false;    // CreateWindowExW has returned: from now on messages reach the hook
    bool FormatRead = false; // a context has been made current on the window
    double Scale = 1;        // of the monitor's DPI, as the window last heard it
};

// The form window behind the handle; null for any other window and once it is being destroyed.
TFormWindow *FormWindow(HWND Window);

// The window's scale and drawable in device pixels (Scale.cpp).
double WindowScale(HWND Window);
void WindowDrawableSize(HWND Window, int &Width, int &Height);
// The queue's quit request dropped (windows/EventLoop.cpp); the box shown (MessageBox.cpp).
void DropQueuedQuit();
void RunMessageBox(const TavrixTesting::TShownBox &Box);

// DPI (Scale.cpp). Makes the process per-monitor DPI aware (v2 where the system has it).
void BecomeDpiAware();
// The window's DPI; the system's for null.
UINT WindowDpi(HWND Window);
double ScaleOfWindowDpi(UINT Dpi);
// AdjustWindowRectEx at the DPI, where the system can (no menu, no extended style).
bool AdjustWindowRectForDpi(RECT &Rect, DWORD Style, UINT Dpi);
// A mouse message's client point in logical pixels.
LPARAM LogicalPoint(const TFormWindow &Data, LPARAM Point);
// WM_DPICHANGED: takes the new DPI and the system's suggested rectangle, which keeps the
// window's logical size, and has it painted at the new density.
void MoveToNewDpi(HWND Window, TFormWindow &Data, UINT Dpi, const RECT &Suggested);

// UTF-8 and UTF-16 (windows/Unicode.cpp); text that is not valid UTF-8 gets U+FFFD in its place.
// WM_DROPFILES for the form, its point in logical pixels (Drop.cpp); while a modal box is open
// the drop is freed.
LRESULT DeliverDroppedFiles(TFormWindow &Data, WPARAM WParam);

std::wstring Wide(const AnsiString &Text);
AnsiString Utf8(const std::wstring &Text);
// GetLastError's code and the system's words for it, for a call that has just failed.
AnsiString LastErrorText();

// An exception thrown where the system called us (a window procedure, a timer's callback)
// cannot pass the system's frames. Inside a catch there, HandleOrKeepException handles it at
// its message where the loop running does (HandleDispatchException), right there, so that it
// is handled inside the system's own loops too (a box's, a drag of the window's frame); what is
// left to throw on is kept: KeepException keeps the first one (inside a catch), and RethrowKept
// throws it once the system's call has returned (windows/EventLoop.cpp).
void HandleOrKeepException();
void KeepException();
void RethrowKept();

// The clipboard's text as CF_UNICODETEXT (Clipboard.cpp).
AnsiString ClipboardText();
void SetClipboardText(const AnsiString &Text);

// The modal box, or the test hook's answer to it (MessageBox.cpp): the button that dismissed
// it (IDOK), or 0 when no box could be shown.
int ShowBox(const TavrixTesting::TShownBox &Box);

// The backend: the forms' window class, registered when the video starts. Windows has one
// window system: its one driver is "win32".
class TWin32Backend final : public TBackend {
public:
    const char *Name() const override { return "win32"; }
    bool VideoReady() const override;
    std::string StartDriver(const std::string &Driver) override;
    void StopVideo() override;
    HWND CreateFormWindow(TCustomForm &Form, int Left, int Top, int Width, int Height,
                          const AnsiString &Caption) override;
    void DestroyFormWindow(HWND Window) override;
    void ShowFormWindow(HWND Window) override { ShowWindow(Window, SW_SHOW); }
    TWindowState *StateOf(HWND Window) override { return FormWindow(Window); }
    void WindowClientSize(HWND Window, int &Width, int &Height) override;
    void SetWindowCaption(HWND Window, const AnsiString &Caption) override;
    double WindowScale(HWND Window) override { return TavrixDetail::WindowScale(Window); }
    void WindowDrawableSize(HWND Window, int &Width, int &Height) override {
        TavrixDetail::WindowDrawableSize(Window, Width, Height);
    }
    unsigned long NativeWindowId(HWND Window) override;
    void PushWheelSteps(HWND Window, bool Horizontal, const std::vector<float> &Notches,
                        bool Flipped) override;
    TShiftState RealModifiers() override;
    int ScreenWidth() override;
    int ScreenHeight() override;
    void DropQueuedQuit() override { TavrixDetail::DropQueuedQuit(); }
    void RunMessageBox(const TavrixTesting::TShownBox &Box) override {
        TavrixDetail::RunMessageBox(Box);
    }
    AnsiString ClipboardText() override { return TavrixDetail::ClipboardText(); }
    void SetClipboardText(const AnsiString &Text) override { TavrixDetail::SetClipboardText(Text); }
};

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
