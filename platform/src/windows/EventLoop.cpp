// One turn of the loop and the timers, which are thread timers of the UI thread: the system
// puts a tick in the queue when one is due (never more than one waiting, so no burst follows a
// slow frame), and whichever loop reads the queue runs it, a message box's included.
#include "../win32/Win32Backend.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

// Below, the name is the system's function again; ours is qualified.
#undef PostQuitMessage

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

struct TTimerEntry {
    TTimer *Timer;
    UINT_PTR Id;
};

// Never destroyed: the application object destroys its forms, and their timers, at exit, when
// the statics of other files may be gone already.
std::vector<TTimerEntry> &Timers() {
    static auto *const Entries = new std::vector<TTimerEntry>;
    return *Entries;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR Id, DWORD) {
    const auto Entry = std::find_if(Timers().begin(), Timers().end(),
                                    [Id](const TTimerEntry &E) { return E.Id == Id; });
    if (Entry == Timers().end())
        return;
    // The next tick counts from this one, as the interval promises: set again, the timer
    // starts its interval anew instead of keeping the old schedule.
    TTimer *Timer = Entry->Timer;
    Entry->Id = SetTimer(nullptr, Id, Timer->Interval(), Tick);
    if (!Entry->Id) {
        RecordFailure("SetTimer: " + LastErrorText());
        KillTimer(nullptr, Id);
        Timers().erase(Entry);
    }
    try {
        Timer->OnTimer()(Timer);
    } catch (...) {
        HandleOrKeepException();
    }
}

std::exception_ptr &KeptException() {
    static std::exception_ptr Kept;
    return Kept;
}

// Handles every message waiting, each timer's tick once at most; false when there was none. A
// handler slower than its interval leaves its timer due again as it returns, and the system
// would hand out that tick again and again: the turn ends at a second tick of a timer, left
// in the queue for the next turn, or the caller of the loop (ProcessMessages, a deadline, a
// box's answer) would never be reached again.
bool HandleQueue() {
    bool Any = false;
    std::vector<std::pair<HWND, WPARAM>> Ticked;
    MSG Message;
    while (PeekMessageW(&Message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (Message.message == WM_TIMER &&
            std::find(Ticked.begin(), Ticked.end(), std::pair(Message.hwnd, Message.wParam)) !=
                Ticked.end())
            break;
        if (!PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE))
            break;
        Any = true;
        if (Message.message == WM_QUIT) {
            PostQuit();
            return true;
        }
        if (Message.message == WM_TIMER)
            Ticked.emplace_back(Message.hwnd, Message.wParam);
        TranslateMessage(&Message);
        DispatchMessageW(&Message);
        RethrowKept();
        if (QuitPosted())
            return true;
    }
    return Any;
}

} // namespace

void HandleOrKeepException() {
    try {
        HandleDispatchException();
    } catch (...) {
        KeepException();
    }
}

void KeepException() {
    if (!KeptException())
        KeptException() = std::current_exception();
}

void RethrowKept() {
    if (std::exception_ptr Kept = std::exchange(KeptException(), nullptr))
        std::rethrow_exception(Kept);
}

void ScheduleTimer(TTimer *Timer, bool Run) {
    const auto Entry = std::find_if(Timers().begin(), Timers().end(),
                                    [Timer](const TTimerEntry &E) { return E.Timer == Timer; });
    if (Entry != Timers().end()) {
        KillTimer(nullptr, Entry->Id);
        Timers().erase(Entry);
    }
    if (!Run)
        return;
    const UINT_PTR Id = SetTimer(nullptr, 0, Timer->Interval(), Tick);
    if (Id)
        Timers().push_back({Timer, Id});
    else
        RecordFailure("SetTimer: " + LastErrorText());
}

void RunLoopTurn(Clock::time_point WaitUntil) {
    if (HandleQueue() || QuitPosted())
        return;
    const auto Now = Clock::now();
    if (WaitUntil <= Now)
        return;
    // Whole milliseconds, rounded up: waking early would only wait again.
    const auto Wait = std::chrono::ceil<std::chrono::milliseconds>(WaitUntil - Now).count();
    const DWORD Timeout = static_cast<DWORD>(std::min<long long>(Wait, INFINITE - 1));
    MsgWaitForMultipleObjectsEx(0, nullptr, Timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    HandleQueue();
}

void DropQueuedQuit() {
    MSG Message;
    while (PeekMessageW(&Message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

} // namespace TavrixDetail
} // namespace Names

// The system's quit with the layer's part: the quit flag, which Application->Terminated() reads.
namespace Win32 {

void PostQuitMessage(int ExitCode) {
    TavrixDetail::PostQuit();
    ::PostQuitMessage(ExitCode);
}

} // namespace Win32
} // namespace Tavrix
