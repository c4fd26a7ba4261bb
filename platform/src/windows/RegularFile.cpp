// TRegularFile on Windows: the type checked on the opened handle, never by the name.
#include "../win32/Win32Backend.h"
#include "TavrixGraphics.h"

#include <algorithm>

namespace Tavrix {
inline namespace Names {

// Backup semantics let a directory open, so that it is told apart from a missing file; a pipe
// or a console opens without waiting and is refused by the handle's type.
TRegularFile::TRegularFile(const AnsiString &FileName) : FName(FileName) {
    const HANDLE File = CreateFileW(TavrixDetail::Wide(FileName).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (File == INVALID_HANDLE_VALUE) {
        const DWORD Error = GetLastError();
        if (Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ||
            Error == ERROR_INVALID_NAME)
            TavrixDetail::ThrowFailure(FileName + " does not exist");
        TavrixDetail::ThrowFailure("Cannot open " + FileName + ": " +
                                   TavrixDetail::LastErrorText());
    }
    BY_HANDLE_FILE_INFORMATION Information;
    if (GetFileType(File) != FILE_TYPE_DISK || !GetFileInformationByHandle(File, &Information) ||
        (Information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(File);
        TavrixDetail::ThrowFailure(FileName + " is not a regular file");
    }
    FHandle = reinterpret_cast<std::intptr_t>(File);
    FBytes = std::uint64_t{Information.nFileSizeHigh} << 32 | Information.nFileSizeLow;
}

TRegularFile::~TRegularFile() {
    if (!FData)
        CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

std::size_t TRegularFile::ReadAt(void *Buffer, std::size_t Count, std::uint64_t Offset) {
    auto *Bytes = static_cast<char *>(Buffer);
    std::size_t Done = 0;
    while (Done < Count) {
        OVERLAPPED At{};
        At.Offset = static_cast<DWORD>(Offset + Done);
        At.OffsetHigh = static_cast<DWORD>((Offset + Done) >> 32);
        const DWORD Wanted = static_cast<DWORD>(std::min<std::size_t>(Count - Done, 1u << 30));
        DWORD Read = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(FHandle), Bytes + Done, Wanted, &Read, &At) &&
            GetLastError() != ERROR_HANDLE_EOF)
            TavrixDetail::ThrowFailure("Cannot read " + FName + ": " +
                                       TavrixDetail::LastErrorText());
        if (Read == 0)
            break; // the file has shrunk since it was opened
        Done += Read;
    }
    return Done;
}

} // namespace Names
} // namespace Tavrix
