// TClipboard over the backend's clipboard: the text both ways made valid UTF-8.
#include "Backend.h"

namespace Tavrix {
inline namespace Names {
namespace {

// The length of the well-formed UTF-8 sequence at At (the shortest form, no surrogates, at
// most U+10FFFF), 0 where there is none.
size_t SequenceLength(const AnsiString &Text, size_t At) {
    const auto Byte = [&](size_t Index) { return static_cast<unsigned char>(Text[Index]); };
    const unsigned char Lead = Byte(At);
    if (Lead < 0x80)
        return 1;
    size_t Length = 0;
    unsigned char Low = 0x80, High = 0xBF; // the second byte's range
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        Low = Lead == 0xE0 ? 0xA0 : 0x80;
        High = Lead == 0xED ? 0x9F : 0xBF;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        Low = Lead == 0xF0 ? 0x90 : 0x80;
        High = Lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (At + Length > Text.size() || Byte(At + 1) < Low || Byte(At + 1) > High)
        return 0;
    for (size_t Next = 2; Next < Length; ++Next)
        if ((Byte(At + Next) & 0xC0) != 0x80)
            return 0;
    return Length;
}

// The text with U+FFFD for every byte that begins no well-formed sequence.
AnsiString ValidUtf8(const AnsiString &Text) {
    AnsiString Valid;
    Valid.reserve(Text.size());
    for (size_t At = 0; At < Text.size();) {
        const size_t Length = SequenceLength(Text, At);
        if (Length == 0) {
            Valid += "\xEF\xBF\xBD";
            ++At;
        } else {
            Valid.append(Text, At, Length);
            At += Length;
        }
    }
    return Valid;
}

} // namespace

AnsiString TClipboard::AsText() {
    if (!TavrixDetail::VideoReady()) {
        TavrixDetail::RecordFailure("Clipboard: no display (Application->Initialize first)");
        return AnsiString();
    }
    return ValidUtf8(TavrixDetail::Backend().ClipboardText());
}

void TClipboard::SetAsText(const AnsiString &Text) {
    if (!TavrixDetail::VideoReady()) {
        TavrixDetail::RecordFailure("Clipboard: no display (Application->Initialize first)");
        return;
    }
    TavrixDetail::Backend().SetClipboardText(ValidUtf8(Text));
}

TClipboard *Clipboard() {
    static TClipboard Only;
    return &Only;
}

} // namespace Names
} // namespace Tavrix
