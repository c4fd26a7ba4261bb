// Modal message boxes are the system's own (MessageBoxW): a nested message loop that returns
// when the box is dismissed. While it is open the forms get paints, size changes and timer
// ticks, but no keyboard or mouse input; the owner window is disabled by the system as well.
//
// Styles: whatever MessageBoxW shows (buttons, icons); the result is the button pressed.
#include "Win32Backend.h"

#include <vector>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

constexpr UINT AnswerInterval = 10; // ms between the test hook's looks at an open box

// The boxes open now, the newest last; the test hook is asked about the newest one.
std::vector<const TavrixTesting::TShownBox *> GOpenBoxes;

BOOL CALLBACK DismissDialog(HWND Window, LPARAM) {
    wchar_t Class[16] = {};
    GetClassNameW(Window, Class, 16);
    // A message box is a dialog of the system's class "#32770"; the newest one is enabled.
    if (std::wstring(Class) != L"#32770" || !IsWindowVisible(Window) || !IsWindowEnabled(Window))
        return TRUE;
    PostMessageW(Window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return FALSE;
}

// Runs inside the box's own loop: the hook may dismiss the box as its OK button would.
void CALLBACK AskAnswerer(HWND, UINT, UINT_PTR, DWORD) {
    const TavrixTesting::TBoxAnswerer &Answerer = BoxAnswerer();
    if (!GOpenBoxes.empty() && Answerer && Answerer(*GOpenBoxes.back()))
        EnumThreadWindows(GetCurrentThreadId(), DismissDialog, 0);
}

} // namespace

int ShowBox(const TavrixTesting::TShownBox &Box) {
    if (const auto &Answerer = BoxAnswerer(); Answerer && Answerer(Box))
        return IDOK;
    GOpenBoxes.push_back(&Box);
    const UINT_PTR Asking = BoxAnswerer() ? SetTimer(nullptr, 0, AnswerInterval, AskAnswerer) : 0;
    EnterModal();
    const int Result =
        MessageBoxW(Box.Owner, Wide(Box.Text).c_str(), Wide(Box.Title).c_str(), Box.Style);
    const AnsiString Why = Result ? AnsiString() : LastErrorText();
    LeaveModal();
    if (Asking)
        KillTimer(nullptr, Asking);
    GOpenBoxes.pop_back();
    return Result ? Result : Failure(0, "MessageBoxW", Why);
}

void RunMessageBox(const TavrixTesting::TShownBox &Box) {
    ShowBox(Box);
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
