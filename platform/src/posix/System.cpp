// The user's locale, the program's name and memory advice, as glibc and Linux give them.
#include "../Backend.h"
#include "TavrixGraphics.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <langinfo.h>
#include <sys/mman.h>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

AnsiString AdoptUserLocale() {
    std::setlocale(LC_ALL, "");
    // Text is UTF-8 whatever the user's locale encodes: Xlib converts titles by LC_CTYPE.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    const std::lconv *Conventions = std::localeconv();
    return Conventions && Conventions->decimal_point ? Conventions->decimal_point : "";
}

AnsiString ProgramTitle() {
    return program_invocation_short_name;
}

} // namespace TavrixDetail

// Only whole 2 MiB pages inside the buffer can be advised.
void PreferHugePages(void *Buffer, std::size_t Bytes) {
    constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
    const std::uintptr_t Start = reinterpret_cast<std::uintptr_t>(Buffer);
    const std::uintptr_t First = (Start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t End = (Start + Bytes) & ~(HugePage - 1);
    if (First < End)
        madvise(reinterpret_cast<void *>(First), End - First, MADV_HUGEPAGE);
}

} // namespace Names
} // namespace Tavrix
