// SIGINT and SIGTERM as a quit request while video runs, for the backends whose wait can watch a
// descriptor: the handler only notes the signal and writes to a pipe that wakes the wait.
#include "../Backend.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

volatile sig_atomic_t GQuitSignal = 0;
int GSignalPipe[2] = {-1, -1}; // wakes the wait
struct TCaught {
    int Signal;
    bool Installed;
    struct sigaction Previous;
};
TCaught GCaught[] = {{SIGINT, false, {}}, {SIGTERM, false, {}}};

void OnQuitSignal(int) {
    const int Saved = errno;
    GQuitSignal = 1;
    [[maybe_unused]] const auto Written = write(GSignalPipe[1], "q", 1);
    errno = Saved;
}

} // namespace

void CatchQuitSignals() {
    if (pipe2(GSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        RecordFailure(std::string("No pipe for quit signals: ") + std::strerror(errno));
        GSignalPipe[0] = GSignalPipe[1] = -1;
        return;
    }
    for (TCaught &Caught : GCaught) {
        // Only where nobody has taken the signal: the program's own handler stays.
        struct sigaction Action {};
        Caught.Installed = sigaction(Caught.Signal, nullptr, &Caught.Previous) == 0 &&
                           !(Caught.Previous.sa_flags & SA_SIGINFO) &&
                           Caught.Previous.sa_handler == SIG_DFL;
        if (!Caught.Installed)
            continue;
        Action.sa_handler = OnQuitSignal;
        sigemptyset(&Action.sa_mask);
        Action.sa_flags = SA_RESTART;
        Caught.Installed = sigaction(Caught.Signal, &Action, nullptr) == 0;
    }
}

void ReleaseQuitSignals() {
    for (TCaught &Caught : GCaught)
        if (Caught.Installed)
            sigaction(Caught.Signal, &Caught.Previous, nullptr);
    for (int &End : GSignalPipe) {
        if (End >= 0)
            close(End);
        End = -1;
    }
    GQuitSignal = 0;
}

void DropQuitSignal() {
    GQuitSignal = 0;
    char Drained[16];
    while (GSignalPipe[0] >= 0 && read(GSignalPipe[0], Drained, sizeof Drained) > 0) {
    }
}

bool QuitSignalled() {
    return GQuitSignal != 0;
}

int QuitSignalDescriptor() {
    return GSignalPipe[0];
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
