// Key presses as Win32 delivers them: virtual-key codes, system keys, and the characters that
// TranslateMessage makes of a key-down (WM_CHAR, WM_SYSCHAR), from SDL's key and text events.
//
// SDL's text comes with the layout, Shift and AltGr applied (the X input method, xkbcommon on
// Wayland), as its own event right behind the key's. It never carries control characters, and
// none at all with Ctrl on Wayland: those come from Win32's own table (KeyCharacters.cpp).
#include "Sdl2Backend.h"

#include <optional>
#include <string>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

// The keypad's digits and decimal point.
bool IsKeypadDigit(SDL_Scancode Code) {
    return Code >= SDL_SCANCODE_KP_1 && Code <= SDL_SCANCODE_KP_PERIOD;
}

// With NumLock off the keypad is a second set of navigation keys, as on Win32.
WORD KeypadDigitKey(SDL_Scancode Code, bool NumLock) {
    // In SDL's order: 1 to 9, 0, the decimal point.
    static const WORD Digits[] = {VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4,
                                  VK_NUMPAD5, VK_NUMPAD6, VK_NUMPAD7, VK_NUMPAD8,
                                  VK_NUMPAD9, VK_NUMPAD0, VK_DECIMAL};
    static const WORD Navigation[] = {VK_END,  VK_DOWN, VK_NEXT,  VK_LEFT,   VK_CLEAR, VK_RIGHT,
                                      VK_HOME, VK_UP,   VK_PRIOR, VK_INSERT, VK_DELETE};
    return (NumLock ? Digits : Navigation)[Code - SDL_SCANCODE_KP_1];
}

// Keys that Win32 names by their place on the keyboard, whatever the layout.
WORD PositionKey(SDL_Scancode Code, Uint16 Mod) {
    if (Code >= SDL_SCANCODE_1 && Code <= SDL_SCANCODE_9)
        return static_cast<WORD>('1' + (Code - SDL_SCANCODE_1));
    if (Code == SDL_SCANCODE_0)
        return '0';
    if (Code >= SDL_SCANCODE_F1 && Code <= SDL_SCANCODE_F12)
        return static_cast<WORD>(VK_F1 + (Code - SDL_SCANCODE_F1));
    if (Code >= SDL_SCANCODE_F13 && Code <= SDL_SCANCODE_F24)
        return static_cast<WORD>(VK_F13 + (Code - SDL_SCANCODE_F13));
    if (IsKeypadDigit(Code))
        return KeypadDigitKey(Code, (Mod & KMOD_NUM) != 0);
    switch (Code) {
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return (Mod & KMOD_CTRL) ? VK_CANCEL : VK_PAUSE; // Ctrl+Break
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
    }
}

// The punctuation keys by place, with the codes Win32 gives them on a US layout.
WORD PunctuationKey(SDL_Scancode Code) {
    switch (Code) {
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    default: return 0;
    }
}

// Right Alt with a key that types a character not its own is AltGr: Win32 reports it as Ctrl
// and Alt held, and the key as no system key. Right Alt on a layout without AltGr types the
// key's own character, and is Alt.
bool TypedWithAltGr(const SDL_Keysym &Key, const std::u16string &Typed) {
    return (Key.mod & KMOD_RALT) && !(Key.mod & (KMOD_LALT | KMOD_CTRL)) && !Typed.empty() &&
           !OwnCharacter(Key.sym, Typed[0]);
}

// The text SDL queued right behind a key press is that key's: both come from one event of the
// window system.
std::u16string TakeTypedText(Uint32 WindowId) {
    SDL_Event Next;
    if (SDL_PeepEvents(&Next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
        Next.type != SDL_TEXTINPUT || Next.text.windowID != WindowId)
        return u"";
    SDL_PeepEvents(&Next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    return Utf16(Next.text.text);
}

// Sends the message; false when its hook destroyed the form, and the window with it.
bool SendWhileAlive(TSdlWindow &Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    const Uint32 Id = SDL_GetWindowID(Window.Sdl);
    TMessage Message{Msg, WParam, LParam, 0};
    DeliverMessage(*Window.Form, Message);
    return IsTarget(Id, &Window);
}

void SendCharacters(TSdlWindow &Window, UINT Msg, const std::u16string &Units, LPARAM Data) {
    for (const char16_t Unit : Units)
        if (!SendWhileAlive(Window, Msg, Unit, Data))
            return;
}

// The Win32 virtual-key code of the key, 0 for a key that Win32 has none for.
WORD VirtualKey(const SDL_Keysym &Key) {
    if (const WORD Placed = PositionKey(Key.scancode, Key.mod))
        return Placed;
    // Letters and the +, -, comma and period keys follow the user's layout, as on Win32.
    const SDL_Keycode Sym = Key.sym;
    if (Sym >= SDLK_a && Sym <= SDLK_z)
        return static_cast<WORD>('A' + (Sym - SDLK_a));
    switch (Sym) {
    case SDLK_EQUALS:
    case SDLK_PLUS: return VK_OEM_PLUS;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_TAB: return VK_TAB;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    default: break;
    }
    // A layout without Latin letters still has letter keys where Win32 would report them.
    if (Key.scancode >= SDL_SCANCODE_A && Key.scancode <= SDL_SCANCODE_Z)
        return static_cast<WORD>('A' + (Key.scancode - SDL_SCANCODE_A));
    return PunctuationKey(Key.scancode);
}

} // namespace

void DeliverKey(TSdlWindow &Window, const SDL_KeyboardEvent &Event) {
    WORD Key = VirtualKey(Event.keysym);
    const bool Down = Event.type == SDL_KEYDOWN;
    // Win32 keeps Print Screen's key-down for itself.
    if (Key == 0 || (Down && Key == VK_SNAPSHOT))
        return;
    const Uint16 Mod = Event.keysym.mod;
    const std::u16string Typed = Down ? TakeTypedText(Event.windowID) : u"";
    const SDL_Scancode Code = Event.keysym.scancode;
    // A keypad digit that types is one with NumLock on: SDL's Wayland driver does not learn the
    // lock's state from the compositor, only from presses of NumLock in the program. Its key-up
    // keeps the key-down's code.
    if (IsKeypadDigit(Code)) {
        if (Down)
            Window.TypingKeypadKeys.set(Code, !Typed.empty());
        if (Window.TypingKeypadKeys.test(Code))
            Key = KeypadDigitKey(Code, true);
    }
    const bool AltGr = Down ? TypedWithAltGr(Event.keysym, Typed) : Window.AltGrKeys.test(Code);
    Window.AltGrKeys.set(Code, Down && AltGr);
    // Alt makes a system key, unless Ctrl is held too (Win32's AltGr).
    const bool System = (Mod & KMOD_ALT) && !(Mod & KMOD_CTRL) && !AltGr;
    std::optional<TModifierOverride> AltGrHeld;
    if (AltGr)
        AltGrHeld.emplace(HeldModifiers() << ssAlt << ssCtrl);
    const LPARAM Data = KeyData(Code, System, Event.repeat != 0, Down);
    if (!SendWhileAlive(Window, KeyMessage(Key, System, Down), Key, Data) || !Down)
        return;
    SendCharacters(Window, System ? WM_SYSCHAR : WM_CHAR,
                   KeyCharacters(Key, ModifiersOf(Mod), AltGr, Typed), Data);
}

void DeliverText(TSdlWindow &Window, const char *Text) {
    SendCharacters(Window, WM_CHAR, Utf16(Text), KeyData(0, false, false, true));
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
