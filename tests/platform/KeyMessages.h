// Key messages and the characters of key-downs as one line of text each, for tests that compare
// what a form's hook got in order: "down 41", "char 0061", "up 41" (the virtual key in hex, the
// UTF-16 unit in four hex digits; "sys" before a system key's or character's).
#pragma once

#include "TavrixWin32.h"

#include <cstdio>
#include <string>

namespace TestSupport {

inline bool IsCharacterMessage(UINT Msg) {
    return Msg == WM_CHAR || Msg == WM_SYSCHAR;
}

// Keys that no case is about: the modifiers a case holds, and NumLock, which xdotool presses
// around the keypad's keys.
inline bool IsSideKey(WPARAM Key) {
    return Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU || Key == VK_NUMLOCK;
}

// The line for a key or character message; empty for other messages and the side keys'.
inline std::string KeyMessageText(const TMessage &Message) {
    const char *Kind = Message.Msg == WM_KEYDOWN      ? "down"
                       : Message.Msg == WM_SYSKEYDOWN ? "sysdown"
                       : Message.Msg == WM_KEYUP      ? "up"
                       : Message.Msg == WM_SYSKEYUP   ? "sysup"
                       : Message.Msg == WM_CHAR       ? "char"
                       : Message.Msg == WM_SYSCHAR    ? "syschar"
                                                      : nullptr;
    if (!Kind || (!IsCharacterMessage(Message.Msg) && IsSideKey(Message.WParam)))
        return "";
    char Line[32];
    std::snprintf(Line, sizeof Line, IsCharacterMessage(Message.Msg) ? "%s %04X" : "%s %02X", Kind,
                  static_cast<unsigned>(Message.WParam));
    return Line;
}

} // namespace TestSupport
