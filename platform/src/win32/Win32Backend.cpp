// Win32 backend: the window class, form windows and the window procedure that turns the
// system's messages into the form's hook.
//
// Delivered to the hook, with the system's parameters: WM_SIZE (when the client size changes;
// not for a minimise), WM_SIZING, WM_PAINT, WM_CLOSE, WM_SYSCOMMAND, WM_SETFOCUS and
// WM_KILLFOCUS, key and system-key messages,
// the characters of key-downs (WM_CHAR, WM_SYSCHAR and the dead keys'), mouse moves, buttons
// with double clicks, both wheels, sizes and points in logical pixels. WM_DPICHANGED moves the
// window to the system's suggested rectangle, which WM_SIZE reports. Every other message gets
// the default handling alone. WM_CREATE and the first WM_SIZE come from TCustomForm::Handle, so
// the ones the system sends while CreateWindowExW runs are not delivered.
#include "Win32Backend.h"

#include <algorithm>
#include <cmath>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

constexpr const wchar_t *FormClass = L"TavrixForm";
bool GVideoReady = false;

LRESULT Deliver(TFormWindow &Data, UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage Message{Msg, WParam, LParam, 0};
    DeliverMessage(*Data.Form, Message);
    return Message.Result;
}

WPARAM ButtonFlag(UINT Msg) {
    switch (Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: return MK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: return MK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: return MK_MBUTTON;
    default: return 0;
    }
}

// A drag keeps its messages when the pointer leaves the window, as on X11: the window holds
// the mouse capture while any button is down.
void TrackButtons(HWND Window, TFormWindow &Data, UINT Msg) {
    const WPARAM Flag = ButtonFlag(Msg);
    const bool Down = Msg == WM_LBUTTONDOWN || Msg == WM_RBUTTONDOWN || Msg == WM_MBUTTONDOWN ||
                      Msg == WM_LBUTTONDBLCLK || Msg == WM_RBUTTONDBLCLK || Msg == WM_MBUTTONDBLCLK;
    const WPARAM Before = Data.Buttons;
    Data.Buttons = Down ? Data.Buttons | Flag : Data.Buttons & ~Flag;
    if (!Before && Data.Buttons)
        SetCapture(Window);
    else if (Before && !Data.Buttons)
        ReleaseCapture();
}

// A precision touchpad sends wheel messages of a fraction of WHEEL_DELTA: the hook gets one
// message of a whole notch for each notch they add up to, with the same flags and point.
// A notch's hook may destroy the form: the window's data is looked up again for every notch.
LRESULT DeliverNotches(HWND Window, TFormWindow &Data, UINT Msg, WPARAM WParam, LPARAM LParam) {
    double &Remainder = Msg == WM_MOUSEWHEEL ? Data.WheelY : Data.WheelX;
    const int Notches = WholeNotches(Remainder, static_cast<short>(HIWORD(WParam)) /
                                                    static_cast<double>(WHEEL_DELTA));
    LRESULT Result = 0;
    DeliverWheelNotches(Notches, [&](int Delta) {
        TFormWindow *Live = FormWindow(Window);
        if (Live)
            Result =
                Deliver(*Live, Msg, WheelParam(LOWORD(WParam), Delta), LogicalPoint(*Live, LParam));
        return Live != nullptr;
    });
    return Result;
}

LRESULT FormMessage(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_NCCREATE)
        SetWindowLongPtrW(Window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(
                              reinterpret_cast<const CREATESTRUCTW *>(LParam)->lpCreateParams));
    // OpenGL paints every pixel: an erased background would only show between frames.
    if (Msg == WM_ERASEBKGND)
        return 1;
    TFormWindow *Data = FormWindow(Window);
    if (!Data || !Data->Created)
        return DefWindowProcW(Window, Msg, WParam, LParam);
    // A real message handled inside one that a test sent tells the real modifiers.
    const TModifierOverride Real(std::nullopt);
    switch (Msg) {
    case WM_PAINT: {
        PAINTSTRUCT Paint;
        BeginPaint(Window, &Paint);
        Deliver(*Data, WM_PAINT, 0, 0);
        EndPaint(Window, &Paint);
        return 0;
    }
    case WM_SIZE: {
        const int DeviceWidth = LOWORD(LParam), DeviceHeight = HIWORD(LParam);
        const int Width = LogicalPixels(DeviceWidth, Data->Scale);
        const int Height = LogicalPixels(DeviceHeight, Data->Scale);
        // A move or a repeat: the hook has this size already. A new DPI changes the device
        // size alone.
        if (WParam == SIZE_MINIMIZED ||
            (Width == Data->ReportedWidth && Height == Data->ReportedHeight &&
             DeviceWidth == Data->ReportedDrawableWidth &&
             DeviceHeight == Data->ReportedDrawableHeight))
            return 0;
        Data->ReportedWidth = Width;
        Data->ReportedHeight = Height;
        Data->ReportedDrawableWidth = DeviceWidth;
        Data->ReportedDrawableHeight = DeviceHeight;
        return Deliver(*Data, Msg, WParam,
                       MAKELPARAM(static_cast<WORD>(Width), static_cast<WORD>(Height)));
    }
    case WM_DPICHANGED:
        MoveToNewDpi(Window, *Data, LOWORD(WParam), *reinterpret_cast<const RECT *>(LParam));
        return 0;
    case WM_SIZING: Deliver(*Data, Msg, WParam, LParam); return TRUE;
    case WM_CLOSE:
        if (!InputBlocked())
            Deliver(*Data, Msg, WParam, LParam);
        return 0; // the form decides: the system's default would destroy the window
    case WM_SYSCOMMAND:
        Deliver(*Data, Msg, WParam, LParam);
        return DefWindowProcW(Window, Msg, WParam, LParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        // Windows keeps Print Screen's key-down for itself; Wine passes it on.
        if (InputBlocked() ||
            ((Msg == WM_KEYDOWN || Msg == WM_SYSKEYDOWN) && WParam == VK_SNAPSHOT))
            return 0;
        Deliver(*Data, Msg, WParam, LParam);
        // Alt+F4 closes, as everywhere; Alt and F10 alone would open the system menu in a
        // window that shows none, and swallow the keys that follow.
        if (Msg == WM_SYSKEYDOWN && WParam == VK_F4)
            return DefWindowProcW(Window, Msg, WParam, LParam);
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        if (InputBlocked())
            return 0;
        TrackButtons(Window, *Data, Msg);
        return Deliver(*Data, Msg, WParam, LogicalPoint(*Data, LParam));
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        return InputBlocked() ? 0 : DeliverNotches(Window, *Data, Msg, WParam, LParam);
    case WM_CAPTURECHANGED: Data->Buttons = 0; return 0;
    // The focus changes while a modal box is open too: the box takes it.
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Deliver(*Data, Msg, WParam, LParam); return 0;
    case WM_DROPFILES: return DeliverDroppedFiles(*Data, WParam);
    // The characters the loop's TranslateMessage made of a key-down. Alt with a letter or the
    // space bar (WM_SYSCHAR) would open the system menu by default, whose loop would hold the
    // program's until it is dismissed.
    case WM_CHAR:
    case WM_DEADCHAR:
    case WM_SYSCHAR:
    case WM_SYSDEADCHAR:
        if (!InputBlocked())
            Deliver(*Data, Msg, WParam, LParam);
        return 0;
    default: return DefWindowProcW(Window, Msg, WParam, LParam);
    }
}

// An exception may not cross the system's frames: it is handled here where the loop handles
// exceptions at the message, else kept and thrown again once the system's call that brought
// the message has returned.
LRESULT CALLBACK FormProcedure(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    try {
        return FormMessage(Window, Msg, WParam, LParam);
    } catch (...) {
        HandleOrKeepException();
        return 0;
    }
}

} // namespace

TFormWindow *FormWindow(HWND Window) {
    return Window ? reinterpret_cast<TFormWindow *>(GetWindowLongPtrW(Window, GWLP_USERDATA))
                  : nullptr;
}

TBackend &Win32Backend() {
    // Never destroyed: the application object stops the video at exit, when the statics of
    // other files may be gone already.
    static auto *const Backend = new TWin32Backend;
    return *Backend;
}

bool TWin32Backend::VideoReady() const {
    return GVideoReady;
}

std::string TWin32Backend::StartDriver(const std::string &) {
    if (GVideoReady)
        return "";
    BecomeDpiAware(); // before the first window
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    Class.style = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    Class.lpfnWndProc = FormProcedure;
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    Class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    Class.lpszClassName = FormClass;
    if (!RegisterClassExW(&Class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return "No window class for the forms: RegisterClassExW: " + LastErrorText();
    GVideoReady = true;
    return "";
}

void TWin32Backend::StopVideo() {
    if (!GVideoReady)
        return;
    UnregisterClassW(FormClass, GetModuleHandleW(nullptr));
    GVideoReady = false;
}

HWND TWin32Backend::CreateFormWindow(TCustomForm &Form, int Left, int Top, int Width, int Height,
                                     const AnsiString &Caption) {
    // The resource's size is the outer size, as CreateWindowExW takes it; a client size that
    // it gives is widened by the frame the system puts around it.
    // The window is made in the device pixels of the system's DPI.
    constexpr DWORD Style = WS_OVERLAPPEDWINDOW;
    const TFormResource &Resource = ResourceOf(Form);
    const bool GivenWidth = Resource.ClientWidth > 0, GivenHeight = Resource.ClientHeight > 0;
    const UINT Dpi = WindowDpi(nullptr);
    const double Scale = ScaleOfWindowDpi(Dpi);
    RECT Outer{0, 0, DevicePixels(Width, Scale), DevicePixels(Height, Scale)};
    if ((GivenWidth || GivenHeight) && !AdjustWindowRectForDpi(Outer, Style, Dpi))
        ThrowFailure("Cannot create a window: AdjustWindowRectEx: " + LastErrorText());
    int OuterWidth = std::max(1, GivenWidth ? static_cast<int>(Outer.right - Outer.left)
                                            : DevicePixels(Width, Scale));
    int OuterHeight = std::max(1, GivenHeight ? static_cast<int>(Outer.bottom - Outer.top)
                                              : DevicePixels(Height, Scale));
    // Kept to the primary screen, as on the other backends.
    int X = DevicePixels(Left, Scale), Y = DevicePixels(Top, Scale);
    FitOnScreen(X, OuterWidth, 0, GetSystemMetrics(SM_CXSCREEN));
    FitOnScreen(Y, OuterHeight, 0, GetSystemMetrics(SM_CYSCREEN));
    auto *Data = new TFormWindow;
    Data->Form = &Form;
    Data->Scale = Scale;
    const HWND Window =
        CreateWindowExW(0, FormClass, Wide(Caption).c_str(), Style, X, Y, OuterWidth, OuterHeight,
                        nullptr, nullptr, GetModuleHandleW(nullptr), Data);
    if (!Window) {
        const AnsiString Why = LastErrorText();
        delete Data;
        ThrowFailure("Cannot create a window: CreateWindowExW: " + Why);
    }
    RECT Client{};
    GetClientRect(Window, &Client);
    Data->ReportedWidth = LogicalPixels(Client.right, Scale);
    Data->ReportedHeight = LogicalPixels(Client.bottom, Scale);
    Data->ReportedDrawableWidth = Client.right;
    Data->ReportedDrawableHeight = Client.bottom;
    Data->Created = true;
    if (GivenWidth || GivenHeight)
        SetOuterSize(Form, LogicalPixels(OuterWidth, Scale), LogicalPixels(OuterHeight, Scale));
    return Window;
}

void TWin32Backend::DestroyFormWindow(HWND Window) {
    TFormWindow *Data = FormWindow(Window);
    if (!Data)
        return;
    // The form is being destroyed: what the window hears from now on stays with the system.
    SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
    DestroyWindow(Window);
    delete Data;
}

void TWin32Backend::WindowClientSize(HWND Window, int &Width, int &Height) {
    RECT Client{};
    GetClientRect(Window, &Client);
    const double Scale = WindowScale(Window);
    Width = LogicalPixels(Client.right, Scale);
    Height = LogicalPixels(Client.bottom, Scale);
}

void TWin32Backend::SetWindowCaption(HWND Window, const AnsiString &Caption) {
    if (!SetWindowTextW(Window, Wide(Caption).c_str()))
        RecordFailure("SetWindowTextW: " + LastErrorText());
}

// Window handles are 32-bit values, even in 64-bit processes.
unsigned long TWin32Backend::NativeWindowId(HWND Window) {
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(Window));
}

// Windows has no flag for "natural scrolling": such a device's steps come with their sign
// turned already, as queued here.
void TWin32Backend::PushWheelSteps(HWND Window, bool Horizontal, const std::vector<float> &Notches,
                                   bool Flipped) {
    POINT Cursor{};
    GetCursorPos(&Cursor);
    for (const float Step : Notches) {
        // A message carries a 16-bit delta; a step that is not a number carries none.
        const float Scaled = std::isfinite(Step) ? Step * (Flipped ? -1 : 1) * WHEEL_DELTA : 0;
        const auto Delta = static_cast<int>(std::lround(std::clamp(Scaled, -32768.0f, 32767.0f)));
        if (!PostMessageW(Window, Horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, WheelParam(0, Delta),
                          PointParam(Cursor.x, Cursor.y)))
            ThrowFailure("PushWheelSteps: PostMessageW: " + LastErrorText());
    }
}

// The keyboard's state as of the message being handled, not as of now.
TShiftState TWin32Backend::RealModifiers() {
    TShiftState Shift;
    if (GetKeyState(VK_SHIFT) < 0)
        Shift << ssShift;
    if (GetKeyState(VK_MENU) < 0)
        Shift << ssAlt;
    if (GetKeyState(VK_CONTROL) < 0)
        Shift << ssCtrl;
    return Shift;
}

int TWin32Backend::ScreenWidth() {
    return VideoReady()
               ? LogicalPixels(GetSystemMetrics(SM_CXSCREEN), ScaleOfWindowDpi(WindowDpi(nullptr)))
               : 0;
}

int TWin32Backend::ScreenHeight() {
    return VideoReady()
               ? LogicalPixels(GetSystemMetrics(SM_CYSCREEN), ScaleOfWindowDpi(WindowDpi(nullptr)))
               : 0;
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
