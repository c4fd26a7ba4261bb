// Message parameters as Win32 packs them, the modifiers a test sends its message with, and the
// cause of the last failure: the same for every backend.
#include "Backend.h"

#include <algorithm>
#include <cmath>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {
std::optional<TShiftState> GInjectedMods; // the set of a message a test is sending
// Never destroyed: a form destroyed at exit may still record why a call failed.
AnsiString &LastFailure() {
    static auto *const Cause = new AnsiString;
    return *Cause;
}
} // namespace

UINT KeyMessage(WORD Key, bool Alt, bool Down) {
    // Alt combinations and F10 are system keys, as on Win32.
    const bool System = Alt || Key == VK_F10;
    return Down ? (System ? WM_SYSKEYDOWN : WM_KEYDOWN) : (System ? WM_SYSKEYUP : WM_KEYUP);
}

LPARAM KeyData(unsigned ScanCode, bool Alt, bool Repeat, bool Down) {
    LPARAM Data = 1 | (static_cast<LPARAM>(ScanCode & 0xFF) << 16);
    if (Alt)
        Data |= LPARAM(1) << 29;
    if (Repeat || !Down)
        Data |= LPARAM(1) << 30;
    if (!Down)
        Data |= LPARAM(1) << 31;
    return Data;
}

WPARAM ModifierFlags(TShiftState Shift) {
    return (Shift.Contains(ssShift) ? MK_SHIFT : 0) | (Shift.Contains(ssCtrl) ? MK_CONTROL : 0);
}

// Positions outside the window during a drag become 16-bit two's-complement words.
LPARAM PointParam(int X, int Y) {
    return MAKELPARAM(static_cast<WORD>(X & 0xFFFF), static_cast<WORD>(Y & 0xFFFF));
}

WPARAM WheelParam(WPARAM Flags, int Delta) {
    return MAKEWPARAM(static_cast<WORD>(Flags), static_cast<WORD>(static_cast<short>(Delta)));
}

// The slack keeps ten steps of 0.1 one notch in spite of the rounding of their sum. A device
// that reports nonsense (not a number, or millions of notches at once) must not make the
// program deliver messages for ever: such a step is cut to MaxWheelNotches, its rest dropped.
int WholeNotches(double &Remainder, double Step) {
    constexpr double Slack = 1e-4;
    if (Step == 0 || !std::isfinite(Step))
        return 0;
    if ((Step > 0) != (Remainder > 0))
        Remainder = 0;
    Remainder += Step;
    const double Whole = std::trunc(Remainder + (Remainder > 0 ? Slack : -Slack));
    Remainder -= Whole;
    if (std::fabs(Whole) > MaxWheelNotches) {
        Remainder = 0;
        return Whole > 0 ? MaxWheelNotches : -MaxWheelNotches;
    }
    return static_cast<int>(Whole);
}

void DeliverWheelNotches(int Notches, const std::function<bool(int Delta)> &Deliver) {
    const int Delta = Notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA;
    for (int Notch = 0; Notch != Notches; Notch += Notches > 0 ? 1 : -1)
        if (!Deliver(Delta))
            return;
}

std::optional<TShiftState> InjectedModifiers() {
    return GInjectedMods;
}

TModifierOverride::TModifierOverride(std::optional<TShiftState> Shift)
    : FPrevious(std::exchange(GInjectedMods, Shift)) {}

TModifierOverride::~TModifierOverride() {
    GInjectedMods = FPrevious;
}

void RecordFailure(const AnsiString &Cause) {
    AnsiString &Kept = LastFailure();
    Kept = Cause;
    std::replace(Kept.begin(), Kept.end(), '\n', ' ');
}

void ThrowFailure(const AnsiString &Cause) {
    RecordFailure(Cause);
    throw Exception(Cause);
}

} // namespace TavrixDetail

AnsiString LastPlatformError() {
    return TavrixDetail::LastFailure();
}

void ClearPlatformError() {
    TavrixDetail::LastFailure().clear();
}

void RecordPlatformError(const AnsiString &Cause) {
    TavrixDetail::RecordFailure(Cause);
}

} // namespace Names
} // namespace Tavrix
