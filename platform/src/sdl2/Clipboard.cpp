// The clipboard through SDL: on Wayland the compositor's selection (offered to the window that
// has the keyboard), on SDL's X11 driver the CLIPBOARD selection as SDL serves and reads it.
#include "Sdl2Backend.h"
#include "SdlCalls.h"

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

// SDL gives an empty text for an empty clipboard and for its failures alike; null only when
// it ran out of memory.
AnsiString TSdl2Backend::ClipboardText() {
    char *Text = SDL_GetClipboardText();
    if (!Text)
        return Failure(AnsiString(), "SDL_GetClipboardText", SDL_GetError());
    AnsiString Result(Text);
    SDL_free(Text);
    if (Result.size() > TClipboard::MaxText)
        return Failure(AnsiString(), "Clipboard", "the text is larger than 16 MiB");
    return Result;
}

void TSdl2Backend::SetClipboardText(const AnsiString &Text) {
    if (SDL_SetClipboardText(Text.c_str()) != 0)
        RecordFailure(AnsiString("SDL_SetClipboardText: ") + SDL_GetError());
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
