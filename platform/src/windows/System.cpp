// The user's locale, the program's name and memory advice, as Windows gives them.
#include "../win32/Win32Backend.h"
#include "TavrixGraphics.h"

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

// Windows keeps the user's number format apart from the C runtime's locale, which only the
// runtime's own formatting would read: the separator is all that the program takes.
AnsiString AdoptUserLocale() {
    wchar_t Separator[8] = {};
    const int Length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, Separator,
                                       static_cast<int>(sizeof Separator / sizeof *Separator));
    return Length > 1 ? Utf8(std::wstring(Separator, static_cast<size_t>(Length - 1)))
                      : AnsiString();
}

AnsiString ProgramTitle() {
    std::wstring Path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD Length =
            GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
        if (Length < Path.size()) {
            Path.resize(Length);
            break;
        }
        Path.resize(Path.size() * 2); // cut short: the path is longer than the buffer
    }
    const size_t NameAt = Path.find_last_of(L"\\/") + 1; // npos + 1 is 0: no folder
    std::wstring Name = Path.substr(NameAt);
    if (const size_t Dot = Name.find_last_of(L'.'); Dot != std::wstring::npos && Dot > 0)
        Name.resize(Dot);
    return Utf8(Name);
}

} // namespace TavrixDetail

// Windows gives large pages only to processes holding SeLockMemoryPrivilege, and only through
// VirtualAlloc: there is nothing to advise for memory that is already there.
void PreferHugePages(void *, std::size_t) {}

} // namespace Names
} // namespace Tavrix
