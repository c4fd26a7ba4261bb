// TRegularFile's reads, which stop at the size the file had, and its content held in memory;
// the system's part (posix/, windows/) opens the file and reads at an offset.
#include "TavrixGraphics.h"

#include <algorithm>
#include <cstring>

namespace Tavrix {
inline namespace Names {

TRegularFile::TRegularFile(const AnsiString &Name, const std::uint8_t *Data, std::size_t Size)
    : FName(Name), FData(Data), FBytes(Size) {}

std::size_t TRegularFile::Read(void *Buffer, std::size_t Count) {
    if (FPosition >= FBytes)
        return 0;
    const auto Wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(Count, FBytes - FPosition));
    if (FData) {
        std::memcpy(Buffer, FData + FPosition, Wanted);
        FPosition += Wanted;
        return Wanted;
    }
    const std::size_t Read = ReadAt(Buffer, Wanted, FPosition);
    FPosition += Read;
    return Read;
}

} // namespace Names
} // namespace Tavrix
