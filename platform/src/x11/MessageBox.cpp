// Modal message boxes: a plain Xlib window of the default visual drawn with Xlib's own
// rectangles and Xft's text, never through OpenGL, so the form's context stays current and its
// frames go on behind the box. Xft and fontconfig are loaded at the first box, not with the
// program: with FreeType and the rest of their chain they would add to every start's dynamic
// linking, and most runs never show a box.
//
// A box is a nested message loop that returns when the box is dismissed (its OK button pressed
// and released, Enter, the keypad's Enter, Space, Escape, its close button) or the program is
// asked to quit. While it is open the forms get paints, size changes and timer ticks, but no
// keyboard or mouse input; what their handlers throw meanwhile is handled at the message, as
// in Application->Run. Where a box cannot be shown (no display) or its font cannot be loaded,
// its title and text go to standard error as one line.
//
// A box is laid out in logical pixels and drawn at the scale of its owner (or, without one, of
// the desktop's Xft.dpi): text, icon and button grow with it.
//
// Styles: the single OK button always; MB_ICONINFORMATION draws the information icon. Other
// icons and buttons are not drawn (the box still shows its text with OK).
#include "X11Backend.h"

#include "../xlib/XlibCommon.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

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
    decltype(&XftFontMatch) FontMatch;
    decltype(&XftFontOpenPattern) FontOpenPattern;
    decltype(&XftFontClose) FontClose;
    decltype(&XftTextExtentsUtf8) TextExtentsUtf8;
    decltype(&XftDrawCreate) DrawCreate;
    decltype(&XftDrawDestroy) DrawDestroy;
    decltype(&XftDrawStringUtf8) DrawStringUtf8;
    decltype(&XftColorAllocValue) ColorAllocValue;
    decltype(&XftColorFree) ColorFree;
    decltype(&FcNameParse) NameParse;
    decltype(&FcPatternAddDouble) PatternAddDouble;
    decltype(&FcPatternAddBool) PatternAddBool;
    decltype(&FcPatternAddInteger) PatternAddInteger;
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
    void *Xft = dlopen("libXft.so.2", RTLD_NOW | RTLD_LOCAL);
    void *Fc = Xft ? dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!Fc) {
        Loaded.Missing = dlerror();
        return Loaded;
    }
    TFontCalls &C = Loaded.Calls;
    std::string &Missing = Loaded.Missing;
    Bind(Xft, "XftFontMatch", C.FontMatch, Missing);
    Bind(Xft, "XftFontOpenPattern", C.FontOpenPattern, Missing);
    Bind(Xft, "XftFontClose", C.FontClose, Missing);
    Bind(Xft, "XftTextExtentsUtf8", C.TextExtentsUtf8, Missing);
    Bind(Xft, "XftDrawCreate", C.DrawCreate, Missing);
    Bind(Xft, "XftDrawDestroy", C.DrawDestroy, Missing);
    Bind(Xft, "XftDrawStringUtf8", C.DrawStringUtf8, Missing);
    Bind(Xft, "XftColorAllocValue", C.ColorAllocValue, Missing);
    Bind(Xft, "XftColorFree", C.ColorFree, Missing);
    Bind(Fc, "FcNameParse", C.NameParse, Missing);
    Bind(Fc, "FcPatternAddDouble", C.PatternAddDouble, Missing);
    Bind(Fc, "FcPatternAddBool", C.PatternAddBool, Missing);
    Bind(Fc, "FcPatternAddInteger", C.PatternAddInteger, Missing);
    Bind(Fc, "FcPatternDestroy", C.PatternDestroy, Missing);
    return Loaded;
}

// The calls, or null when the libraries are missing (the cause is recorded then).
const TFontCalls *FontCalls() {
    // Never destroyed: the libraries stay loaded until the program ends.
    static const TFontLibraries *const Libraries = new TFontLibraries(LoadFontLibraries());
    if (!Libraries->Missing.empty())
        return Failure<const TFontCalls *>(nullptr, "Message box font", Libraries->Missing);
    return &Libraries->Calls;
}

XftFont *GFont = nullptr;
int GFontPixels = FontSize;     // the size the font is opened at, the box's scaled one
int GOpenFontPixels = FontSize; // the size of GFont
bool GFontTried = false;        // once a font failed, the boxes go without until the video stops
const TFontCalls *GFontCalls = nullptr; // the libraries' calls, once they were loaded

// fontconfig's choice for "sans-serif" (DejaVu Sans on Debian, which covers Polish letters) at
// the pixel size, antialiased in grey as the boxes of the other backends are.
XftFont *OpenSansSerif(const TFontCalls &C, int Pixels) {
    FcPattern *Pattern = C.NameParse(reinterpret_cast<const FcChar8 *>("sans-serif"));
    if (!Pattern)
        return nullptr;
    C.PatternAddDouble(Pattern, FC_PIXEL_SIZE, Pixels);
    C.PatternAddBool(Pattern, FC_ANTIALIAS, FcTrue);
    C.PatternAddInteger(Pattern, FC_RGBA, FC_RGBA_NONE);
    const TX11Connection &Connection = X11();
    FcResult Result;
    FcPattern *Match = C.FontMatch(Connection.Server, Connection.Screen, Pattern, &Result);
    C.PatternDestroy(Pattern);
    if (!Match)
        return nullptr;
    XftFont *Font = C.FontOpenPattern(Connection.Server, Match); // owns the match once open
    if (!Font)
        C.PatternDestroy(Match);
    return Font;
}

// Null when there is none: the box is drawn without its texts then. A box of another scale
// opens the font afresh at its size.
XftFont *Font() {
    if (GFont && GOpenFontPixels != GFontPixels) {
        GFontCalls->FontClose(X11().Server, GFont);
        GFont = nullptr;
        GFontTried = false;
    }
    if (!GFont && !GFontTried) {
        GFontTried = true;
        const TFontCalls *C = FontCalls();
        if (!C)
            return nullptr;
        GFontCalls = C;
        GFont = OpenSansSerif(*C, GFontPixels);
        GOpenFontPixels = GFontPixels;
        if (!GFont)
            return Failure<XftFont *>(nullptr, "Message box font",
                                      "no sans-serif font at " + std::to_string(GFontPixels) +
                                          " pixels");
    }
    return GFont;
}

// The text's advance and the font's height in pixels; false without a font.
bool TextSize(const std::string &Text, int &Width, int &Height) {
    XftFont *F = Font();
    if (!F)
        return false;
    XGlyphInfo Extents{};
    GFontCalls->TextExtentsUtf8(X11().Server, F, reinterpret_cast<const FcChar8 *>(Text.data()),
                                static_cast<int>(Text.size()), &Extents);
    Width = Extents.xOff;
    Height = F->ascent + F->descent;
    return true;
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

Atom AtomNamed(const char *Name) {
    return XInternAtom(X11().Server, Name, False);
}

// Brings the window to the front and asks the window manager to give it the focus.
void RaiseAndActivate(::Window Window) {
    Display *Server = X11().Server;
    XRaiseWindow(Server, Window);
    XEvent Activate{};
    Activate.xclient.type = ClientMessage;
    Activate.xclient.window = Window;
    Activate.xclient.message_type = AtomNamed("_NET_ACTIVE_WINDOW");
    Activate.xclient.format = 32;
    Activate.xclient.data.l[0] = 1; // from an application
    Activate.xclient.data.l[1] = CurrentTime;
    XSendEvent(Server, RootWindow(Server, X11().Screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &Activate);
    XFlush(Server);
}

struct TRect {
    int X, Y, Width, Height;
    bool Contains(int PointX, int PointY) const {
        return PointX >= X && PointX < X + Width && PointY >= Y && PointY < Y + Height;
    }
};

class TBoxWindow {
public:
    explicit TBoxWindow(const TavrixTesting::TShownBox &Box)
        : FServer(X11().Server), FLines(Lines(Box.Text)),
          FInformation((Box.Style & IconMask) == MB_ICONINFORMATION) {
        FScale = Box.Owner ? X11Backend().WindowScale(Box.Owner) : ScaleOfDpi(ReadXftDpi(FServer));
        Layout();
        FBackground = Pixel(240, 240, 240);
        FButtonFrame = Pixel(90, 90, 90);
        FButtonFace = Pixel(225, 225, 225);
        FIconBlue = Pixel(30, 100, 200);
        FIconWhite = Pixel(255, 255, 255);
        const int Screen = X11().Screen;
        XSetWindowAttributes Attributes{};
        Attributes.background_pixel = FBackground;
        Attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask;
        // Centred on the screen, as the other backends' boxes.
        const int Left = (DisplayWidth(FServer, Screen) - FWidth) / 2;
        const int Top = (DisplayHeight(FServer, Screen) - FHeight) / 2;
        FWindow = XCreateWindow(FServer, RootWindow(FServer, Screen), Left, Top,
                                static_cast<unsigned>(FWidth), static_cast<unsigned>(FHeight), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixel | CWEventMask, &Attributes);
        Describe(Box, Left, Top);
        FGc = XCreateGC(FServer, FWindow, 0, nullptr);
        if (Font())
            FText = GFontCalls->DrawCreate(FServer, FWindow, DefaultVisual(FServer, Screen),
                                           DefaultColormap(FServer, Screen));
        if (FText) {
            const XRenderColor Black{0, 0, 0, 0xFFFF};
            FBlackAllocated =
                GFontCalls->ColorAllocValue(FServer, DefaultVisual(FServer, Screen),
                                            DefaultColormap(FServer, Screen), &Black, &FBlack);
        }
        XMapRaised(FServer, FWindow);
        RaiseAndActivate(FWindow);
        Boxes().push_back(this);
    }

    ~TBoxWindow() {
        Boxes().erase(std::find(Boxes().begin(), Boxes().end(), this));
        const int Screen = X11().Screen;
        if (FBlackAllocated)
            GFontCalls->ColorFree(FServer, DefaultVisual(FServer, Screen),
                                  DefaultColormap(FServer, Screen), &FBlack);
        if (FText)
            GFontCalls->DrawDestroy(FText);
        XFreeGC(FServer, FGc);
        XDestroyWindow(FServer, FWindow);
        if (!FPixels.empty())
            XFreeColors(FServer, DefaultColormap(FServer, Screen), FPixels.data(),
                        static_cast<int>(FPixels.size()), 0);
        XFlush(FServer);
    }

    TBoxWindow(const TBoxWindow &) = delete;
    TBoxWindow &operator=(const TBoxWindow &) = delete;

    // The boxes open now, the innermost last.
    static std::vector<TBoxWindow *> &Boxes() {
        static std::vector<TBoxWindow *> Open;
        return Open;
    }

    ::Window Xid() const { return FWindow; }
    bool Dismissed() const { return FDismissed; }
    void Dismiss() { FDismissed = true; }

    void HandleEvent(XEvent &Event) {
        switch (Event.type) {
        case Expose:
            if (Event.xexpose.count == 0)
                Draw();
            break;
        case ClientMessage:
            if (Event.xclient.message_type == X11().WmProtocols &&
                static_cast<Atom>(Event.xclient.data.l[0]) == X11().WmDeleteWindow)
                Dismiss();
            break;
        case KeyPress:
            switch (XLookupKeysym(&Event.xkey, 0)) {
            case XK_Return:
            case XK_KP_Enter:
            case XK_space:
            case XK_Escape: Dismiss(); break;
            default: break;
            }
            break;
        case ButtonPress:
            FPressedOnButton = Event.xbutton.button == Button1 &&
                               FButton.Contains(Event.xbutton.x, Event.xbutton.y);
            break;
        case ButtonRelease:
            // A click is a press and a release on the button, as with any push button.
            if (Event.xbutton.button != Button1)
                break;
            if (FPressedOnButton && FButton.Contains(Event.xbutton.x, Event.xbutton.y))
                Dismiss();
            FPressedOnButton = false;
            break;
        default: break;
        }
    }

private:
    // The box's device pixels for a length in logical ones.
    int Scaled(int Logical) const { return DevicePixels(Logical, FScale); }

    void Layout() {
        const int Padding = Scaled(TavrixDetail::Padding),
                  IconSize = Scaled(TavrixDetail::IconSize);
        const int ButtonWidth = Scaled(TavrixDetail::ButtonWidth);
        const int ButtonHeight = Scaled(TavrixDetail::ButtonHeight);
        GFontPixels = Scaled(FontSize);
        XftFont *F = Font();
        FLineHeight = F ? F->height : GFontPixels + Scaled(4);
        int TextWidth = 0;
        for (const auto &Line : FLines) {
            int W = 0, H = 0;
            if (!Line.empty() && TextSize(Line, W, H))
                TextWidth = std::max(TextWidth, W);
        }
        FTextLeft = Padding + Scaled(20) + (FInformation ? IconSize + Scaled(IconGap) : 0);
        FWidth = std::max(FTextLeft + TextWidth + Padding + Scaled(20), ButtonWidth + 2 * Padding);
        const int TextHeight = static_cast<int>(FLines.size()) * FLineHeight;
        FHeight = std::max(TextHeight, FInformation ? IconSize : 0) + 3 * Padding + ButtonHeight;
        FButton = {(FWidth - ButtonWidth) / 2, FHeight - Padding - ButtonHeight, ButtonWidth,
                   ButtonHeight};
    }

    // What the window manager and the X tools read: the title as UTF-8, the program's class
    // and process, a dialog of its owner at a fixed size and place, its close button.
    void Describe(const TavrixTesting::TShownBox &Box, int Left, int Top) {
        const TX11Connection &Connection = X11();
        WriteUtf8Property(FServer, FWindow, XA_WM_NAME, Connection.Utf8String, Box.Title.c_str());
        WriteUtf8Property(FServer, FWindow, Connection.NetWmName, Connection.Utf8String,
                          Box.Title.c_str());
        XSizeHints *Size = XAllocSizeHints();
        XWMHints *Hints = XAllocWMHints();
        XClassHint *Class = XAllocClassHint();
        if (Size && Hints && Class) {
            Size->flags = USPosition | USSize | PMinSize | PMaxSize;
            Size->x = Left;
            Size->y = Top;
            Size->width = Size->min_width = Size->max_width = FWidth;
            Size->height = Size->min_height = Size->max_height = FHeight;
            Hints->flags = InputHint | StateHint;
            Hints->input = True;
            Hints->initial_state = NormalState;
            std::string Name = ProgramTitle();
            Class->res_name = &Name[0];
            Class->res_class = &Name[0];
            // Also WM_CLIENT_MACHINE, which makes the process id below the machine's.
            XSetWMProperties(FServer, FWindow, nullptr, nullptr, nullptr, 0, Size, Hints, Class);
        }
        XFree(Size);
        XFree(Hints);
        XFree(Class);
        const long Pid = getpid();
        XChangeProperty(FServer, FWindow, Connection.NetWmPid, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&Pid), 1);
        const Atom Dialog = AtomNamed("_NET_WM_WINDOW_TYPE_DIALOG");
        XChangeProperty(FServer, FWindow, AtomNamed("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(&Dialog), 1);
        const Atom SkipTaskbar = AtomNamed("_NET_WM_STATE_SKIP_TASKBAR");
        XChangeProperty(FServer, FWindow, Connection.NetWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&SkipTaskbar), 1);
        Atom DeleteWindow = Connection.WmDeleteWindow;
        XSetWMProtocols(FServer, FWindow, &DeleteWindow, 1);
        if (Box.Owner)
            XSetTransientForHint(FServer, FWindow, static_cast<TX11Window *>(Box.Owner)->Xid);
    }

    // The colour's pixel in the default colormap; black where none can be had.
    unsigned long Pixel(unsigned short Red, unsigned short Green, unsigned short Blue) {
        XColor Color{};
        Color.red = static_cast<unsigned short>(Red * 257);
        Color.green = static_cast<unsigned short>(Green * 257);
        Color.blue = static_cast<unsigned short>(Blue * 257);
        if (!XAllocColor(FServer, DefaultColormap(FServer, X11().Screen), &Color))
            return BlackPixel(FServer, X11().Screen);
        FPixels.push_back(Color.pixel);
        return Color.pixel;
    }

    void Fill(const TRect &Area, unsigned long Color) {
        XSetForeground(FServer, FGc, Color);
        XFillRectangle(FServer, FWindow, FGc, Area.X, Area.Y, static_cast<unsigned>(Area.Width),
                       static_cast<unsigned>(Area.Height));
    }

    // The line with its top at Y.
    void Text(const std::string &Line, int X, int Y) {
        if (!FText || !GFont || Line.empty())
            return;
        GFontCalls->DrawStringUtf8(FText, &FBlack, GFont, X, Y + GFont->ascent,
                                   reinterpret_cast<const FcChar8 *>(Line.data()),
                                   static_cast<int>(Line.size()));
    }

    // A blue disc with a white "i", the information icon of the system's boxes.
    void InformationIcon(int Left, int Top) {
        const int IconSize = Scaled(TavrixDetail::IconSize);
        const double Radius = IconSize / 2.0;
        for (int Row = 0; Row < IconSize; ++Row) {
            const double Dy = Row + 0.5 - Radius;
            const int Half = static_cast<int>(std::lround(std::sqrt(Radius * Radius - Dy * Dy)));
            Fill({Left + IconSize / 2 - Half, Top + Row, 2 * Half, 1}, FIconBlue);
        }
        Fill({Left + IconSize / 2 - Scaled(2), Top + Scaled(6), Scaled(4), Scaled(4)}, FIconWhite);
        Fill({Left + IconSize / 2 - Scaled(2), Top + Scaled(12), Scaled(4), Scaled(14)},
             FIconWhite);
    }

    void Draw() {
        Fill({0, 0, FWidth, FHeight}, FBackground);
        const int Padding = Scaled(TavrixDetail::Padding);
        if (FInformation)
            InformationIcon(Padding + Scaled(20), Padding);
        int Y = Padding;
        for (const auto &Line : FLines) {
            Text(Line, FTextLeft, Y);
            Y += FLineHeight;
        }
        Fill(FButton, FButtonFrame);
        Fill({FButton.X + 1, FButton.Y + 1, FButton.Width - 2, FButton.Height - 2}, FButtonFace);
        int W = 0, H = 0;
        if (TextSize("OK", W, H))
            Text("OK", FButton.X + (FButton.Width - W) / 2, FButton.Y + (FButton.Height - H) / 2);
        XFlush(FServer);
    }

    Display *FServer;
    std::vector<std::string> FLines;
    ::Window FWindow = None;
    GC FGc = nullptr;
    XftDraw *FText = nullptr; // null without a font
    XftColor FBlack{};
    bool FBlackAllocated = false;
    std::vector<unsigned long> FPixels; // the colours taken from the colormap
    unsigned long FBackground = 0, FButtonFrame = 0, FButtonFace = 0, FIconBlue = 0, FIconWhite = 0;
    TRect FButton{};
    int FWidth = 0, FHeight = 0;
    int FLineHeight = 0;
    int FTextLeft = 0;
    double FScale = 1;
    bool FInformation;
    bool FDismissed = false;
    bool FPressedOnButton = false;
};

} // namespace

void RunX11MessageBox(const TavrixTesting::TShownBox &Shown) {
    if (BoxAnswerer() && BoxAnswerer()(Shown))
        return;
    try {
        StartVideo();
    } catch (const Exception &) {
        // Nowhere to show it: the text still reaches the user.
        WriteNoticeLine(Shown.Title, Shown.Text);
        return;
    }
    TBoxWindow Box(Shown);
    // Without its font a box shows only its icon and its button: its words go to standard error.
    if (!Font())
        WriteNoticeLine(Shown.Title, Shown.Text);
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
    // A handler may have destroyed the owner while the box was open.
    auto *Owner = static_cast<TX11Window *>(Shown.Owner);
    if (Owner && IsLiveWindow(Owner))
        RaiseAndActivate(Owner->Xid);
}

bool HandleBoxEvent(XEvent &Event) {
    for (TBoxWindow *Box : TBoxWindow::Boxes())
        if (Box->Xid() == Event.xany.window) {
            Box->HandleEvent(Event);
            return true;
        }
    return false;
}

void StopX11MessageBoxes() {
    GFontTried = false;
    if (GFont)
        GFontCalls->FontClose(X11().Server, GFont);
    GFont = nullptr;
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
