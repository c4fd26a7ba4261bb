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

#include "../FontconfigCalls.h"
#include "../xlib/XlibCommon.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

// The Xft functions the boxes call, in Xft's own names.
#define TAVRIX_XFT_CALLS(CALL)                                                                     \
    CALL(XftColorAllocValue)                                                                       \
    CALL(XftColorFree)                                                                             \
    CALL(XftDrawCreate)                                                                            \
    CALL(XftDrawDestroy)                                                                           \
    CALL(XftDrawStringUtf8)                                                                        \
    CALL(XftFontClose)                                                                             \
    CALL(XftFontMatch)                                                                             \
    CALL(XftFontOpenPattern)                                                                       \
    CALL(XftTextExtentsUtf8)

// Xft's functions as the loaded library has them: every entry set once the library is loaded,
// every one null before.
struct TXftCalls {
    TAVRIX_XFT_CALLS(TAVRIX_CALL_ENTRY)
    void FindIn(TLoadedLibrary &Library) { TAVRIX_XFT_CALLS(TAVRIX_CALL_FIND) }
};

TLoadedLibrary GXftLibrary("libXft.so.2", false);
TXftCalls GXft;

// fontconfig's choice for "sans-serif" (DejaVu Sans on Debian, which covers Polish letters) at
// the pixel size, antialiased in grey as the boxes of the other backends are.
XftFont *OpenSansSerif(int Pixels) {
    const TFontconfigCalls &Fc = FontconfigCalls();
    FcPattern *Pattern = Fc.FcNameParse(reinterpret_cast<const FcChar8 *>("sans-serif"));
    if (!Pattern)
        return nullptr;
    Fc.FcPatternAddDouble(Pattern, FC_PIXEL_SIZE, Pixels);
    Fc.FcPatternAddBool(Pattern, FC_ANTIALIAS, FcTrue);
    Fc.FcPatternAddInteger(Pattern, FC_RGBA, FC_RGBA_NONE);
    const TX11Connection &Connection = X11();
    FcResult Result;
    FcPattern *Match = GXft.XftFontMatch(Connection.Server, Connection.Screen, Pattern, &Result);
    Fc.FcPatternDestroy(Pattern);
    if (!Match)
        return nullptr;
    XftFont *Font = GXft.XftFontOpenPattern(Connection.Server, Match); // owns the match once open
    if (!Font)
        Fc.FcPatternDestroy(Match);
    return Font;
}

XftFont *OpenFont(int Pixels) {
    if (!BoxFontLoaded(GXftLibrary.Load(GXft)))
        return nullptr;
    XftFont *Font = OpenSansSerif(Pixels);
    return Font ? Font
                : Failure<XftFont *>(nullptr, "Message box font",
                                     "no sans-serif font at " + std::to_string(Pixels) + " pixels");
}

TBoxFontCache<XftFont> GFont(OpenFont,
                             [](XftFont *Font) { GXft.XftFontClose(X11().Server, Font); });

// Null when there is none: the box is drawn without its texts then.
XftFont *Font() {
    return GFont.Get();
}

// The text's advance and the font's height in pixels; false without a font.
bool TextSize(const std::string &Text, int &Width, int &Height) {
    XftFont *F = Font();
    if (!F)
        return false;
    XGlyphInfo Extents{};
    GXft.XftTextExtentsUtf8(X11().Server, F, reinterpret_cast<const FcChar8 *>(Text.data()),
                            static_cast<int>(Text.size()), &Extents);
    Width = Extents.xOff;
    Height = F->ascent + F->descent;
    return true;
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

class TBoxWindow {
public:
    explicit TBoxWindow(const TavrixTesting::TShownBox &Box) : FServer(X11().Server) {
        const int Screen = X11().Screen;
        const auto LayOut = [&Box](double Scale) {
            GFont.SetPixels(BoxFontPixels(Scale));
            XftFont *F = Font();
            return LayOutBox(Box, Scale, F ? F->height : 0, [](const std::string &Line) {
                int Width = 0, Height = 0;
                return TextSize(Line, Width, Height) ? Width : 0;
            });
        };
        const double Scale =
            Box.Owner ? X11Backend().WindowScale(Box.Owner) : ScaleOfDpi(ReadXftDpi(FServer));
        FLayout = LayOut(Scale);
        // Smaller where it would not fit, so that its button stays on the screen.
        const double Fitted =
            ScaleToFit(Scale, FLayout.Width, FLayout.Height, DisplayWidth(FServer, Screen),
                       DisplayHeight(FServer, Screen));
        if (Fitted != Scale)
            FLayout = LayOut(Fitted);
        XftFont *F = Font();
        FBackground = Pixel(BoxBackground);
        FButtonFrame = Pixel(BoxButtonFrame);
        FButtonFace = Pixel(BoxButtonFace);
        FIconDisc = Pixel(BoxIconDisc);
        FIconMark = Pixel(BoxIconMark);
        XSetWindowAttributes Attributes{};
        Attributes.background_pixel = FBackground;
        Attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask;
        // Centred on the screen, as the other backends' boxes.
        const int Left = (DisplayWidth(FServer, Screen) - FLayout.Width) / 2;
        const int Top = (DisplayHeight(FServer, Screen) - FLayout.Height) / 2;
        FWindow = XCreateWindow(
            FServer, RootWindow(FServer, Screen), Left, Top, static_cast<unsigned>(FLayout.Width),
            static_cast<unsigned>(FLayout.Height), 0, CopyFromParent, InputOutput, CopyFromParent,
            CWBackPixel | CWEventMask, &Attributes);
        Describe(Box, Left, Top);
        FGc = XCreateGC(FServer, FWindow, 0, nullptr);
        if (F)
            FText = GXft.XftDrawCreate(FServer, FWindow, DefaultVisual(FServer, Screen),
                                       DefaultColormap(FServer, Screen));
        if (FText) {
            const XRenderColor Black{0, 0, 0, 0xFFFF};
            FBlackAllocated =
                GXft.XftColorAllocValue(FServer, DefaultVisual(FServer, Screen),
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
            GXft.XftColorFree(FServer, DefaultVisual(FServer, Screen),
                              DefaultColormap(FServer, Screen), &FBlack);
        if (FText)
            GXft.XftDrawDestroy(FText);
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
    bool &Dismissed() { return FDismissed; }

    void HandleEvent(XEvent &Event) {
        switch (Event.type) {
        case Expose:
            if (Event.xexpose.count == 0)
                Draw();
            break;
        case ClientMessage:
            if (Event.xclient.message_type == X11().WmProtocols &&
                static_cast<Atom>(Event.xclient.data.l[0]) == X11().WmDeleteWindow)
                FDismissed = true;
            break;
        case KeyPress:
            switch (XLookupKeysym(&Event.xkey, 0)) {
            case XK_Return:
            case XK_KP_Enter:
            case XK_space:
            case XK_Escape: FDismissed = true; break;
            default: break;
            }
            break;
        case ButtonPress:
            FPressedOnButton = Event.xbutton.button == Button1 &&
                               FLayout.Button.Contains(Event.xbutton.x, Event.xbutton.y);
            break;
        case ButtonRelease:
            // A click is a press and a release on the button, as with any push button.
            if (Event.xbutton.button != Button1)
                break;
            if (FPressedOnButton && FLayout.Button.Contains(Event.xbutton.x, Event.xbutton.y))
                FDismissed = true;
            FPressedOnButton = false;
            break;
        default: break;
        }
    }

private:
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
            Size->width = Size->min_width = Size->max_width = FLayout.Width;
            Size->height = Size->min_height = Size->max_height = FLayout.Height;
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
    unsigned long Pixel(TBoxColour Colour) {
        XColor Exact{};
        Exact.red = static_cast<unsigned short>(Colour.Red * 257);
        Exact.green = static_cast<unsigned short>(Colour.Green * 257);
        Exact.blue = static_cast<unsigned short>(Colour.Blue * 257);
        if (!XAllocColor(FServer, DefaultColormap(FServer, X11().Screen), &Exact))
            return BlackPixel(FServer, X11().Screen);
        FPixels.push_back(Exact.pixel);
        return Exact.pixel;
    }

    void Fill(const TBoxRect &Area, unsigned long Colour) {
        XSetForeground(FServer, FGc, Colour);
        XFillRectangle(FServer, FWindow, FGc, Area.X, Area.Y, static_cast<unsigned>(Area.Width),
                       static_cast<unsigned>(Area.Height));
    }

    // The line with its top at Y.
    void Text(const std::string &Line, int X, int Y) {
        XftFont *const Open = GFont.Current();
        if (!FText || !Open || Line.empty())
            return;
        GXft.XftDrawStringUtf8(FText, &FBlack, Open, X, Y + Open->ascent,
                               reinterpret_cast<const FcChar8 *>(Line.data()),
                               static_cast<int>(Line.size()));
    }

    void Draw() {
        Fill({0, 0, FLayout.Width, FLayout.Height}, FBackground);
        for (const TBoxRect &Row : FLayout.IconDisc)
            Fill(Row, FIconDisc);
        for (const TBoxRect &Bar : FLayout.IconMark)
            Fill(Bar, FIconMark);
        int Y = FLayout.TextTop;
        for (const auto &Line : FLayout.Lines) {
            Text(Line, FLayout.TextLeft, Y);
            Y += FLayout.LineHeight;
        }
        const TBoxRect &Button = FLayout.Button;
        Fill(Button, FButtonFrame);
        Fill(FLayout.ButtonFace, FButtonFace);
        int W = 0, H = 0;
        if (TextSize("OK", W, H))
            Text("OK", Button.X + (Button.Width - W) / 2, Button.Y + (Button.Height - H) / 2);
        XFlush(FServer);
    }

    Display *FServer;
    TBoxLayout FLayout;
    ::Window FWindow = None;
    GC FGc = nullptr;
    XftDraw *FText = nullptr; // null without a font
    XftColor FBlack{};
    bool FBlackAllocated = false;
    std::vector<unsigned long> FPixels; // the colours taken from the colormap
    unsigned long FBackground = 0, FButtonFrame = 0, FButtonFace = 0, FIconDisc = 0, FIconMark = 0;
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
    RunBoxLoop(Shown, Box.Dismissed());
    // A handler may have destroyed the owner while the box was open: it is looked up before it
    // is touched.
    if (Shown.Owner && IsLiveWindow(Shown.Owner))
        RaiseAndActivate(static_cast<TX11Window *>(Shown.Owner)->Xid);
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
    GFont.Forget();
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
