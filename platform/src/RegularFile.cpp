// TRegularFile's reads, which stop at the size the file had; the system's part (posix/,
// windows/) opens the file and reads at an offset.
#include "TavrixGraphics.h"

#include <algorithm>

namespace Tavrix {
inline namespace Names {

std::size_t TRegularFile::Read(void *Buffer, std::size_t Count) {
    if (FPosition >= FBytes)
        return 0;
    const std::size_t Read =
        ReadAt(Buffer, static_cast<std::size_t>(std::min<std::uint64_t>(Count, FBytes - FPosition)),
               FPosition);
    FPosition += Read;
    return Read;
}

} // namespace Names
} // namespace Tavrix
