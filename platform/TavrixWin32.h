// The window-system vocabulary the view form is written in: handles, messages, key codes and
// the GDI/WGL calls that set up an OpenGL surface. On Windows they are the system's own, from
// <windows.h> and <GL/gl.h>; elsewhere the layer carries them out on SDL2 and GLX.
//
// Supported: one GL window per form, double-buffered RGBA with a depth buffer, contexts that
// are created, made current, released and deleted on the UI thread, buffer swaps, maximise and
// restore, modal message boxes. Not supported: palettes, layered or overlay planes, GDI
// drawing into the device context, contexts shared between windows.
#pragma once

// Every header of ours includes this one first: the message comes before any other error.
#if __cplusplus < 201703L
#error "Tavrix needs C++17 or later: compile with -std=c++17 (or link Tavrix's CMake targets)"
#endif

#ifdef _WIN32
// The system's own headers, as a Windows program has them; the lean set is enough for us.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Dropped files (DragAcceptFiles, DragQueryFile...), which the lean set leaves out.
#include <shellapi.h>

#include <GL/gl.h>
#else
#include <cstdint>
// Macros on Win32, and in jpeglib and glib as well, with the same values: whichever header
// comes first defines them.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#endif

// The platform's public names live in Tavrix::Names, which is inline: `Tavrix::HWND` and
// plain `HWND` name the same thing. Every public header ends by bringing the namespace into
// the global one, so user code spells the names as on Win32; a name that a system header uses
// too can always be qualified with `Tavrix::`. A program that defines TAVRIX_NO_GLOBAL_NAMES
// before its first include of ours keeps every name in `Tavrix::` (no using-directive), so its
// own names (an `Exception`, a `TColor`) stay unambiguous.
namespace Tavrix {
inline namespace Names {

#ifdef _WIN32
// The system's own types, also under the names the other platforms give them.
using ::BOOL;
using ::BYTE;
using ::DWORD;
using ::HDC;
using ::HDROP;
using ::HGLRC;
using ::HWND;
using ::LONG;
using ::LPARAM;
using ::LRESULT;
using ::POINT;
using ::UINT;
using ::WORD;
using ::WPARAM;
#else
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Opaque handles; their objects live inside the platform layer.
using HWND = struct TavrixWindow *;
using HDC = struct TavrixDeviceContext *;
using HGLRC = struct TavrixRenderContext *;
// Files dropped on a window, from WM_DROPFILES until DragFinish.
using HDROP = struct TavrixDrop *;

struct POINT {
    LONG x;
    LONG y;
};

// The low and high 16-bit words of a message parameter, and the parameters made of two words.
constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
#endif

// One window message as the form's hook receives it.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

#ifndef _WIN32
// Window messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_SIZE = 0x0005;
// The window got (WM_SETFOCUS) or lost (WM_KILLFOCUS) the keyboard focus, once per real change
// (not for a grab). wParam is the system's on Windows (the window losing or getting the focus,
// or 0); 0 on X11 and Wayland, which do not tell it. The null backend's windows never have the
// focus and get neither.
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
// The character a key-down typed, one UTF-16 code unit in wParam (a character outside the BMP
// comes as two, a surrogate pair), lParam as the key-down's; after a system key WM_SYSCHAR.
constexpr UINT WM_CHAR = 0x0102;
// A dead key's character. Windows only: the layer on X11 and Wayland sends none.
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSDEADCHAR = 0x0107; // Windows only, as WM_DEADCHAR
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_SIZING = 0x0214;
// Files dropped on a window that called DragAcceptFiles: wParam is the HDROP, which the form
// reads with DragQueryFile and DragQueryPoint and frees with DragFinish.
constexpr UINT WM_DROPFILES = 0x0233;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// System commands (WM_SYSCOMMAND wParam with the low four bits cleared).
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

// Mouse key-state flags.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

constexpr int WHEEL_DELTA = 120;

// Virtual-key codes: every code a key press can deliver. Letters and digits are their ASCII
// capitals ('A' = 0x41, '0' = 0x30). The punctuation keys are named by their character on a US
// layout (VK_OEM_1 is the ";:" key); other layouts keep the codes by the key's place, as the
// Polish programmer's layout does on Windows.
constexpr WORD VK_CANCEL = 0x03; // Ctrl+Pause (Break)
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_CLEAR = 0x0C;  // keypad 5 with NumLock off
constexpr WORD VK_RETURN = 0x0D; // Enter, also the keypad's
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12; // Alt
constexpr WORD VK_PAUSE = 0x13;
constexpr WORD VK_CAPITAL = 0x14; // Caps Lock
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21; // Page Up
constexpr WORD VK_NEXT = 0x22;  // Page Down
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_SNAPSHOT = 0x2C; // Print Screen: a key-up only, as Windows keeps the key-down
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_LWIN = 0x5B;
constexpr WORD VK_RWIN = 0x5C;
constexpr WORD VK_APPS = 0x5D; // the menu key
// The keypad with NumLock on; with it off its keys give VK_INSERT, VK_END, VK_DOWN, ... VK_CLEAR.
constexpr WORD VK_NUMPAD0 = 0x60;
constexpr WORD VK_NUMPAD1 = 0x61;
constexpr WORD VK_NUMPAD2 = 0x62;
constexpr WORD VK_NUMPAD3 = 0x63;
constexpr WORD VK_NUMPAD4 = 0x64;
constexpr WORD VK_NUMPAD5 = 0x65;
constexpr WORD VK_NUMPAD6 = 0x66;
constexpr WORD VK_NUMPAD7 = 0x67;
constexpr WORD VK_NUMPAD8 = 0x68;
constexpr WORD VK_NUMPAD9 = 0x69;
constexpr WORD VK_MULTIPLY = 0x6A;
constexpr WORD VK_ADD = 0x6B;
constexpr WORD VK_SUBTRACT = 0x6D;
constexpr WORD VK_DECIMAL = 0x6E;
constexpr WORD VK_DIVIDE = 0x6F;
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F2 = 0x71;
constexpr WORD VK_F3 = 0x72;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F5 = 0x74;
constexpr WORD VK_F6 = 0x75;
constexpr WORD VK_F7 = 0x76;
constexpr WORD VK_F8 = 0x77;
constexpr WORD VK_F9 = 0x78;
constexpr WORD VK_F10 = 0x79; // a system key: WM_SYSKEYDOWN
constexpr WORD VK_F11 = 0x7A;
constexpr WORD VK_F12 = 0x7B;
constexpr WORD VK_F13 = 0x7C;
constexpr WORD VK_F14 = 0x7D;
constexpr WORD VK_F15 = 0x7E;
constexpr WORD VK_F16 = 0x7F;
constexpr WORD VK_F17 = 0x80;
constexpr WORD VK_F18 = 0x81;
constexpr WORD VK_F19 = 0x82;
constexpr WORD VK_F20 = 0x83;
constexpr WORD VK_F21 = 0x84;
constexpr WORD VK_F22 = 0x85;
constexpr WORD VK_F23 = 0x86;
constexpr WORD VK_F24 = 0x87;
constexpr WORD VK_NUMLOCK = 0x90;
constexpr WORD VK_SCROLL = 0x91;     // Scroll Lock
constexpr WORD VK_OEM_1 = 0xBA;      // ;:
constexpr WORD VK_OEM_PLUS = 0xBB;   // =+ on every layout the key with +
constexpr WORD VK_OEM_COMMA = 0xBC;  // ,< on every layout the key with a comma
constexpr WORD VK_OEM_MINUS = 0xBD;  // -_ on every layout the key with -
constexpr WORD VK_OEM_PERIOD = 0xBE; // .> on every layout the key with a period
constexpr WORD VK_OEM_2 = 0xBF;      // /?
constexpr WORD VK_OEM_3 = 0xC0;      // `~
constexpr WORD VK_OEM_4 = 0xDB;      // [{
constexpr WORD VK_OEM_5 = 0xDC;      // \|
constexpr WORD VK_OEM_6 = 0xDD;      // ]}
constexpr WORD VK_OEM_7 = 0xDE;      // '"
constexpr WORD VK_OEM_102 = 0xE2;    // the extra key of ISO keyboards, beside the left Shift

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;

// MessageBox styles and results.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;

// Pixel format request.
struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_STEREO = 0x00000002;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_MAIN_PLANE = 0;

// Device context of a window: GetDC creates the window's GL-capable surface bookkeeping.
HDC GetDC(HWND Window);
// Frees the device context (and a pixel format chosen but never set); 1, or 0 for null.
int ReleaseDC(HWND Window, HDC Dc);

// 0 when no visual of the server fits the request; otherwise an index for SetPixelFormat.
int ChoosePixelFormat(HDC Dc, const PIXELFORMATDESCRIPTOR *Request);
// Gives the window the chosen visual (the hidden window is rebuilt on it); TRUE on success.
BOOL SetPixelFormat(HDC Dc, int Index, const PIXELFORMATDESCRIPTOR *Request);

// A new context for the device context's pixel format, not yet current; null on failure.
HGLRC wglCreateContext(HDC Dc);
// Makes the context current on this thread; a null context releases the current one.
BOOL wglMakeCurrent(HDC Dc, HGLRC Context);
// Deletes the context (released first when it is current); FALSE for null.
BOOL wglDeleteContext(HGLRC Context);
// The context current on this thread, or null.
HGLRC wglGetCurrentContext();
// Shows the frame drawn into the back buffer; FALSE when the window has no pixel format.
BOOL SwapBuffers(HDC Dc);

// Ends the message loop the next time it reads its queue.
void PostQuitMessage(int ExitCode);
// SW_ commands; maximising or restoring also shows a hidden window. TRUE when the window was
// visible before.
BOOL ShowWindow(HWND Window, int Command);
// Modal box owned by the window (input to the owner is held back until it is dismissed);
// always IDOK, its only button.
int MessageBoxA(HWND Owner, const char *Text, const char *Caption, UINT Type);

// Whether the window takes files dropped on it (WM_DROPFILES); a new window takes none. On X11
// through the XDND protocol, on Wayland and SDL's X11 through SDL's drops; the headless backend
// takes none.
void DragAcceptFiles(HWND Window, BOOL Accept);
// 0xFFFFFFFF as Index: the number of files; with a null Buffer: the length of the file's name
// without its terminating null; else copies the name (UTF-8), cut to Size - 1 bytes and ended
// with a null, and returns the bytes copied. 0 for an index out of range or a freed drop.
UINT DragQueryFile(HDROP Drop, UINT Index, char *Buffer, UINT Size);
// The point of the drop in the window's client area, in logical pixels as the mouse messages
// give it; TRUE when it lies in the client area. SDL (Wayland, SDL's X11) tells no point of its
// drops: there the point is 0,0 and the answer TRUE.
BOOL DragQueryPoint(HDROP Drop, POINT *Point);
// Frees the drop; its handle is no longer valid. Null or a freed drop: nothing.
void DragFinish(HDROP Drop);
#endif

} // namespace Names

#ifdef _WIN32
// The calls that Windows programs make by these names, with the layer's part added; the macros
// below put them in the place of the system's where TAVRIX_WIN32_HOOKS is defined. Each keeps a
// failure's cause (GetLastError's words) for LastPlatformError.
namespace Win32 {
// The system's ChoosePixelFormat.
int ChoosePixelFormat(HDC Dc, const PIXELFORMATDESCRIPTOR *Request);
// The system's SetPixelFormat.
BOOL SetPixelFormat(HDC Dc, int Index, const PIXELFORMATDESCRIPTOR *Request);
// The system's wglCreateContext.
HGLRC wglCreateContext(HDC Dc);
// The system's wglMakeCurrent; a context is refused while TavrixTesting::FailMakeCurrent asks.
BOOL wglMakeCurrent(HDC Dc, HGLRC Context);
// The system's SwapBuffers, after the testing hooks have seen the frame in the back buffer.
BOOL SwapBuffers(HDC Dc);
// The system's PostQuitMessage; Application->Terminated() tells of it at once, as the loop
// will once it reads the quit message.
void PostQuitMessage(int ExitCode);
// A modal box owned by the window with the UTF-8 text and caption, shown by MessageBoxW;
// answered by the testing hook when one is set. The button pressed (IDOK), or 0 on failure.
int MessageBoxA(HWND Owner, const char *Text, const char *Caption, UINT Type);
// The system's DragQueryFileA with the names in UTF-8 (read through DragQueryFileW), cut to
// Size - 1 bytes at a character's boundary, as the layer gives them elsewhere.
UINT DragQueryFileA(HDROP Drop, UINT Index, char *Buffer, UINT Size);
} // namespace Win32
#endif

} // namespace Tavrix

// The library's own sources, and a program that defines TAVRIX_WIN32_HOOKS before its first
// include of ours, make these calls through Tavrix::Win32; elsewhere the names stay the
// system's, so a program's own members and functions of these names compile as on Linux.
#if defined(_WIN32) && defined(TAVRIX_WIN32_HOOKS)
#define ChoosePixelFormat ::Tavrix::Win32::ChoosePixelFormat
#define SetPixelFormat ::Tavrix::Win32::SetPixelFormat
#define wglCreateContext ::Tavrix::Win32::wglCreateContext
#define wglMakeCurrent ::Tavrix::Win32::wglMakeCurrent
#define SwapBuffers ::Tavrix::Win32::SwapBuffers
#define PostQuitMessage ::Tavrix::Win32::PostQuitMessage
#define MessageBoxA ::Tavrix::Win32::MessageBoxA
#undef DragQueryFile
#define DragQueryFile ::Tavrix::Win32::DragQueryFileA
#endif

#ifndef TAVRIX_NO_GLOBAL_NAMES
using namespace Tavrix::Names;
#endif
