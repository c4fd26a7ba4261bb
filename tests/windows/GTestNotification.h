// GoogleTest's Notification on a Win32 event, given to every file that includes GoogleTest:
// its own needs std::mutex, which MinGW's win32 thread model lacks.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : FEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(FEvent); }
    Notification(const Notification &) = delete;
    Notification &operator=(const Notification &) = delete;

    // Lets every waiter go, now and later.
    void Notify() { SetEvent(FEvent); }
    // Returns once Notify has been called.
    void WaitForNotification() { WaitForSingleObject(FEvent, INFINITE); }

private:
    HANDLE FEvent;
};

} // namespace internal
} // namespace testing
