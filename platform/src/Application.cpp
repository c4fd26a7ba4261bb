// The application object and what every backend's loop shares: quit, modal input blocking,
// the timer component.
#include "Backend.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace Tavrix {
inline namespace Names {

namespace TavrixDetail {
namespace {

bool GQuit = false;
int GModalDepth = 0;
bool GFailMakeCurrent = false;
bool GExceptionsAtMessage = false; // the loop running handles handlers' exceptions at the message
bool GExceptionBoxOpen = false;    // ShowException's box is open

// The time ShowException's box is open, however it ends.
struct TExceptionBox {
    TExceptionBox() { GExceptionBoxOpen = true; }
    ~TExceptionBox() { GExceptionBoxOpen = false; }
    TExceptionBox(const TExceptionBox &) = delete;
    TExceptionBox &operator=(const TExceptionBox &) = delete;
};

// To the program's own handler when it has set one, else into a box.
void HandOn(Exception &E) {
    if (Application->OnException)
        Application->OnException(E);
    else
        Application->ShowException(&E);
}

} // namespace

TExceptionsAtMessage::TExceptionsAtMessage(bool Handled)
    : FPrevious(std::exchange(GExceptionsAtMessage, Handled)) {}

TExceptionsAtMessage::~TExceptionsAtMessage() {
    GExceptionsAtMessage = FPrevious;
}

// A std::exception becomes an Exception of its what(); one of any other type an Exception with
// an empty message, as the entry point shows one.
void HandleDispatchException() {
    if (!GExceptionsAtMessage)
        throw;
    try {
        throw;
    } catch (Exception &E) {
        HandOn(E);
    } catch (const std::exception &E) {
        const char *What = E.what(); // null from a faulty class is shown as nothing
        Exception Described(What ? What : "");
        HandOn(Described);
    } catch (...) {
        Exception Unknown("");
        HandOn(Unknown);
    }
}

void WriteNoticeLine(const AnsiString &Prefix, const AnsiString &Text) {
    AnsiString Line = Prefix + ": " + Text;
    std::replace(Line.begin(), Line.end(), '\n', ' ');
    std::fprintf(stderr, "%s\n", Line.c_str());
}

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

void EnterModal() {
    ++GModalDepth;
}
void LeaveModal() {
    --GModalDepth;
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
    // The user's locale first: numbers in status texts use its decimal separator, and the
    // window system needs it before it sets any title with non-ASCII text.
    if (const AnsiString Separator = AdoptUserLocale(); !Separator.empty())
        FormatSettings.DecimalSeparator = Separator;
    StartVideo();
}

void TApplication::Run() {
    const TExceptionsAtMessage AtMessage(true);
    if (FMainForm)
        FMainForm->Show();
    while (!GQuit)
        RunLoopTurn(Clock::now() + std::chrono::hours(1));
}

void TApplication::ProcessMessages() {
    const TExceptionsAtMessage AtMessage(true);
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
    if (!VideoReady() || GExceptionBoxOpen) {
        WriteNoticeLine("tavrix", Text);
        return;
    }
    const TExceptionBox Open;
    Backend().RunMessageBox({nullptr, ProgramTitle(), Text, MB_OK});
}

int TScreen::Width() const {
    return Backend().ScreenWidth();
}
int TScreen::Height() const {
    return Backend().ScreenHeight();
}

void ShowMessage(const AnsiString &Msg) {
    Backend().RunMessageBox({nullptr, ProgramTitle(), Msg, MB_OK});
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
    // A handler's exception is the test's to see.
    const TExceptionsAtMessage ToTheTest(false);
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
    Backend().DropQueuedQuit();
    ClearQuit();
}

} // namespace TavrixTesting

} // namespace Names

TScreen *Screen = &GScreen; // outside Names, as its declaration

} // namespace Tavrix
