// Key presses as Win32 delivers them: virtual-key codes, system keys, the key's lParam, and the
// characters that TranslateMessage makes of a key-down (WM_CHAR, WM_SYSCHAR), from X's key
// events and the input method's text.
//
// Keys that Win32 names by their place on the keyboard are found by their X keycode (evdev's
// code + 8, the keycodes of every X server on Linux); letters and a few others follow the
// layout's symbol, as on Win32. The lParam's scan code is the key's USB usage, as the SDL2
// backend gives it for the same key. A held key repeats as key-downs alone, as Win32 sends them:
// XKB's detectable auto-repeat keeps the server from sending a key-up before each, and the keys
// held tell a repeat from a new press. A server without it sends a key-up and a key-down at the
// same time for each repeat: the pair is one repeated key-down.
#include "X11Backend.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <array>
#include <bitset>
#include <cstdlib>
#include <optional>
#include <string>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

// A key by its place: its X keycode, its USB usage, the virtual key Win32 gives it on every
// layout (Placed), or where the layout's symbol names none (Fallback).
struct TPlacedKey {
    unsigned char Keycode, Usage;
    WORD Placed, Fallback;
};

constexpr TPlacedKey PlacedKeys[] = {
    {9, 41, VK_ESCAPE, 0},
    {10, 30, '1', 0},
    {11, 31, '2', 0},
    {12, 32, '3', 0},
    {13, 33, '4', 0},
    {14, 34, '5', 0},
    {15, 35, '6', 0},
    {16, 36, '7', 0},
    {17, 37, '8', 0},
    {18, 38, '9', 0},
    {19, 39, '0', 0},
    {20, 45, 0, VK_OEM_MINUS},
    {21, 46, 0, VK_OEM_PLUS},
    {22, 42, 0, 0}, // BackSpace
    {23, 43, 0, 0}, // Tab
    {24, 20, 0, 'Q'},
    {25, 26, 0, 'W'},
    {26, 8, 0, 'E'},
    {27, 21, 0, 'R'},
    {28, 23, 0, 'T'},
    {29, 28, 0, 'Y'},
    {30, 24, 0, 'U'},
    {31, 12, 0, 'I'},
    {32, 18, 0, 'O'},
    {33, 19, 0, 'P'},
    {34, 47, 0, VK_OEM_4},
    {35, 48, 0, VK_OEM_6},
    {36, 40, VK_RETURN, 0},
    {37, 224, 0, 0}, // left Ctrl
    {38, 4, 0, 'A'},
    {39, 22, 0, 'S'},
    {40, 7, 0, 'D'},
    {41, 9, 0, 'F'},
    {42, 10, 0, 'G'},
    {43, 11, 0, 'H'},
    {44, 13, 0, 'J'},
    {45, 14, 0, 'K'},
    {46, 15, 0, 'L'},
    {47, 51, 0, VK_OEM_1},
    {48, 52, 0, VK_OEM_7},
    {49, 53, 0, VK_OEM_3},
    {50, 225, 0, 0}, // left Shift
    {51, 49, 0, VK_OEM_5},
    {52, 29, 0, 'Z'},
    {53, 27, 0, 'X'},
    {54, 6, 0, 'C'},
    {55, 25, 0, 'V'},
    {56, 5, 0, 'B'},
    {57, 17, 0, 'N'},
    {58, 16, 0, 'M'},
    {59, 54, 0, VK_OEM_COMMA},
    {60, 55, 0, VK_OEM_PERIOD},
    {61, 56, 0, VK_OEM_2},
    {62, 229, 0, 0}, // right Shift
    {63, 85, VK_MULTIPLY, 0},
    {64, 226, 0, 0}, // left Alt
    {65, 44, 0, 0},  // space
    {66, 57, VK_CAPITAL, 0},
    {67, 58, VK_F1, 0},
    {68, 59, VK_F2, 0},
    {69, 60, VK_F3, 0},
    {70, 61, VK_F4, 0},
    {71, 62, VK_F5, 0},
    {72, 63, VK_F6, 0},
    {73, 64, VK_F7, 0},
    {74, 65, VK_F8, 0},
    {75, 66, VK_F9, 0},
    {76, 67, VK_F10, 0},
    {77, 83, VK_NUMLOCK, 0},
    {78, 71, VK_SCROLL, 0},
    {79, 95, VK_NUMPAD7, 0},
    {80, 96, VK_NUMPAD8, 0},
    {81, 97, VK_NUMPAD9, 0},
    {82, 86, VK_SUBTRACT, 0},
    {83, 92, VK_NUMPAD4, 0},
    {84, 93, VK_NUMPAD5, 0},
    {85, 94, VK_NUMPAD6, 0},
    {86, 87, VK_ADD, 0},
    {87, 89, VK_NUMPAD1, 0},
    {88, 90, VK_NUMPAD2, 0},
    {89, 91, VK_NUMPAD3, 0},
    {90, 98, VK_NUMPAD0, 0},
    {91, 99, VK_DECIMAL, 0},
    {94, 100, 0, VK_OEM_102}, // the ISO key beside the left Shift
    {95, 68, VK_F11, 0},
    {96, 69, VK_F12, 0},
    {104, 88, VK_RETURN, 0}, // the keypad's Enter
    {105, 228, 0, 0},        // right Ctrl
    {106, 84, VK_DIVIDE, 0},
    {107, 70, VK_SNAPSHOT, 0},
    {108, 230, 0, 0}, // right Alt
    {110, 74, 0, 0},  // Home
    {111, 82, 0, 0},  // Up
    {112, 75, 0, 0},  // Page Up
    {113, 80, 0, 0},  // Left
    {114, 79, 0, 0},  // Right
    {115, 77, 0, 0},  // End
    {116, 81, 0, 0},  // Down
    {117, 78, 0, 0},  // Page Down
    {118, 73, 0, 0},  // Insert
    {119, 76, 0, 0},  // Delete
    {127, 72, VK_PAUSE, 0},
    {133, 227, VK_LWIN, 0},
    {134, 231, VK_RWIN, 0},
    {135, 101, VK_APPS, 0},
    {191, 104, VK_F13, 0},
    {192, 105, VK_F14, 0},
    {193, 106, VK_F15, 0},
    {194, 107, VK_F16, 0},
    {195, 108, VK_F17, 0},
    {196, 109, VK_F18, 0},
    {197, 110, VK_F19, 0},
    {198, 111, VK_F20, 0},
    {199, 112, VK_F21, 0},
    {200, 113, VK_F22, 0},
    {201, 114, VK_F23, 0},
    {202, 115, VK_F24, 0},
};

// The placed key of a keycode; all zero for a keycode that no key of a PC keyboard has.
const TPlacedKey &PlacedKey(unsigned Keycode) {
    static const auto Table = [] {
        std::array<TPlacedKey, 256> Keys{};
        for (const TPlacedKey &Key : PlacedKeys)
            Keys[Key.Keycode] = Key;
        return Keys;
    }();
    return Table[Keycode & 0xFF];
}

// The keypad's digits and decimal point.
bool IsKeypadDigit(WORD Key) {
    return (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9) || Key == VK_DECIMAL;
}

// With NumLock off the keypad is a second set of navigation keys, as on Win32.
WORD KeypadNavigationKey(WORD Digit) {
    switch (Digit) {
    case VK_NUMPAD1: return VK_END;
    case VK_NUMPAD2: return VK_DOWN;
    case VK_NUMPAD3: return VK_NEXT;
    case VK_NUMPAD4: return VK_LEFT;
    case VK_NUMPAD5: return VK_CLEAR;
    case VK_NUMPAD6: return VK_RIGHT;
    case VK_NUMPAD7: return VK_HOME;
    case VK_NUMPAD8: return VK_UP;
    case VK_NUMPAD9: return VK_PRIOR;
    case VK_NUMPAD0: return VK_INSERT;
    case VK_DECIMAL: return VK_DELETE;
    default: return Digit;
    }
}

// The modifier bits that the keymap binds the symbol's keys to, from Xlib's copy of the keymap.
unsigned MaskOf(Display *Server, KeySym Symbol, unsigned Otherwise) {
    const unsigned Mask = XkbKeysymToModifiers(Server, Symbol);
    return Mask ? Mask : Otherwise;
}

unsigned NumLockMask(Display *Server) {
    return MaskOf(Server, XK_Num_Lock, Mod2Mask);
}

// The level-three shift (AltGr on layouts that have it) and the older Mode_switch.
unsigned Level3Mask(Display *Server) {
    return MaskOf(Server, XK_ISO_Level3_Shift, 0) | MaskOf(Server, XK_Mode_switch, 0);
}

// The virtual key of the layout's symbol for the key (its first, unshifted one).
WORD SymbolKey(KeySym Symbol) {
    if (Symbol >= XK_a && Symbol <= XK_z)
        return static_cast<WORD>('A' + (Symbol - XK_a));
    switch (Symbol) {
    case XK_equal:
    case XK_plus: return VK_OEM_PLUS;
    case XK_minus: return VK_OEM_MINUS;
    case XK_comma: return VK_OEM_COMMA;
    case XK_period: return VK_OEM_PERIOD;
    case XK_space: return VK_SPACE;
    case XK_Tab:
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_BackSpace: return VK_BACK;
    case XK_Left: return VK_LEFT;
    case XK_Right: return VK_RIGHT;
    case XK_Up: return VK_UP;
    case XK_Down: return VK_DOWN;
    case XK_Home: return VK_HOME;
    case XK_End: return VK_END;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_Insert: return VK_INSERT;
    case XK_Delete: return VK_DELETE;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_ISO_Level3_Shift: return VK_MENU;
    default: return 0;
    }
}

// The Win32 virtual-key code of the key, 0 for a key that Win32 has none for.
WORD VirtualKey(XKeyEvent &Event) {
    const TPlacedKey &Placed = PlacedKey(Event.keycode);
    if (IsKeypadDigit(Placed.Placed))
        return (Event.state & NumLockMask(Event.display)) ? Placed.Placed
                                                          : KeypadNavigationKey(Placed.Placed);
    if (Placed.Placed == VK_PAUSE && (Event.state & ControlMask))
        return VK_CANCEL; // Ctrl+Break
    if (Placed.Placed)
        return Placed.Placed;
    if (const WORD Key = SymbolKey(XLookupKeysym(&Event, 0)))
        return Key;
    // A layout without Latin letters still has letter keys where Win32 would report them.
    return Placed.Fallback;
}

// The UTF-8 text the input method typed for the key.
std::string InputMethodText(XIC Context, XKeyEvent &Event) {
    std::string Text(32, '\0');
    KeySym Symbol = NoSymbol;
    Status Got = XLookupNone;
    int Length =
        Xutf8LookupString(Context, &Event, &Text[0], static_cast<int>(Text.size()), &Symbol, &Got);
    if (Got == XBufferOverflow) {
        Text.resize(static_cast<size_t>(Length));
        Length = Xutf8LookupString(Context, &Event, &Text[0], Length, &Symbol, &Got);
    }
    Text.resize(Got == XLookupChars || Got == XLookupBoth ? static_cast<size_t>(Length) : 0);
    return Text;
}

// Without an input method Xlib types Latin-1: each byte is its code point.
std::u16string Latin1Text(XKeyEvent &Event) {
    char Text[32];
    const int Length = XLookupString(&Event, Text, sizeof Text, nullptr, nullptr);
    std::u16string Units;
    for (int At = 0; At < Length; ++At)
        Units += static_cast<char16_t>(static_cast<unsigned char>(Text[At]));
    return Units;
}

// The text the key typed. Control characters are none: Win32's come from its own table.
std::u16string TypedText(const TX11Window &Window, XKeyEvent &Event) {
    const std::u16string Units = Window.InputContext
                                     ? Utf16(InputMethodText(Window.InputContext, Event))
                                     : Latin1Text(Event);
    if (Units.empty() || Units[0] < 0x20 || Units[0] == 0x7F)
        return u"";
    return Units;
}

// Keys held that went down with AltGr: their key-ups keep the key-down's modifiers.
std::bitset<256> GAltGrKeys;
// Whether each Alt key is held, as its own presses and releases told.
bool GLeftAltHeld = false, GRightAltHeld = false;
// Whether the server sends a held key's repeats as key-downs alone (XKB's detectable
// auto-repeat).
bool GDetectableAutoRepeat = false;
// The keys held, as the forms' windows saw them go down and up: a key-down of a held key is its
// repeat.
std::bitset<256> GHeldKeys;

// Without detectable auto-repeat, a key-up followed at once by a key-down of the same key at
// the same time is X's auto-repeat.
bool IsAutoRepeatRelease(XKeyEvent &Release) {
    if (GDetectableAutoRepeat || XEventsQueued(Release.display, QueuedAfterReading) == 0)
        return false;
    XEvent Next;
    XPeekEvent(Release.display, &Next);
    return Next.type == KeyPress && Next.xkey.window == Release.window &&
           Next.xkey.keycode == Release.keycode && Next.xkey.time == Release.time;
}

// Right Alt (or the level-three shift) with a key that types a character not its own is AltGr:
// Win32 reports it as Ctrl and Alt held, and the key as no system key. Right Alt on a layout
// without AltGr types the key's own character, and is Alt.
bool TypedWithAltGr(const TX11Window &Window, XKeyEvent &Event, const std::u16string &Typed) {
    // An Alt key let go where the window did not see it is no longer held: the state says so.
    const bool AltHeld = (Event.state & Mod1Mask) != 0;
    const bool RightAlt =
        (GRightAltHeld && AltHeld) || (Event.state & Level3Mask(Event.display)) != 0;
    if (!RightAlt || (GLeftAltHeld && AltHeld) || (Event.state & ControlMask) || Typed.empty())
        return false;
    // The key's own character: what it types without a modifier (the locks aside).
    XKeyEvent Alone = Event;
    Alone.state &= NumLockMask(Event.display) | LockMask;
    const std::u16string Own = TypedText(Window, Alone);
    return Own.empty() || !OwnCharacter(Own[0], Typed[0]);
}

void NoteAltKey(KeySym Symbol, bool Down) {
    if (Symbol == XK_Alt_L)
        GLeftAltHeld = Down;
    else if (Symbol == XK_Alt_R)
        GRightAltHeld = Down;
}

void SendCharacters(TX11Window &Window, UINT Msg, const std::u16string &Units, LPARAM Data) {
    for (const char16_t Unit : Units)
        if (!SendToForm(Window, Msg, Unit, Data))
            return;
}

} // namespace

TShiftState ModifiersOfState(unsigned State) {
    TShiftState Shift;
    if (State & ShiftMask)
        Shift << ssShift;
    if (State & Mod1Mask)
        Shift << ssAlt;
    if (State & ControlMask)
        Shift << ssCtrl;
    return Shift;
}

void DeliverKey(TX11Window &Window, XKeyEvent &Event) {
    const bool Down = Event.type == KeyPress;
    const unsigned Code = Event.keycode & 0xFF;
    NoteAltKey(XLookupKeysym(&Event, 0), Down);
    if (!Down && IsAutoRepeatRelease(Event))
        return; // the key stays held
    const bool Repeat = Down && GHeldKeys.test(Code);
    GHeldKeys.set(Code, Down);
    if (InputBlocked())
        return; // a modal box is open: the forms get no keys, but what is held still counts
    const WORD Key = VirtualKey(Event);
    const std::u16string Typed = Down ? TypedText(Window, Event) : u"";
    // Text of a key that Win32 has no code for (a symbol xdotool gave a spare key): the
    // characters alone, as an input method's text comes on Win32.
    if (Key == 0) {
        SendCharacters(Window, WM_CHAR, Typed, KeyData(0, false, false, true));
        return;
    }
    // Win32 keeps Print Screen's key-down for itself.
    if (Down && Key == VK_SNAPSHOT)
        return;
    const bool AltGr = Down ? TypedWithAltGr(Window, Event, Typed) : GAltGrKeys.test(Code);
    GAltGrKeys.set(Code, Down && AltGr);
    const TShiftState Held = HeldX11Modifiers(); // with a modifier key's own change
    // Alt makes a system key, unless Ctrl is held too (Win32's AltGr).
    const bool System = Held.Contains(ssAlt) && !Held.Contains(ssCtrl) && !AltGr;
    std::optional<TModifierOverride> AltGrHeld;
    if (AltGr)
        AltGrHeld.emplace(HeldModifiers() << ssAlt << ssCtrl);
    const LPARAM Data = KeyData(PlacedKey(Code).Usage, System, Repeat, Down);
    if (!SendToForm(Window, KeyMessage(Key, System, Down), Key, Data) || !Down)
        return;
    SendCharacters(Window, System ? WM_SYSCHAR : WM_CHAR, KeyCharacters(Key, Held, AltGr, Typed),
                   Data);
}

void AskDetectableAutoRepeat(Display *Server) {
    Bool Supported = False;
    GDetectableAutoRepeat = XkbSetDetectableAutoRepeat(Server, True, &Supported) && Supported;
    GHeldKeys.reset();
}

void ForgetHeldKeys() {
    GHeldKeys.reset();
}

void KeyboardMappingChanged(XMappingEvent &Event) {
    XRefreshKeyboardMapping(&Event);
}

void OpenInputMethod(TX11Connection &Connection) {
    // Xlib's own input method parses the locale's Compose table when it opens: 10-16 ms of
    // every start in a UTF-8 locale. Without it dead keys type nothing; a user's own table
    // (XCOMPOSEFILE) is still read.
    const bool NoCompose =
        std::getenv("XCOMPOSEFILE") == nullptr && setenv("XCOMPOSEFILE", "/dev/null", 0) == 0;
    if (XSupportsLocale()) {
        XSetLocaleModifiers("");
        Connection.InputMethod = XOpenIM(Connection.Server, nullptr, nullptr, nullptr);
        // An input method server named in XMODIFIERS that is not running: Xlib's own.
        if (!Connection.InputMethod && XSetLocaleModifiers("@im=none"))
            Connection.InputMethod = XOpenIM(Connection.Server, nullptr, nullptr, nullptr);
    }
    if (NoCompose)
        unsetenv("XCOMPOSEFILE");
    if (!Connection.InputMethod)
        RecordFailure("Input method: none opens in this locale; keys type Latin-1 alone");
}

XIC CreateInputContext(TX11Connection &Connection, ::Window Window) {
    if (!Connection.InputMethod)
        return nullptr;
    XIC Context =
        XCreateIC(Connection.InputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                  XNClientWindow, Window, XNFocusWindow, Window, nullptr);
    if (!Context)
        RecordFailure("Input context: the input method refused one; keys type Latin-1 alone");
    return Context;
}

void FocusInputContext(TX11Window &Window, bool Focused) {
    if (!Window.InputContext)
        return;
    if (Focused)
        XSetICFocus(Window.InputContext);
    else
        XUnsetICFocus(Window.InputContext);
}

void CloseInputMethod(TX11Connection &Connection) {
    if (Connection.InputMethod)
        XCloseIM(Connection.InputMethod);
    Connection.InputMethod = nullptr;
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
