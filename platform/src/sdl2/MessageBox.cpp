// Modal message boxes: a second window drawn through its window surface with SDL2_ttf. On X11
// that surface is the server's own pixels; SDL's Wayland driver has none and draws the surface
// through a GL renderer of its own, whose context it makes current on the box's window: the
// context that was current comes back after every call that may draw, so the form's frames go
// on behind the box on both drivers.
// SDL2_ttf and fontconfig are loaded at the first box, not with the program: with FreeType,
// HarfBuzz, GLib and the rest of their chain they would add some 2 ms of dynamic linking to
// every start, and most runs never show a box.
//
// A box is a nested message loop that returns when the box is dismissed (OK button, Enter,
// Space, Escape, its close button) or the program is asked to quit. While it is open the forms
// get paints, size changes and timer ticks, but no keyboard or mouse input; what their handlers
// throw meanwhile is handled at the message, as in Application->Run. Where a box cannot be
// shown (no display, SDL's offscreen driver, no window) or its font cannot be loaded, its title
// and text go to standard error as one line. So they do where the box cannot be drawn (SDL
// gives no surface): the box then ends at once, as if its OK button was pressed, never a modal
// loop that nobody sees.
//
// A box is laid out in logical pixels and drawn at the scale of its owner (or, without one, of
// a new window on the desktop): text, icon and button grow with it.
//
// Styles: the single OK button always; MB_ICONINFORMATION draws the information icon. Other
// icons and buttons are not drawn (the box still shows its text with OK).
#include "Sdl2Backend.h"

#include "../FontconfigCalls.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Tavrix {
inline namespace Names {

namespace TavrixDetail {
namespace {

// The SDL2_ttf functions the boxes call, in SDL2_ttf's own names.
#define TAVRIX_TTF_CALLS(CALL)                                                                     \
    CALL(TTF_CloseFont)                                                                            \
    CALL(TTF_FontLineSkip)                                                                         \
    CALL(TTF_Init)                                                                                 \
    CALL(TTF_OpenFont)                                                                             \
    CALL(TTF_Quit)                                                                                 \
    CALL(TTF_RenderUTF8_Blended)                                                                   \
    CALL(TTF_SizeUTF8)                                                                             \
    CALL(TTF_WasInit)

// SDL2_ttf's functions as the loaded library has them: every entry set once the library is
// loaded, every one null before.
struct TTtfCalls {
    TAVRIX_TTF_CALLS(TAVRIX_CALL_ENTRY)
    void FindIn(TLoadedLibrary &Library) { TAVRIX_TTF_CALLS(TAVRIX_CALL_FIND) }
};

TLoadedLibrary GTtfLibrary("libSDL2_ttf-2.0.so.0", false);
TTtfCalls GTtf;

// fontconfig's choice for "sans-serif" (DejaVu Sans on Debian), which covers Polish letters.
std::string SansSerifFile() {
    const TFontconfigCalls &Fc = FontconfigCalls();
    std::string Path;
    FcPattern *Pattern = Fc.FcNameParse(reinterpret_cast<const FcChar8 *>("sans-serif"));
    if (!Pattern)
        return Path;
    Fc.FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
    Fc.FcDefaultSubstitute(Pattern);
    FcResult Result;
    if (FcPattern *Match = Fc.FcFontMatch(nullptr, Pattern, &Result)) {
        FcChar8 *File = nullptr;
        if (Fc.FcPatternGetString(Match, FC_FILE, 0, &File) == FcResultMatch)
            Path = reinterpret_cast<const char *>(File);
        Fc.FcPatternDestroy(Match);
    }
    Fc.FcPatternDestroy(Pattern);
    return Path;
}

TTF_Font *OpenFont(int Pixels) {
    if (!BoxFontLoaded(GTtfLibrary.Load(GTtf)))
        return nullptr;
    if (!GTtf.TTF_WasInit() && GTtf.TTF_Init() != 0)
        return Failure<TTF_Font *>(nullptr, "Message box font", TTF_GetError());
    TTF_Font *Font = GTtf.TTF_OpenFont(SansSerifFile().c_str(), Pixels);
    return Font ? Font : Failure<TTF_Font *>(nullptr, "Message box font", TTF_GetError());
}

TBoxFontCache<TTF_Font> GFont(OpenFont, [](TTF_Font *Font) { GTtf.TTF_CloseFont(Font); });

// Null when there is none: the box is drawn without its texts then.
TTF_Font *Font() {
    return GFont.Get();
}

// The text's size in pixels; false without a font.
bool TextSize(const std::string &Text, int &Width, int &Height) {
    TTF_Font *F = Font();
    return F && GTtf.TTF_SizeUTF8(F, Text.c_str(), &Width, &Height) == 0;
}

// While it lives, SDL's calls on a box's window may make another GL context current; at its end
// the context current at its start (or none) is current again.
class TKeptContext {
public:
    TKeptContext() : FWindow(SDL_GL_GetCurrentWindow()), FContext(SDL_GL_GetCurrentContext()) {}
    ~TKeptContext() {
        if (SDL_GL_GetCurrentContext() != FContext)
            SDL_GL_MakeCurrent(FContext ? FWindow : nullptr, FContext);
    }
    TKeptContext(const TKeptContext &) = delete;
    TKeptContext &operator=(const TKeptContext &) = delete;

private:
    SDL_Window *FWindow;
    SDL_GLContext FContext;
};

class TBoxWindow final : public TEventTarget {
public:
    explicit TBoxWindow(const TavrixTesting::TShownBox &Box) : FShown(Box) {
        // Made first, hidden, for the desktop's scale that a new window gets; sized below. On
        // Wayland SDL's renderer needs an OpenGL window: one made so is not made again by SDL
        // once it is on the screen.
        FWindow = SDL_CreateWindow(
            Box.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1, 1,
            SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR | (OnWayland() ? SDL_WINDOW_OPENGL : 0));
        if (!FWindow) {
            RecordFailure(std::string("Message box window: ") + SDL_GetError());
            return;
        }
        const auto LayOut = [&Box](double Scale) {
            GFont.SetPixels(BoxFontPixels(Scale));
            TTF_Font *F = Font();
            return LayOutBox(Box, Scale, F ? GTtf.TTF_FontLineSkip(F) : 0,
                             [](const std::string &Line) {
                                 int Width = 0, Height = 0;
                                 return TextSize(Line, Width, Height) ? Width : 0;
                             });
        };
        const double Scale =
            Box.Owner ? Sdl2Backend().WindowScale(Box.Owner) : NewWindowScale(FWindow);
        FLayout = LayOut(Scale);
        // Smaller where it would not fit, so that its button stays on the screen.
        const SDL_Rect Screen = ScreenBounds();
        const double Fitted = ScaleToFit(Scale, FLayout.Width, FLayout.Height, Screen.w, Screen.h);
        if (Fitted != Scale)
            FLayout = LayOut(Fitted);
        SDL_SetWindowSize(FWindow, FLayout.Width, FLayout.Height);
        SDL_SetWindowPosition(FWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        WriteLegacyTitle(FWindow);
        if (Box.Owner)
            SDL_SetWindowModalFor(FWindow, SdlWindow(Box.Owner).Sdl);
        RegisterTarget(FWindow, this);
        ShowWindowWatchingCompositor(FWindow);
        SDL_RaiseWindow(FWindow);
        Draw();
    }

    ~TBoxWindow() override {
        if (!FWindow)
            return;
        UnregisterTarget(FWindow);
        const TKeptContext Kept; // the renderer's context goes with the window
        SDL_DestroyWindow(FWindow);
    }

    bool Opened() const { return FWindow != nullptr; }
    bool &Dismissed() { return FDismissed; }
    void Dismiss() { FDismissed = true; }

    // Writes the box's title and text to standard error, once.
    void Notice() {
        if (!FNoticed)
            WriteNoticeLine(FShown.Title, FShown.Text);
        FNoticed = true;
    }

    void HandleEvent(const SDL_Event &Event) override {
        switch (Event.type) {
        case SDL_WINDOWEVENT:
            if (Event.window.event == SDL_WINDOWEVENT_EXPOSED)
                Draw();
            else if (Event.window.event == SDL_WINDOWEVENT_CLOSE)
                Dismiss();
            break;
        case SDL_KEYDOWN:
            switch (Event.key.keysym.sym) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
            case SDLK_SPACE:
            case SDLK_ESCAPE: Dismiss(); break;
            default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            FPressedOnButton =
                Event.button.button == SDL_BUTTON_LEFT && OnButton(Event.button.x, Event.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            // A click is a press and a release on the button, as with any push button.
            if (FPressedOnButton && OnButton(Event.button.x, Event.button.y))
                Dismiss();
            FPressedOnButton = false;
            break;
        default: break;
        }
    }

private:
    bool OnButton(int X, int Y) const { return FLayout.Button.Contains(X, Y); }

    void Text(SDL_Surface *Surface, const std::string &Line, int X, int Y) {
        TTF_Font *F = Font();
        if (!F || Line.empty())
            return;
        if (SDL_Surface *Rendered = GTtf.TTF_RenderUTF8_Blended(F, Line.c_str(), {0, 0, 0, 255})) {
            SDL_Rect At{X, Y, Rendered->w, Rendered->h};
            SDL_BlitSurface(Rendered, nullptr, Surface, &At);
            SDL_FreeSurface(Rendered);
        }
    }

    static Uint32 Mapped(const SDL_Surface *Surface, TBoxColour Colour) {
        return SDL_MapRGB(Surface->format, Colour.Red, Colour.Green, Colour.Blue);
    }

    static void Fill(SDL_Surface *Surface, const TBoxRect &Area, Uint32 Colour) {
        const SDL_Rect Rect{Area.X, Area.Y, Area.Width, Area.Height};
        SDL_FillRect(Surface, &Rect, Colour);
    }

    // A box that cannot be drawn says its words on standard error and ends.
    void Draw() {
        const TKeptContext Kept;
        SDL_Surface *Surface = SDL_GetWindowSurface(FWindow);
        if (!Surface) {
            RecordFailure(std::string("Message box surface: ") + SDL_GetError());
            Notice();
            Dismiss();
            return;
        }
        SDL_FillRect(Surface, nullptr, Mapped(Surface, BoxBackground));
        for (const TBoxRect &Row : FLayout.IconDisc)
            Fill(Surface, Row, Mapped(Surface, BoxIconDisc));
        for (const TBoxRect &Bar : FLayout.IconMark)
            Fill(Surface, Bar, Mapped(Surface, BoxIconMark));
        int Y = FLayout.TextTop;
        for (const auto &Line : FLayout.Lines) {
            Text(Surface, Line, FLayout.TextLeft, Y);
            Y += FLayout.LineHeight;
        }
        const TBoxRect &Button = FLayout.Button;
        Fill(Surface, Button, Mapped(Surface, BoxButtonFrame));
        Fill(Surface, FLayout.ButtonFace, Mapped(Surface, BoxButtonFace));
        int W = 0, H = 0;
        if (TextSize("OK", W, H))
            Text(Surface, "OK", Button.X + (Button.Width - W) / 2,
                 Button.Y + (Button.Height - H) / 2);
        SDL_UpdateWindowSurface(FWindow);
    }

    const TavrixTesting::TShownBox &FShown;
    SDL_Window *FWindow = nullptr;
    TBoxLayout FLayout;
    bool FDismissed = false;
    bool FNoticed = false;
    bool FPressedOnButton = false;
};

} // namespace

void TSdl2Backend::RunMessageBox(const TavrixTesting::TShownBox &Shown) {
    if (BoxAnswerer() && BoxAnswerer()(Shown))
        return;
    try {
        StartVideo();
    } catch (const Exception &E) {
        // Nowhere to show it: the text still reaches the user.
        WriteNoticeLine(Shown.Title, Shown.Text);
        return;
    }
    // The offscreen driver's windows reach no screen and get no input: a box would wait for
    // ever.
    if (Offscreen()) {
        WriteNoticeLine(Shown.Title, Shown.Text);
        return;
    }
    TBoxWindow Box(Shown);
    // Without its font a box shows only its icon and its button: its words go to standard error.
    if (!Box.Opened() || !Font())
        Box.Notice();
    if (!Box.Opened())
        return;
    // A handler may destroy the owner while the box is open: it is found again by its id.
    const Uint32 OwnerId = Shown.Owner ? SDL_GetWindowID(SdlWindow(Shown.Owner).Sdl) : 0;
    RunBoxLoop(Shown, Box.Dismissed());
    if (SDL_Window *Owner = OwnerId ? SDL_GetWindowFromID(OwnerId) : nullptr)
        SDL_RaiseWindow(Owner);
}

void StopMessageBoxes() {
    GFont.Forget();
    if (!GTtfLibrary.Loaded())
        return; // no box loaded SDL2_ttf: it has no state
    if (GTtf.TTF_WasInit())
        GTtf.TTF_Quit();
}

} // namespace TavrixDetail

} // namespace Names
} // namespace Tavrix
