// Modal message boxes are the system's own (MessageBoxW): a nested message loop that returns
// when the box is dismissed. While it is open the forms get paints, size changes and timer
// ticks, but no keyboard or mouse input; the owner window is disabled by the system as well.
// What the forms' handlers throw meanwhile is handled at the message, as in Application->Run.
//
// Styles: whatever MessageBoxW shows (buttons, icons); the result is the button pressed.
#include "Win32Backend.h"

#include <vector>

// Below, the name is the system's function again; ours is qualified.
#undef MessageBoxA

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

constexpr UINT AnswerInterval = 10; // ms between the test hook's looks at an open box

// The boxes open now, the newest last; the test hook is asked about the newest one. Never
// destroyed: a form destroyed at exit may still show one.
std::vector<const TavrixTesting::TShownBox *> &OpenBoxes() {
    static auto *const Boxes = new std::vector<const TavrixTesting::TShownBox *>;
    return *Boxes;
}

// While it lives the box is the newest open one, and the test hook looks at it regularly.
class TOpenBox {
public:
    explicit TOpenBox(const TavrixTesting::TShownBox &Box);
    ~TOpenBox();
    TOpenBox(const TOpenBox &) = delete;
    TOpenBox &operator=(const TOpenBox &) = delete;

private:
    UINT_PTR FAsking = 0;
};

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
    try {
        const TavrixTesting::TBoxAnswerer &Answerer = BoxAnswerer();
        if (!OpenBoxes().empty() && Answerer && Answerer(*OpenBoxes().back()))
            EnumThreadWindows(GetCurrentThreadId(), DismissDialog, 0);
    } catch (...) {
        KeepException();
        EnumThreadWindows(GetCurrentThreadId(), DismissDialog, 0);
    }
}

TOpenBox::TOpenBox(const TavrixTesting::TShownBox &Box) {
    OpenBoxes().push_back(&Box);
    if (BoxAnswerer())
        FAsking = SetTimer(nullptr, 0, AnswerInterval, AskAnswerer);
}

TOpenBox::~TOpenBox() {
    if (FAsking)
        KillTimer(nullptr, FAsking);
    OpenBoxes().pop_back();
}

} // namespace

int ShowBox(const TavrixTesting::TShownBox &Box) {
    if (const auto &Answerer = BoxAnswerer(); Answerer && Answerer(Box))
        return IDOK;
    const TOpenBox Open(Box);
    const TModalScope Modal;
    const TExceptionsAtMessage AtMessage(true);
    const std::wstring Text = Wide(Box.Text), Title = Wide(Box.Title);
    // A box without an owner holds back the input of every window of the program, as one
    // with an owner does its owner's.
    const UINT Style = Box.Style | (Box.Owner ? 0 : MB_TASKMODAL);
    const int Result = MessageBoxW(Box.Owner, Text.c_str(), Title.c_str(), Style);
    const AnsiString Why = Result ? AnsiString() : LastErrorText();
    RethrowKept(); // what the test hook, or a handler of an exception, threw meanwhile
    return Result ? Result : Failure(0, "MessageBoxW", Why);
}

void RunMessageBox(const TavrixTesting::TShownBox &Box) {
    ShowBox(Box);
}

} // namespace TavrixDetail
} // namespace Names

// The system's box with the layer's part: UTF-8 text, the test hook's answer.
namespace Win32 {

int MessageBoxA(HWND Owner, const char *Text, const char *Caption, UINT Type) {
    return TavrixDetail::ShowBox({Owner, Caption ? Caption : "", Text ? Text : "", Type});
}

} // namespace Win32
} // namespace Tavrix
