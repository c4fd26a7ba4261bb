// TRegularFile on POSIX: an open that cannot block, the type checked on the descriptor.
#include "../Backend.h"
#include "TavrixGraphics.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavrix {
inline namespace Names {

// O_NONBLOCK: opening a FIFO for reading returns at once, writer or not, and a device cannot
// hold the open; O_NOCTTY: a terminal never becomes the program's. Neither changes how a
// regular file reads.
TRegularFile::TRegularFile(const AnsiString &FileName) : FName(FileName) {
    const int Descriptor = open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Descriptor < 0) {
        const int Error = errno;
        if (Error == ENOENT || Error == ENOTDIR)
            TavrixDetail::ThrowFailure(FileName + " does not exist");
        if (Error == ENXIO || Error == ENODEV) // a socket, a device without its driver
            TavrixDetail::ThrowFailure(FileName + " is not a regular file");
        TavrixDetail::ThrowFailure("Cannot open " + FileName + ": " + std::strerror(Error));
    }
    struct stat Status;
    if (fstat(Descriptor, &Status) != 0 || !S_ISREG(Status.st_mode)) {
        close(Descriptor);
        TavrixDetail::ThrowFailure(FileName + " is not a regular file");
    }
    FHandle = Descriptor;
    FBytes = static_cast<std::uint64_t>(Status.st_size);
}

TRegularFile::~TRegularFile() {
    if (!FData)
        close(static_cast<int>(FHandle));
}

std::size_t TRegularFile::ReadAt(void *Buffer, std::size_t Count, std::uint64_t Offset) {
    auto *Bytes = static_cast<char *>(Buffer);
    std::size_t Done = 0;
    while (Done < Count) {
        const ssize_t Read = pread(static_cast<int>(FHandle), Bytes + Done, Count - Done,
                                   static_cast<off_t>(Offset + Done));
        if (Read == 0)
            break; // the file has shrunk since it was opened
        if (Read < 0) {
            if (errno == EINTR)
                continue;
            TavrixDetail::ThrowFailure("Cannot read " + FName + ": " + std::strerror(errno));
        }
        Done += static_cast<std::size_t>(Read);
    }
    return Done;
}

} // namespace Names
} // namespace Tavrix
