// The form library the view form builds on: components with owners, forms with a message hook,
// window timers, the application object with its message loop, the screen, message boxes and
// the text helpers. Everything runs on the one UI thread that initialises the application.
//
// Forms are created in two phases: the C++ constructor chain builds the object, then
// AfterConstruction runs once the object is complete, so virtual calls reach the most derived
// form. Create forms with Application->CreateForm or NewForm, never with a bare `new`: a form
// that skipped AfterConstruction refuses to make its window, and running it twice throws.
#pragma once

#include "TavrixWin32.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Tavrix {
inline namespace Names {

// Text is UTF-8.
using AnsiString = std::string;

// 0x00BBGGRR: red in the lowest byte.
using TColor = std::uint32_t;

// What the form library throws: a message for the user, shown by Application->ShowException.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString Msg = AnsiString()) : FMessage(std::move(Msg)) {}
    const AnsiString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FMessage.c_str(); }

private:
    AnsiString FMessage;
};

// The root of the class tree: not copyable, destroyed through its virtual destructor.
class TObject {
public:
    TObject() = default;
    TObject(const TObject &) = delete;
    TObject &operator=(const TObject &) = delete;
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject *Sender)>;

// A component is destroyed with its owner; the owner destroys the newest component first.
class TComponent : public TObject {
public:
    // Joins the owner's components (none for null).
    explicit TComponent(TComponent *Owner);
    // Destroys the components first, then leaves the owner.
    ~TComponent() override;
    // The owner, or null for none.
    TComponent *Owner() const { return FOwner; }

protected:
    // Destroys the components now, newest first.
    void DestroyComponents();

private:
    TComponent *FOwner;
    std::vector<TComponent *> FComponents;
};

enum TShiftStateElement { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

// The modifier keys and buttons held, as a set: `TShiftState() << ssShift << ssCtrl`.
class TShiftState {
public:
    TShiftState() = default;
    // Adds the element; Contains, Empty and the comparisons ask about the set.
    TShiftState &operator<<(TShiftStateElement e) {
        FBits |= 1u << e;
        return *this;
    }
    bool Contains(TShiftStateElement e) const { return (FBits >> e) & 1u; }
    bool Empty() const { return FBits == 0; }
    bool operator==(const TShiftState &o) const { return FBits == o.FBits; }
    bool operator!=(const TShiftState &o) const { return FBits != o.FBits; }

private:
    unsigned FBits = 0;
};

class TCustomForm;
using TKeyEvent = std::function<void(TObject *Sender, WORD &Key, TShiftState Shift)>;
using TKeyMethod = void (TCustomForm::*)(TObject *Sender, WORD &Key, TShiftState Shift);

// Binds a key-down handler of a derived form in its form resource.
template <class Form> TKeyMethod KeyHandler(void (Form::*Method)(TObject *, WORD &, TShiftState)) {
    return static_cast<TKeyMethod>(Method);
}

using TStoredValue = std::variant<bool, std::int64_t, double, AnsiString>;

// The design-time properties of a form class, applied while its base part is constructed.
// A form class supplies its own with a static `FormResource()`; a class without one inherits
// its base's. Stored values of published properties are looked up by derived constructors.
struct TFormResource {
    int Left = 0, Top = 0;
    int Width = 640, Height = 480; // outer size of the window
    // The client area's size in pixels, each in place of what the outer size leaves; 0: not
    // given. The outer size then follows from the client size and the frame.
    int ClientWidth = 0, ClientHeight = 0;
    // The OpenGL pixel format asked for, beyond the view form's own request (whose values
    // these defaults are): bits of the depth and stencil buffers and samples a pixel (0: no
    // multisampling). What the system cannot give falls back to the view form's own request,
    // with one line on standard error.
    int DepthBits = 16, StencilBits = 0, Samples = 0;
    // 0: a swap never waits for the display; 1: it waits for the next refresh (vsync). On
    // Windows 0 leaves the driver's own setting, as the system gives it.
    int SwapInterval = 0;
    AnsiString Caption;
    bool KeyPreview = false;
    TKeyMethod OnKeyDown = nullptr;
    std::vector<std::pair<AnsiString, TStoredValue>> StoredProperties;

    // The stored value of the named property, or null.
    const TStoredValue *Stored(const AnsiString &Name) const;
};

// The pixel format a form's window obtained, as OpenGL and the system report it: the fields
// of TFormResource's request.
struct TPixelFormat {
    int DepthBits = 0, StencilBits = 0, Samples = 0, SwapInterval = 0;
};

// A top-level window with a message hook (WndProc) that window events and Perform go through.
class TCustomForm : public TComponent {
public:
    // Takes the resource of the class being made by NewForm; makes no window yet.
    explicit TCustomForm(TComponent *Owner);
    // Destroys the window with the form.
    ~TCustomForm() override;

    // The default resource: 640 x 480 at (0, 0), no caption.
    static const TFormResource &FormResource();

    // Second phase of construction; overrides call their base's version first.
    // Throws Exception when it runs a second time.
    virtual void AfterConstruction();
    // Whether AfterConstruction has run.
    bool Constructed() const { return FConstructed; }

    // Creates the window, hidden, on first use (WM_CREATE and WM_SIZE reach the hook before
    // it returns); throws Exception before AfterConstruction or when no window can be made.
    HWND Handle();
    // Whether the window exists.
    bool HandleAllocated() const { return FHandle != nullptr; }

    // The outer place and size from the resource, in screen pixels; the client size is the
    // window's drawing area (the resource's size until the window exists). A resource that
    // gives a client size has that client area, and the outer size reports it with the frame
    // around it once the frame is known (until then, and where no frame is reported, the
    // client size alone). A window is never made larger than its screen: one that would be
    // gets the screen's size and corner, as its client size tells.
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int ClientWidth() const;
    int ClientHeight() const;

    // Sizes, places and mouse positions of forms are logical pixels; OpenGL draws in device
    // pixels. The scale is the device pixels per logical pixel of the window's screen, as the
    // desktop keeps it (the Wayland output's scale, the Windows monitor's DPI, X11's Xft.dpi;
    // 96 DPI is 1): 1, 1.5 at 144 DPI, 2 at 192 DPI; a DPI read is taken within 1 to 5 (96 to
    // 480 DPI); 1 until the window exists.
    double ScaleFactor() const;
    // The size of the window's OpenGL drawable in device pixels: the client size at a scale of
    // 1, the client size times the scale, rounded to whole pixels, otherwise.
    int DrawableWidth() const;
    int DrawableHeight() const;

    // The title, from the resource until it is set; the window shows it at once.
    const AnsiString &Caption() const { return FCaption; }
    void SetCaption(const AnsiString &Text);

    bool KeyPreview = false;
    // Runs for WM_KEYDOWN and WM_SYSKEYDOWN before the rest of the hook, with the modifiers
    // held; the key it leaves is what the hook sees.
    TKeyEvent OnKeyDown;

    // The pixel format of the window's OpenGL surface, read back from OpenGL and the system
    // when a rendering context was first made current on it; all 0 until then.
    TPixelFormat PixelFormat() const;

    // Makes the window if needed and maps it.
    void Show();
    // Whether Show made the form visible and Close has not hidden it since.
    bool Visible() const { return FVisible; }
    // Asks the form to close; closing the application's main form ends the message loop.
    void Close();

    // Sends a message through the form's hook, the same path that window events take.
    LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);

protected:
    // The per-window message hook; overrides call the base version first.
    virtual void WndProc(TMessage &Message);
    // The resource of the class the form was made as.
    const TFormResource &Resource() const { return *FResource; }

private:
    friend struct TavrixFormAccess;
    std::pair<int, int> ClientSize() const;
    std::pair<int, int> DrawableSize() const;

    const TFormResource *FResource;
    bool FConstructed = false;
    HWND FHandle = nullptr;
    int FLeft, FTop, FWidth, FHeight;
    AnsiString FCaption;
    bool FVisible = false;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
};

namespace TavrixDetail {
// The resource of the form class being constructed on this thread (the form streaming).
void BeginFormConstruction(const TFormResource &Resource);
void EndFormConstruction();

// The making of one form. A form that fails to be made is destroyed while this lives, and the
// quit message its destruction posted (a view form's does) is dropped when none was posted
// before: the box in which the caller's catch shows why would otherwise close at once.
class TFormMaking {
public:
    TFormMaking();
    ~TFormMaking();
    TFormMaking(const TFormMaking &) = delete;
    TFormMaking &operator=(const TFormMaking &) = delete;
    // The form was made: its later destruction is the program's own.
    void Made() { FMade = true; }

private:
    bool FQuitBefore;
    bool FMade = false;
};
} // namespace TavrixDetail

// Constructs a form of class T with the owner and completes its construction.
template <class T> T *NewForm(TComponent *Owner) {
    TavrixDetail::TFormMaking Making; // first: it outlives the form when that fails
    TavrixDetail::BeginFormConstruction(T::FormResource());
    std::unique_ptr<T> Form;
    try {
        Form.reset(new T(Owner));
    } catch (...) {
        TavrixDetail::EndFormConstruction();
        throw;
    }
    TavrixDetail::EndFormConstruction();
    Form->AfterConstruction();
    if (!Form->Constructed())
        throw Exception("AfterConstruction of a form did not call its base class's version");
    Making.Made();
    return Form.release();
}

// A window timer: ticks arrive through the message loop on the UI thread, at most one per
// Interval milliseconds, never in bursts after a slow frame.
class TTimer : public TComponent {
public:
    // Enabled, 1000 ms, no handler: it ticks once it has one.
    explicit TTimer(TComponent *Owner);
    ~TTimer() override;

    // It runs while enabled with an interval above 0 and a handler; each change restarts the
    // interval.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned Milliseconds);
    const TNotifyEvent &OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent Handler);

private:
    void Update();
    bool FEnabled = true;
    unsigned FInterval = 1000;
    TNotifyEvent FOnTimer;
};

class TApplication : public TComponent {
public:
    // The one application object is Application.
    TApplication();
    // Destroys the forms it owns, then closes the display connection.
    ~TApplication() override;

    // Takes the user's locale and connects to the display; throws Exception when none is
    // reachable (the program never falls back to an invisible video driver on its own: SDL's
    // offscreen driver, for a run without a display, only when SDL_VIDEODRIVER or
    // TavrixTesting::UseVideoDriver names it).
    void Initialize();

    // Makes a form of class T with NewForm, owned by the application; the first one made
    // becomes the main form.
    template <class T> void CreateForm(T **Reference) {
        T *Form = NewForm<T>(this);
        *Reference = Form;
        if (!FMainForm)
            FMainForm = Form;
    }
    // The first form that CreateForm made, or null.
    TCustomForm *MainForm() const { return FMainForm; }

    // Shows the main form and runs the message loop until the quit message. What a handler
    // throws while the loop dispatches its message goes to OnException (see there).
    void Run();
    // Handles every message that is waiting and every timer that is due, then returns; what a
    // handler throws goes to OnException, as in Run.
    void ProcessMessages();
    // Posts the quit message: Run returns, and a loop still running stops at its next turn.
    void Terminate();
    // Whether the quit message has been posted.
    bool Terminated() const;

    // A message box with the exception's text (null: an empty one). On standard error, as the
    // line "tavrix: <text>", where there is no display, and while the box of another exception
    // is open, so that a handler that throws at every paint or tick opens no stack of boxes.
    // SDL's offscreen driver gives the box's title and text on standard error instead.
    void ShowException(Exception *E);

    // Where the loops of the application (Run, ProcessMessages, a message box's own loop) send
    // an exception that a form's message, key or timer handler throws while they dispatch it:
    // when set, it gets the exception; otherwise ShowException shows it. Either way the loop
    // goes on with the next message. A std::exception arrives as an Exception of its what(), one
    // of any other type as an Exception with an empty message.
    std::function<void(Exception &E)> OnException;

private:
    TCustomForm *FMainForm = nullptr;
};

extern TApplication *Application;

class TScreen {
public:
    // The desktop's size in logical pixels; 0 before Application->Initialize.
    int Width() const;
    int Height() const;
};

// A modal box with the text and an OK button; returns when it is dismissed.
void ShowMessage(const AnsiString &Msg);

// The system's clipboard, for text (UTF-8): the CLIPBOARD selection on X11, the Wayland
// compositor's selection through SDL, CF_UNICODETEXT on Windows; a clipboard of the process's
// own on the headless backend. A text set stays on the clipboard while the program runs (on
// X11 and Wayland the program itself serves it while its message loop turns).
class TClipboard {
public:
    // The clipboard's text; empty where it holds none, the program that holds it does not
    // answer in time (on X11 2 s for an answer, 10 s for a whole text), or the text is larger
    // than MaxText (16 MiB): the cause is then recorded for LastPlatformError. Bytes that are no
    // UTF-8 become U+FFFD. Before the display is reached (Application->Initialize) empty, with
    // the cause recorded. It waits for the other program: call it for the user's action.
    AnsiString AsText();
    // Puts the text on the clipboard in place of what it held; where it cannot (no display
    // yet, the system refused) the clipboard stays as it was and the cause is recorded.
    void SetAsText(const AnsiString &Text);
    // The largest text that AsText takes from another program.
    static constexpr std::size_t MaxText = 16u << 20;
};
// The one clipboard object.
TClipboard *Clipboard();

// Why the newest failing platform call failed, in one line that says what failed and why (SDL's
// words where SDL refused: "ChoosePixelFormat: GLX is not supported"; on Windows GetLastError's
// code and words). The calls are Application->Initialize, window creation, message boxes and
// those of TavrixWin32.h, and what RecordPlatformError is given. Empty until one fails; kept until
// the next failure replaces it or ClearPlatformError empties it.
AnsiString LastPlatformError();
void ClearPlatformError();
// Keeps Cause (one line: newlines become spaces) as LastPlatformError's text, for the libraries
// built on this one whose own failures a program asks about the same way (LoadTexture's).
void RecordPlatformError(const AnsiString &Cause);

// The number's formatting settings, taken from the user's locale by Application->Initialize.
struct TFormatSettings {
    AnsiString DecimalSeparator = ".";
};
extern TFormatSettings FormatSettings;

// General format: up to 15 significant digits, trailing zeros dropped, whole numbers as plain
// integers, scientific notation for very large or small magnitudes.
AnsiString FloatToStr(double Value);
AnsiString FloatToStr(double Value, const TFormatSettings &Settings);

// The extension with its leading dot, or empty when the last path element has none.
AnsiString ExtractFileExt(const AnsiString &FileName);

} // namespace Names

// The one public name left out of the global namespace: Xlib's headers declare a type Screen
// and use it themselves. Write Tavrix::Screen, or `using Tavrix::Screen;` in a file that
// includes no Xlib.
extern TScreen *Screen;

} // namespace Tavrix

#ifndef TAVRIX_NO_GLOBAL_NAMES
using namespace Tavrix::Names;
#endif
