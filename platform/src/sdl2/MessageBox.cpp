// Modal message boxes: a second window drawn through its window surface with SDL2_ttf, never
// through OpenGL, so the form's context stays current and its frames go on behind the box.
// SDL2_ttf and fontconfig are loaded at the first box, not with the program: with FreeType,
// HarfBuzz, GLib and the rest of their chain they would add some 2 ms of dynamic linking to
// every start, and most runs never show a box.
//
// A box is a nested message loop that returns when the box is dismissed (OK button, Enter,
// Space, Escape, its close button) or the program is asked to quit. While it is open the forms
// get paints, size changes and timer ticks, but no keyboard or mouse input; what their handlers
// throw meanwhile is handled at the message, as in Application->Run. Where a box cannot be
// shown (no display, SDL's offscreen driver, no window) or its font cannot be loaded, its title
// and text go to standard error as one line.
//
// A box is laid out in logical pixels and drawn at the scale of its owner (or, without one, of
// a new window on the desktop): text, icon and button grow with it.
//
// Styles: the single OK button always; MB_ICONINFORMATION draws the information icon. Other
// icons and buttons are not drawn (the box still shows its text with OK).
#include "Sdl2Backend.h"

#include <SDL_ttf.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Tavrix {
inline namespace Names {

namespace TavrixDetail {
namespace {

constexpr int FontSize = 15;
constexpr int Padding = 18;
constexpr int ButtonWidth = 88, ButtonHeight = 28;
constexpr int IconSize = 32, IconGap = 14;
constexpr UINT IconMask = 0xF0;

// The calls of the two libraries, found at run time.
struct TFontCalls {
    decltype(&TTF_WasInit) WasInit;
    decltype(&TTF_Init) Init;
    decltype(&TTF_Quit) Quit;
    decltype(&TTF_OpenFont) OpenFont;
    decltype(&TTF_CloseFont) CloseFont;
    decltype(&TTF_FontLineSkip) FontLineSkip;
    decltype(&TTF_SizeUTF8) SizeUTF8;
    decltype(&TTF_RenderUTF8_Blended) RenderUTF8Blended;
    decltype(&FcNameParse) NameParse;
    decltype(&FcConfigSubstitute) ConfigSubstitute;
    decltype(&FcDefaultSubstitute) DefaultSubstitute;
    decltype(&FcFontMatch) FontMatch;
    decltype(&FcPatternGetString) PatternGetString;
    decltype(&FcPatternDestroy) PatternDestroy;
};

// Why the libraries could not be loaded, or empty once they are; tried once, they stay loaded.
struct TFontLibraries {
    TFontCalls Calls{};
    std::string Missing;
};

template <class T> void Bind(void *Library, const char *Name, T &Call, std::string &Missing) {
    Call = reinterpret_cast<T>(dlsym(Library, Name));
    if (!Call && Missing.empty())
        Missing = std::string(Name) + " not found";
}

TFontLibraries LoadFontLibraries() {
    TFontLibraries Loaded;
    void *Ttf = dlopen("libSDL2_ttf-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    void *Fc = Ttf ? dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!Fc) {
        Loaded.Missing = dlerror();
        return Loaded;
    }
    TFontCalls &C = Loaded.Calls;
    std::string &Missing = Loaded.Missing;
    Bind(Ttf, "TTF_WasInit", C.WasInit, Missing);
    Bind(Ttf, "TTF_Init", C.Init, Missing);
    Bind(Ttf, "TTF_Quit", C.Quit, Missing);
    Bind(Ttf, "TTF_OpenFont", C.OpenFont, Missing);
    Bind(Ttf, "TTF_CloseFont", C.CloseFont, Missing);
    Bind(Ttf, "TTF_FontLineSkip", C.FontLineSkip, Missing);
    Bind(Ttf, "TTF_SizeUTF8", C.SizeUTF8, Missing);
    Bind(Ttf, "TTF_RenderUTF8_Blended", C.RenderUTF8Blended, Missing);
    Bind(Fc, "FcNameParse", C.NameParse, Missing);
    Bind(Fc, "FcConfigSubstitute", C.ConfigSubstitute, Missing);
    Bind(Fc, "FcDefaultSubstitute", C.DefaultSubstitute, Missing);
    Bind(Fc, "FcFontMatch", C.FontMatch, Missing);
    Bind(Fc, "FcPatternGetString", C.PatternGetString, Missing);
    Bind(Fc, "FcPatternDestroy", C.PatternDestroy, Missing);
    return Loaded;
}

// The calls, or null when the libraries are missing (the cause is recorded then).
const TFontCalls *FontCalls() {
    // Never destroyed: the video stops, and with it the font, at exit.
    static const TFontLibraries *const Libraries = new TFontLibraries(LoadFontLibraries());
    if (!Libraries->Missing.empty())
        return Failure<const TFontCalls *>(nullptr, "Message box font", Libraries->Missing);
    return &Libraries->Calls;
}

TTF_Font *GFont = nullptr;
int GFontPixels = FontSize;     // the size the font is opened at, the box's scaled one
int GOpenFontPixels = FontSize; // the size of GFont
bool GFontTried = false;        // once a font failed, the boxes go without until the video stops
const TFontCalls *GFontCalls = nullptr; // the libraries' calls, once they were loaded

// fontconfig's choice for "sans-serif" (DejaVu Sans on Debian), which covers Polish letters.
std::string SansSerifFile(const TFontCalls &C) {
    std::string Path;
    FcPattern *Pattern = C.NameParse(reinterpret_cast<const FcChar8 *>("sans-serif"));
    if (!Pattern)
        return Path;
    C.ConfigSubstitute(nullptr, Pattern, FcMatchPattern);
    C.DefaultSubstitute(Pattern);
    FcResult Result;
    if (FcPattern *Match = C.FontMatch(nullptr, Pattern, &Result)) {
        FcChar8 *File = nullptr;
        if (C.PatternGetString(Match, FC_FILE, 0, &File) == FcResultMatch)
            Path = reinterpret_cast<const char *>(File);
        C.PatternDestroy(Match);
    }
    C.PatternDestroy(Pattern);
    return Path;
}

// Null when there is none: the box is drawn without its texts then. A box of another scale
// opens the font afresh at its size.
TTF_Font *Font() {
    if (GFont && GOpenFontPixels != GFontPixels) {
        GFontCalls->CloseFont(GFont);
        GFont = nullptr;
        GFontTried = false;
    }
    if (!GFont && !GFontTried) {
        GFontTried = true;
        const TFontCalls *C = FontCalls();
        if (!C)
            return nullptr;
        GFontCalls = C;
        if (!C->WasInit() && C->Init() != 0)
            return Failure<TTF_Font *>(nullptr, "Message box font", TTF_GetError());
        GFont = C->OpenFont(SansSerifFile(*C).c_str(), GFontPixels);
        GOpenFontPixels = GFontPixels;
        if (!GFont)
            return Failure<TTF_Font *>(nullptr, "Message box font", TTF_GetError());
    }
    return GFont;
}

// The text's size in pixels; false without a font.
bool TextSize(const std::string &Text, int &Width, int &Height) {
    TTF_Font *F = Font();
    return F && FontCalls()->SizeUTF8(F, Text.c_str(), &Width, &Height) == 0;
}

std::vector<std::string> Lines(const AnsiString &Text) {
    std::vector<std::string> Result;
    size_t Start = 0;
    for (;;) {
        const size_t End = Text.find('\n', Start);
        Result.push_back(Text.substr(Start, End - Start));
        if (End == AnsiString::npos)
            return Result;
        Start = End + 1;
    }
}

class TBoxWindow final : public TEventTarget {
public:
    explicit TBoxWindow(const TavrixTesting::TShownBox &Box)
        : FLines(Lines(Box.Text)), FInformation((Box.Style & IconMask) == MB_ICONINFORMATION) {
        // Made first, hidden, for the desktop's scale that a new window gets; sized below.
        FWindow =
            SDL_CreateWindow(Box.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1,
                             1, SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR);
        if (!FWindow) {
            RecordFailure(std::string("Message box window: ") + SDL_GetError());
            return;
        }
        FScale = Box.Owner ? Sdl2Backend().WindowScale(Box.Owner) : NewWindowScale(FWindow);
        const int Padding = Scaled(TavrixDetail::Padding),
                  IconSize = Scaled(TavrixDetail::IconSize);
        const int ButtonWidth = Scaled(TavrixDetail::ButtonWidth);
        const int ButtonHeight = Scaled(TavrixDetail::ButtonHeight);
        GFontPixels = Scaled(FontSize);
        TTF_Font *F = Font();
        const int LineHeight = F ? FontCalls()->FontLineSkip(F) : GFontPixels + Scaled(4);
        int TextWidth = 0;
        for (const auto &Line : FLines) {
            int W = 0, H = 0;
            if (!Line.empty() && TextSize(Line, W, H))
                TextWidth = std::max(TextWidth, W);
        }
        FTextLeft = Padding + Scaled(20) + (FInformation ? IconSize + Scaled(IconGap) : 0);
        const int Width =
            std::max(FTextLeft + TextWidth + Padding + Scaled(20), ButtonWidth + 2 * Padding);
        const int TextHeight = static_cast<int>(FLines.size()) * LineHeight;
        const int Height =
            std::max(TextHeight, FInformation ? IconSize : 0) + 3 * Padding + ButtonHeight;
        FButton = {(Width - ButtonWidth) / 2, Height - Padding - ButtonHeight, ButtonWidth,
                   ButtonHeight};
        FLineHeight = LineHeight;
        SDL_SetWindowSize(FWindow, Width, Height);
        SDL_SetWindowPosition(FWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        WriteLegacyTitle(FWindow);
        if (Box.Owner)
            SDL_SetWindowModalFor(FWindow, SdlWindow(Box.Owner).Sdl);
        RegisterTarget(FWindow, this);
        SDL_ShowWindow(FWindow);
        SDL_RaiseWindow(FWindow);
        Draw();
    }

    ~TBoxWindow() override {
        if (!FWindow)
            return;
        UnregisterTarget(FWindow);
        SDL_DestroyWindow(FWindow);
    }

    bool Opened() const { return FWindow != nullptr; }
    bool Dismissed() const { return FDismissed; }
    void Dismiss() { FDismissed = true; }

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
    bool OnButton(int X, int Y) const {
        const SDL_Point Point{X, Y};
        return SDL_PointInRect(&Point, &FButton);
    }

    void Text(SDL_Surface *Surface, const std::string &Line, int X, int Y) {
        TTF_Font *F = Font();
        if (!F || Line.empty())
            return;
        if (SDL_Surface *Rendered =
                FontCalls()->RenderUTF8Blended(F, Line.c_str(), {0, 0, 0, 255})) {
            SDL_Rect At{X, Y, Rendered->w, Rendered->h};
            SDL_BlitSurface(Rendered, nullptr, Surface, &At);
            SDL_FreeSurface(Rendered);
        }
    }

    // The box's device pixels for a length in logical ones.
    int Scaled(int Logical) const { return DevicePixels(Logical, FScale); }

    // A blue disc with a white "i", the information icon of the system's boxes.
    void InformationIcon(SDL_Surface *Surface, int Left, int Top) const {
        const Uint32 Blue = SDL_MapRGB(Surface->format, 30, 100, 200);
        const Uint32 White = SDL_MapRGB(Surface->format, 255, 255, 255);
        const int IconSize = Scaled(TavrixDetail::IconSize);
        const double Radius = IconSize / 2.0;
        for (int Row = 0; Row < IconSize; ++Row) {
            const double Dy = Row + 0.5 - Radius;
            const int Half = static_cast<int>(std::lround(std::sqrt(Radius * Radius - Dy * Dy)));
            const SDL_Rect Span{Left + IconSize / 2 - Half, Top + Row, 2 * Half, 1};
            SDL_FillRect(Surface, &Span, Blue);
        }
        const SDL_Rect Dot{Left + IconSize / 2 - Scaled(2), Top + Scaled(6), Scaled(4), Scaled(4)};
        const SDL_Rect Stem{Left + IconSize / 2 - Scaled(2), Top + Scaled(12), Scaled(4),
                            Scaled(14)};
        SDL_FillRect(Surface, &Dot, White);
        SDL_FillRect(Surface, &Stem, White);
    }

    void Draw() {
        SDL_Surface *Surface = SDL_GetWindowSurface(FWindow);
        if (!Surface)
            return;
        SDL_FillRect(Surface, nullptr, SDL_MapRGB(Surface->format, 240, 240, 240));
        const int Padding = Scaled(TavrixDetail::Padding);
        if (FInformation)
            InformationIcon(Surface, Padding + Scaled(20), Padding);
        int Y = Padding;
        for (const auto &Line : FLines) {
            Text(Surface, Line, FTextLeft, Y);
            Y += FLineHeight;
        }
        SDL_FillRect(Surface, &FButton, SDL_MapRGB(Surface->format, 90, 90, 90));
        const SDL_Rect Face{FButton.x + 1, FButton.y + 1, FButton.w - 2, FButton.h - 2};
        SDL_FillRect(Surface, &Face, SDL_MapRGB(Surface->format, 225, 225, 225));
        int W = 0, H = 0;
        if (TextSize("OK", W, H))
            Text(Surface, "OK", FButton.x + (FButton.w - W) / 2, FButton.y + (FButton.h - H) / 2);
        SDL_UpdateWindowSurface(FWindow);
    }

    std::vector<std::string> FLines;
    SDL_Window *FWindow = nullptr;
    SDL_Rect FButton{};
    int FLineHeight = 0;
    int FTextLeft = 0;
    double FScale = 1;
    bool FInformation;
    bool FDismissed = false;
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
        WriteNoticeLine(Shown.Title, Shown.Text);
    if (!Box.Opened())
        return;
    {
        const TModalScope Modal;
        const TExceptionsAtMessage AtMessage(true);
        while (!Box.Dismissed() && !QuitPosted()) {
            if (BoxAnswerer() && BoxAnswerer()(Shown))
                Box.Dismiss();
            else
                RunLoopTurn(Clock::now() + std::chrono::milliseconds(BoxAnswerer() ? 5 : 250));
        }
    }
    if (Shown.Owner)
        SDL_RaiseWindow(SdlWindow(Shown.Owner).Sdl);
}

void StopMessageBoxes() {
    GFontTried = false;
    const TFontCalls *C = GFontCalls;
    if (!C)
        return; // no box had the libraries: SDL2_ttf may not even be loaded
    if (GFont)
        C->CloseFont(GFont);
    GFont = nullptr;
    if (C->WasInit())
        C->Quit();
}

} // namespace TavrixDetail

} // namespace Names
} // namespace Tavrix
