// The system's clipboard: text as CF_UNICODETEXT, UTF-16 towards the system. The clipboard is
// opened for a message-only window of ours, made at the first use, so that the text has an
// owner that lives as long as the program (a form's window may be closed before).
#include "Win32Backend.h"

#include <cstring>
#include <cwchar>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

HWND ClipboardOwner() {
    static HWND Owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    return Owner;
}

// Another program may hold the clipboard open for a moment, and the system tells no one when
// it closes it: a few tries, 10 ms apart, at most 50 ms in all.
bool OpenForUs() {
    for (int Try = 0; Try < 5; ++Try) {
        if (OpenClipboard(ClipboardOwner()))
            return true;
        Sleep(10);
    }
    RecordFailure("OpenClipboard: " + LastErrorText());
    return false;
}

// The text of the clipboard's global memory, which ends at its first null or its size.
AnsiString TextOf(HANDLE Data) {
    const auto *Units = static_cast<const wchar_t *>(GlobalLock(Data));
    if (!Units)
        return Failure(AnsiString(), "GlobalLock", LastErrorText());
    const size_t Length = wcsnlen(Units, GlobalSize(Data) / sizeof(wchar_t));
    // Each unit is a byte of UTF-8 at least: a text of more units is too large already.
    const AnsiString Text =
        Length > TClipboard::MaxText ? AnsiString() : Utf8(std::wstring(Units, Length));
    GlobalUnlock(Data);
    if (Length > TClipboard::MaxText || Text.size() > TClipboard::MaxText)
        return Failure(AnsiString(), "Clipboard", "the text is larger than 16 MiB");
    return Text;
}

} // namespace

AnsiString ClipboardText() {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenForUs())
        return AnsiString();
    const HANDLE Data = GetClipboardData(CF_UNICODETEXT);
    const AnsiString Text =
        Data ? TextOf(Data) : Failure(AnsiString(), "GetClipboardData", LastErrorText());
    CloseClipboard();
    return Text;
}

void SetClipboardText(const AnsiString &Text) {
    const std::wstring Units = Wide(Text);
    const size_t Bytes = (Units.size() + 1) * sizeof(wchar_t);
    HGLOBAL Data = GlobalAlloc(GMEM_MOVEABLE, Bytes);
    void *Into = Data ? GlobalLock(Data) : nullptr;
    if (!Into) {
        RecordFailure("GlobalAlloc: " + LastErrorText());
        if (Data)
            GlobalFree(Data);
        return;
    }
    std::memcpy(Into, Units.c_str(), Bytes);
    GlobalUnlock(Data);
    if (!OpenForUs()) {
        GlobalFree(Data);
        return;
    }
    // The system owns the memory once SetClipboardData has taken it.
    if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, Data)) {
        RecordFailure("SetClipboardData: " + LastErrorText());
        GlobalFree(Data);
    }
    CloseClipboard();
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
