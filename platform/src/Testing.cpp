// The testing header's answerer, before-swap hook and logs, and input sent through a form's
// hook with a set of modifiers.
#include "Backend.h"
#include "TavrixGraphics.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Tavrix {
// Lets a test answer message boxes, watch frames before they are swapped and send input to a form.
// One answerer, one hook and one frame log are current at a time, held in the globals below, and
// installing another replaces the one before without remembering it. Input goes straight to the
// form's Perform, with the modifiers overridden for the length of the call.
inline namespace Names {
namespace TavrixDetail {
namespace {

using TavrixTesting::TBoxLog;
using TavrixTesting::TFrameLog;

TavrixTesting::TBoxAnswerer GAnswerer;
TBoxLog *GBoxLog = nullptr; // the log that GAnswerer records into, if it is one
std::function<void()> GBeforeSwap;
TFrameLog *GFrameLog = nullptr;
int GMakeCurrentCalls = 0;

constexpr WPARAM MouseButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;

// Modifier flags are refused here because the senders derive them from Shift, which also feeds the
// override; the two could otherwise disagree.
void CheckButtons(const char *Call, WPARAM Buttons) {
    if (Buttons & ~MouseButtons)
        throw Exception(std::string(Call) +
                        ": Buttons takes MK_LBUTTON, MK_RBUTTON and MK_MBUTTON only; the "
                        "modifiers go in Shift");
}

} // namespace

const TavrixTesting::TBoxAnswerer &BoxAnswerer() {
    return GAnswerer;
}

void CountMakeCurrent() {
    ++GMakeCurrentCalls;
}

// The hook runs first, so whatever it draws is in the captured frame, and a log it installs
// already counts this one. Frames count even when Capture is off.
void BeforeSwap() {
    if (GBeforeSwap)
        GBeforeSwap();
    if (!GFrameLog)
        return;
    ++GFrameLog->Count;
    if (GFrameLog->Capture)
        ReadBackBuffer(GFrameLog->Width, GFrameLog->Height, GFrameLog->Rgba);
}

} // namespace TavrixDetail

namespace TavrixTesting {

using namespace TavrixDetail;

// Forgets the current log as well, so that log's destructor will not remove the new answerer.
void SetBoxAnswerer(TBoxAnswerer Answerer) {
    GAnswerer = std::move(Answerer);
    GBoxLog = nullptr;
}

int MakeCurrentCalls() {
    return GMakeCurrentCalls;
}

void SetBeforeSwap(std::function<void()> Hook) {
    GBeforeSwap = std::move(Hook);
}

TBoxLog::TBoxLog() {
    Install();
}

TBoxLog::~TBoxLog() {
    // The answerer holds a pointer to this log and must go with it, but one installed later stays.
    if (GBoxLog == this)
        SetBoxAnswerer(nullptr);
}

void TBoxLog::Install() {
    SetBoxAnswerer([this](const TShownBox &Box) {
        Shown.push_back(Box);
        Texts.push_back(Box.Text);
        return true;
    });
    // Must follow SetBoxAnswerer, which clears GBoxLog.
    GBoxLog = this;
}

void TBoxLog::Clear() {
    Shown.clear();
    Texts.clear();
}

TFrameLog::TFrameLog() {
    Install();
}

TFrameLog::~TFrameLog() {
    if (GFrameLog == this)
        GFrameLog = nullptr;
}

void TFrameLog::Install() {
    GFrameLog = this;
}

// With the size at 0, PixelAt throws for every position until a frame is captured again.
void TFrameLog::Reset() {
    Count = 0;
    Width = Height = 0;
    Rgba.clear();
}

TColor TFrameLog::PixelAt(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= Width || Y >= Height)
        throw Exception("The pixel (" + std::to_string(X) + ", " + std::to_string(Y) +
                        ") lies outside the " + std::to_string(Width) + " x " +
                        std::to_string(Height) + " frame read");
    // Four bytes per pixel, rows without padding: (1, 2) in a frame 10 wide starts at byte 84. Red
    // lands in the lowest byte and alpha is dropped.
    const size_t At = (static_cast<size_t>(Y) * Width + X) * 4;
    return Rgba[At] | Rgba[At + 1] << 8 | Rgba[At + 2] << 16;
}

// Sends the key-down, then the characters the US layout types for it, whatever the key-down
// returned; the result is the key-down's. No key-up follows. Ctrl+Alt counts as an ordinary key,
// not a system one, and yields no characters.
LRESULT SendKey(TCustomForm &Form, WORD Key, TShiftState Shift) {
    const bool Alt = Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl); // Ctrl+Alt: AltGr
    const TModifierOverride Held(Shift);
    const LPARAM Data = KeyData(0, Alt, false, true);
    const LRESULT Result = Form.Perform(KeyMessage(Key, Alt, true), Key, Data);
    for (const char16_t Unit : UsLayoutKeyCharacters(Key, Shift))
        Form.Perform(Alt ? WM_SYSCHAR : WM_CHAR, Unit, Data);
    return Result;
}

LRESULT SendMouse(TCustomForm &Form, UINT Msg, int X, int Y, WPARAM Buttons, TShiftState Shift) {
    // The wheel messages are numbered just past WM_MBUTTONDBLCLK, so the range excludes them.
    if (Msg < WM_MOUSEMOVE || Msg > WM_MBUTTONDBLCLK)
        throw Exception("SendMouse sends WM_MOUSEMOVE and the button messages; the wheel's go "
                        "through SendWheel");
    CheckButtons("SendMouse", Buttons);
    // Stays in force until Perform has returned, and the previous set comes back even if it
    // throws.
    const TModifierOverride Held(Shift);
    return Form.Perform(Msg, Buttons | ModifierFlags(Shift), PointParam(X, Y));
}

LRESULT SendWheel(TCustomForm &Form, UINT Msg, int Delta, int X, int Y, WPARAM Buttons,
                  TShiftState Shift) {
    if (Msg != WM_MOUSEWHEEL && Msg != WM_MOUSEHWHEEL)
        throw Exception("SendWheel sends WM_MOUSEWHEEL and WM_MOUSEHWHEEL only");
    CheckButtons("SendWheel", Buttons);
    const TModifierOverride Held(Shift);
    // Delta travels as a signed 16-bit high word above the flags: -120 becomes 0xFF88.
    return Form.Perform(Msg, WheelParam(Buttons | ModifierFlags(Shift), Delta), PointParam(X, Y));
}

} // namespace TavrixTesting
} // namespace Names
} // namespace Tavrix
