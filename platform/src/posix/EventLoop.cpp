// One turn of the loop on a system without Win32, with the timers that live inside it: each turn
// fires the timers that are due and then waits for window events no longer than until the next one
// is due, so an idle program sleeps.
#include "../Backend.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

struct TTimerEntry {
    TTimer *Timer;
    Clock::time_point Due;
};

// Never destroyed: the application object destroys its forms, and their timers, at exit, when
// the statics of other files may be gone already.
std::vector<TTimerEntry> &Timers() {
    static auto *const Entries = new std::vector<TTimerEntry>;
    return *Entries;
}

TTimerEntry *FindTimer(TTimer *Timer) {
    for (auto &Entry : Timers())
        if (Entry.Timer == Timer)
            return &Entry;
    return nullptr;
}

void FireDueTimers() {
    const auto Now = Clock::now();
    std::vector<TTimer *> Due;
    for (const auto &Entry : Timers())
        if (Entry.Due <= Now)
            Due.push_back(Entry.Timer);
    for (TTimer *Timer : Due) {
        // An earlier handler may have stopped or destroyed this timer.
        TTimerEntry *Entry = FindTimer(Timer);
        if (!Entry)
            continue;
        // The next tick counts from this one: no burst to catch up after a slow frame, and
        // never two ticks closer together than the interval.
        Entry->Due = Clock::now() + std::chrono::milliseconds(Timer->Interval());
        try {
            Timer->OnTimer()(Timer);
        } catch (...) {
            HandleDispatchException();
        }
        if (QuitPosted())
            return;
    }
}

} // namespace

void ScheduleTimer(TTimer *Timer, bool Run) {
    const auto Entry = std::find_if(Timers().begin(), Timers().end(),
                                    [Timer](const TTimerEntry &E) { return E.Timer == Timer; });
    if (Entry != Timers().end())
        Timers().erase(Entry);
    if (Run)
        Timers().push_back({Timer, Clock::now() + std::chrono::milliseconds(Timer->Interval())});
}

void RunLoopTurn(Clock::time_point WaitUntil) {
    FireDueTimers();
    if (QuitPosted())
        return;
    auto Until = WaitUntil;
    for (const auto &Entry : Timers())
        Until = std::min(Until, Entry.Due);
    const auto Now = Clock::now();
    if (!VideoReady()) {
        if (Until > Now)
            std::this_thread::sleep_for(Until - Now);
        return;
    }
    WglBackend().PumpEvents(Until > Now ? Until - Now : Clock::duration::zero());
}

TWglBackend &WglBackend() {
    return static_cast<TWglBackend &>(Backend());
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
