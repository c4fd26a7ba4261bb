// Per-monitor DPI awareness (v2): the process draws its own device pixels instead of having
// the system stretch a 96-DPI picture, and each window takes the DPI of the monitor it is on.
// The calls came with Windows 10 (1703); on older systems the process is DPI-aware as a whole,
// at the system's DPI.
#include "Win32Backend.h"

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

// The system's calls of Windows 10, or null where it has none.
template <class T> T User32Call(const char *Name) {
    return reinterpret_cast<T>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), Name)));
}

using TSetAwarenessContext = BOOL(WINAPI *)(HANDLE);
using TDpiForWindow = UINT(WINAPI *)(HWND);
using TAdjustForDpi = BOOL(WINAPI *)(LPRECT, DWORD, BOOL, DWORD, UINT);

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and _PER_MONITOR_AWARE, as the system defines them.
const HANDLE PerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const HANDLE PerMonitorAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));

// The screen's DPI, for a process that is DPI-aware.
UINT SystemDpi() {
    const HDC Screen = GetDC(nullptr);
    const int Dpi = Screen ? GetDeviceCaps(Screen, LOGPIXELSX) : 0;
    if (Screen)
        ReleaseDC(nullptr, Screen);
    return Dpi > 0 ? static_cast<UINT>(Dpi) : USER_DEFAULT_SCREEN_DPI;
}

} // namespace

void BecomeDpiAware() {
    if (const auto SetContext = User32Call<TSetAwarenessContext>("SetProcessDpiAwarenessContext")) {
        // Refused when the manifest or an earlier call has set the awareness already.
        if (SetContext(PerMonitorAwareV2) || SetContext(PerMonitorAware))
            return;
        if (GetLastError() == ERROR_ACCESS_DENIED)
            return;
    }
    if (!SetProcessDPIAware())
        RecordFailure("SetProcessDPIAware: " + LastErrorText());
}

UINT WindowDpi(HWND Window) {
    static const auto DpiForWindow = User32Call<TDpiForWindow>("GetDpiForWindow");
    const UINT Dpi = Window && DpiForWindow ? DpiForWindow(Window) : 0;
    return Dpi > 0 ? Dpi : SystemDpi();
}

double ScaleOfWindowDpi(UINT Dpi) {
    return ScaleOfDpi(static_cast<double>(Dpi));
}

bool AdjustWindowRectForDpi(RECT &Rect, DWORD Style, UINT Dpi) {
    static const auto AdjustForDpi = User32Call<TAdjustForDpi>("AdjustWindowRectExForDpi");
    return AdjustForDpi ? AdjustForDpi(&Rect, Style, FALSE, 0, Dpi) != FALSE
                        : AdjustWindowRectEx(&Rect, Style, FALSE, 0) != FALSE;
}

double WindowScale(HWND Window) {
    const TFormWindow *Data = FormWindow(Window);
    return Data ? Data->Scale : ScaleOfWindowDpi(WindowDpi(Window));
}

void WindowDrawableSize(HWND Window, int &Width, int &Height) {
    RECT Client{};
    GetClientRect(Window, &Client);
    Width = Client.right;
    Height = Client.bottom;
}

LPARAM LogicalPoint(const TFormWindow &Data, LPARAM Point) {
    if (Data.Scale == 1.0)
        return Point;
    return PointParam(LogicalCoordinate(static_cast<short>(LOWORD(Point)), Data.Scale),
                      LogicalCoordinate(static_cast<short>(HIWORD(Point)), Data.Scale));
}

void MoveToNewDpi(HWND Window, TFormWindow &Data, UINT Dpi, const RECT &Suggested) {
    Data.Scale = ScaleOfWindowDpi(Dpi);
    if (!SetWindowPos(Window, nullptr, Suggested.left, Suggested.top,
                      Suggested.right - Suggested.left, Suggested.bottom - Suggested.top,
                      SWP_NOZORDER | SWP_NOACTIVATE))
        RecordFailure("SetWindowPos: " + LastErrorText());
    RECT Outer{};
    GetWindowRect(Window, &Outer);
    SetOuterSize(*Data.Form, LogicalPixels(Outer.right - Outer.left, Data.Scale),
                 LogicalPixels(Outer.bottom - Outer.top, Data.Scale));
    InvalidateRect(Window, nullptr, FALSE);
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
