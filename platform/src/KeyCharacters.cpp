// The characters that TranslateMessage makes of a key-down, from the text the window system
// typed for the key: Win32's own control characters with Ctrl (US, which the Polish
// programmer's layout shares), AltGr's characters as typed, and the text in UTF-16. And the
// text the US layout types, for the keys the testing header sends where no window system types.
#include "Backend.h"

#include <cwctype>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

// The control character of Ctrl (and Shift) with the key, as Win32's US layout gives it.
std::optional<char16_t> ControlCharacter(WORD Key, bool Shift) {
    if (Key >= 'A' && Key <= 'Z')
        return static_cast<char16_t>(Key - 'A' + 1);
    if (Shift) {
        switch (Key) {
        case '2': return u'\x00';          // Ctrl+@
        case '6': return u'\x1E';          // Ctrl+^
        case VK_OEM_MINUS: return u'\x1F'; // Ctrl+_
        default: return std::nullopt;
        }
    }
    switch (Key) {
    case VK_OEM_4:
    case VK_ESCAPE: return u'\x1B';
    case VK_OEM_5:
    case VK_OEM_102: return u'\x1C';
    case VK_OEM_6: return u'\x1D';
    case VK_RETURN: return u'\n';
    case VK_BACK: return u'\x7F';
    case VK_SPACE: return u' ';
    case VK_CANCEL: return u'\x03';
    default: return std::nullopt;
    }
}

// The characters of keys that the window system types no text for.
std::optional<char16_t> ControlKeyCharacter(WORD Key) {
    switch (Key) {
    case VK_RETURN: return u'\r';
    case VK_ESCAPE: return u'\x1B';
    case VK_BACK: return u'\b';
    case VK_TAB: return u'\t';
    default: return std::nullopt;
    }
}

// What the key types on the US layout, with or without Shift (Caps Lock off, Num Lock on).
std::u16string UsLayoutText(WORD Key, bool Shift) {
    if (Key >= 'A' && Key <= 'Z')
        return std::u16string(1, static_cast<char16_t>(Shift ? Key : Key - 'A' + 'a'));
    if (Key >= '0' && Key <= '9')
        return std::u16string(1, static_cast<char16_t>(Shift ? u")!@#$%^&*("[Key - '0'] : Key));
    if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9)
        return std::u16string(1, static_cast<char16_t>(u'0' + (Key - VK_NUMPAD0)));
    const auto Pair = [Shift](char16_t Plain, char16_t Shifted) {
        return std::u16string(1, Shift ? Shifted : Plain);
    };
    switch (Key) {
    case VK_SPACE: return u" ";
    case VK_MULTIPLY: return u"*";
    case VK_ADD: return u"+";
    case VK_SUBTRACT: return u"-";
    case VK_DECIMAL: return u".";
    case VK_DIVIDE: return u"/";
    case VK_OEM_1: return Pair(u';', u':');
    case VK_OEM_PLUS: return Pair(u'=', u'+');
    case VK_OEM_COMMA: return Pair(u',', u'<');
    case VK_OEM_MINUS: return Pair(u'-', u'_');
    case VK_OEM_PERIOD: return Pair(u'.', u'>');
    case VK_OEM_2: return Pair(u'/', u'?');
    case VK_OEM_3: return Pair(u'`', u'~');
    case VK_OEM_4: return Pair(u'[', u'{');
    case VK_OEM_5:
    case VK_OEM_102: return Pair(u'\\', u'|');
    case VK_OEM_6: return Pair(u']', u'}');
    case VK_OEM_7: return Pair(u'\'', u'"');
    default: return u"";
    }
}

} // namespace

std::u16string Utf16(const std::string &Text) {
    std::u16string Units;
    for (size_t At = 0; At < Text.size();) {
        const auto Lead = static_cast<unsigned char>(Text[At]);
        const int Length = Lead < 0x80 ? 1 : Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : 4;
        char32_t Code = Length == 1 ? Lead : Lead & (0x7F >> Length);
        for (int Byte = 1; Byte < Length && At + Byte < Text.size(); ++Byte)
            Code = (Code << 6) | (static_cast<unsigned char>(Text[At + Byte]) & 0x3F);
        At += Length;
        if (Code < 0x10000) {
            Units += static_cast<char16_t>(Code);
        } else {
            Code -= 0x10000;
            Units += static_cast<char16_t>(0xD800 + (Code >> 10));
            Units += static_cast<char16_t>(0xDC00 + (Code & 0x3FF));
        }
    }
    return Units;
}

bool OwnCharacter(char32_t KeyCharacter, char16_t Typed) {
    static const std::string Plain = "`1234567890-=[]\\;',./";
    static const std::string Shifted = "~!@#$%^&*()_+{}|:\"<>?";
    if (Typed == KeyCharacter ||
        static_cast<wint_t>(Typed) == std::towupper(static_cast<wint_t>(KeyCharacter)))
        return true;
    const size_t At =
        KeyCharacter < 0x80 ? Plain.find(static_cast<char>(KeyCharacter)) : std::string::npos;
    return At != std::string::npos && Typed == static_cast<char16_t>(Shifted[At]);
}

std::u16string KeyCharacters(WORD Key, TShiftState Held, bool AltGr, const std::u16string &Typed) {
    if (AltGr)
        return Typed;
    if (Held.Contains(ssCtrl)) {
        if (Held.Contains(ssAlt))
            return u""; // Win32's AltGr, which a layout without it gives nothing for
        const std::optional<char16_t> Control = ControlCharacter(Key, Held.Contains(ssShift));
        return Control ? std::u16string(1, *Control) : u"";
    }
    if (!Typed.empty())
        return Typed;
    const std::optional<char16_t> Control = ControlKeyCharacter(Key);
    return Control ? std::u16string(1, *Control) : u"";
}

std::u16string UsLayoutKeyCharacters(WORD Key, TShiftState Held) {
    return KeyCharacters(Key, Held, false, UsLayoutText(Key, Held.Contains(ssShift)));
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
