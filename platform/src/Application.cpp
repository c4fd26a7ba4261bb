// The application object and the message loop: timers, quit, modal input blocking.
//
// Timers live inside the loop: each turn fires the timers that are due and then waits for
// window events no longer than until the next one is due, so an idle program sleeps.
#include "Backend.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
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

std::vector<TTimerEntry> GTimers;
bool GQuit = false;
int GModalDepth = 0;
bool GFailMakeCurrent = false;

void ScheduleTimer(TTimer *Timer, bool Run) {
    const auto Entry = std::find_if(GTimers.begin(), GTimers.end(),
                                    [Timer](const TTimerEntry &E) { return E.Timer == Timer; });
    if (Entry != GTimers.end())
        GTimers.erase(Entry);
    if (Run)
        GTimers.push_back({Timer, Clock::now() + std::chrono::milliseconds(Timer->Interval())});
}

TTimerEntry *FindTimer(TTimer *Timer) {
    for (auto &Entry : GTimers)
        if (Entry.Timer == Timer)
            return &Entry;
    return nullptr;
}

void FireDueTimers() {
    const auto Now = Clock::now();
    std::vector<TTimer *> Due;
    for (const auto &Entry : GTimers)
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
        Timer->OnTimer()(Timer);
        if (GQuit)
            return;
    }
}

} // namespace

bool InputBlocked() {
    return GModalDepth > 0;
}
void PostQuit() {
    GQuit = true;
}
bool QuitPosted() {
    return GQuit;
}
void ClearQuit() {
    GQuit = false;
}
bool MakeCurrentFails() {
    return GFailMakeCurrent;
}

void RunLoopTurn(Clock::time_point WaitUntil) {
    FireDueTimers();
    if (GQuit)
        return;
    auto Until = WaitUntil;
    for (const auto &Entry : GTimers)
        Until = std::min(Until, Entry.Due);
    const auto Now = Clock::now();
    if (!VideoReady()) {
        if (Until > Now)
            std::this_thread::sleep_for(Until - Now);
        return;
    }
    PumpEvents(Until > Now ? Until - Now : Clock::duration::zero());
}

void EnterModal() {
    ++GModalDepth;
}
void LeaveModal() {
    --GModalDepth;
}
// The program's name, the title of its message boxes.
AnsiString ProgramTitle() {
    return program_invocation_short_name;
}

} // namespace TavrixDetail

using namespace TavrixDetail;

// --- TTimer -------------------------------------------------------------------------------

TTimer::TTimer(TComponent *Owner) : TComponent(Owner) {}

TTimer::~TTimer() {
    ScheduleTimer(this, false);
}

void TTimer::SetEnabled(bool Value) {
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    Update();
}

void TTimer::SetInterval(unsigned Milliseconds) {
    if (Milliseconds == FInterval)
        return;
    FInterval = Milliseconds;
    Update();
}

void TTimer::SetOnTimer(TNotifyEvent Handler) {
    FOnTimer = std::move(Handler);
    Update();
}

// A timer runs while it is enabled, has an interval and a handler; a change restarts its
// interval, as a window timer that is set again.
void TTimer::Update() {
    ScheduleTimer(this, FEnabled && FInterval > 0 && FOnTimer);
}

// --- TApplication -------------------------------------------------------------------------

namespace {
TApplication GApplication;
TScreen GScreen;
} // namespace

TApplication *Application = &GApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
    DestroyComponents();
    StopVideo();
}

void TApplication::Initialize() {
    // The user's locale first: numbers in status texts use its decimal separator, and SDL
    // needs it before it sets any title with non-ASCII text.
    std::setlocale(LC_ALL, "");
    // Text is UTF-8 whatever the user's locale encodes: Xlib converts titles by LC_CTYPE.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    if (const std::lconv *Conventions = std::localeconv();
        Conventions && Conventions->decimal_point && *Conventions->decimal_point)
        FormatSettings.DecimalSeparator = Conventions->decimal_point;
    StartVideo();
}

void TApplication::Run() {
    if (FMainForm)
        FMainForm->Show();
    while (!GQuit)
        RunLoopTurn(Clock::now() + std::chrono::hours(1));
}

void TApplication::ProcessMessages() {
    if (!GQuit)
        RunLoopTurn(Clock::now());
}

void TApplication::Terminate() {
    PostQuit();
}

bool TApplication::Terminated() const {
    return GQuit;
}

void TApplication::ShowException(Exception *E) {
    const AnsiString Text = E ? E->Message() : AnsiString();
    if (!VideoReady()) {
        std::fprintf(stderr, "tavrix: %s\n", Text.c_str());
        return;
    }
    RunMessageBox({nullptr, ProgramTitle(), Text, MB_OK});
}

int TScreen::Width() const {
    return ScreenWidth();
}
int TScreen::Height() const {
    return ScreenHeight();
}

void ShowMessage(const AnsiString &Msg) {
    RunMessageBox({nullptr, ProgramTitle(), Msg, MB_OK});
}

// --- Test hooks ---------------------------------------------------------------------------

namespace TavrixTesting {

void FailMakeCurrent(bool Fail) {
    GFailMakeCurrent = Fail;
}

void UseVideoDriver(const char *Name) {
    TavrixDetail::UseVideoDriver(Name);
}

bool RunUntil(const std::function<bool()> &Done, std::chrono::milliseconds Timeout) {
    const auto Deadline = Clock::now() + Timeout;
    while (!Done()) {
        if (GQuit || Clock::now() >= Deadline)
            return false;
        // Short waits, so that Done is asked again soon after anything happened.
        RunLoopTurn(std::min(Deadline, Clock::now() + std::chrono::milliseconds(5)));
    }
    return true;
}

void ClearQuitMessage() {
    ClearQuit();
}

} // namespace TavrixTesting

} // namespace Names

TScreen *Screen = &GScreen; // outside Names, as its declaration

} // namespace Tavrix
