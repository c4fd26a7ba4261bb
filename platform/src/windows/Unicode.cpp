// UTF-8 on our side, UTF-16 on the system's, and the words behind GetLastError's codes.
#include "../win32/Win32Backend.h"

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

std::wstring Wide(const AnsiString &Text) {
    // The conversion call fails on a length of zero, so empty text returns before it.
    if (Text.empty())
        return std::wstring();
    const int Size = static_cast<int>(Text.size());
    // With no buffer the call only counts UTF-16 units; the explicit size keeps a terminator out:
    // the two bytes of "é" give 1.
    const int Length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, nullptr, 0);
    std::wstring Result(static_cast<size_t>(Length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, Result.data(), Length);
    return Result;
}

AnsiString Utf8(const std::wstring &Text) {
    if (Text.empty())
        return AnsiString();
    const int Size = static_cast<int>(Text.size());
    // Sized in bytes the same way: the single unit of "€" gives 3.
    const int Length =
        WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, nullptr, 0, nullptr, nullptr);
    AnsiString Result(static_cast<size_t>(Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, Result.data(), Length, nullptr, nullptr);
    return Result;
}

AnsiString LastErrorText() {
    // Read before any other call can overwrite the thread's code.
    const DWORD Code = GetLastError();
    wchar_t *Words = nullptr;
    // The system allocates the buffer and stores its address in Words, hence the cast and the
    // LocalFree; inserts such as %1 stay as they are, since no arguments are passed.
    const DWORD Length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Code, 0, reinterpret_cast<wchar_t *>(&Words), 0, nullptr);
    std::wstring Text = Length ? std::wstring(Words, Length) : std::wstring();
    LocalFree(Words);
    // Where nothing else is left, npos + 1 wraps to 0 and the whole text goes.
    Text.erase(Text.find_last_not_of(L" \r\n.") + 1);
    AnsiString Cause = "error " + std::to_string(Code);
    // Code 5 in English gives "error 5 (Access is denied)".
    return Text.empty() ? Cause : Cause + " (" + Utf8(Text) + ")";
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
