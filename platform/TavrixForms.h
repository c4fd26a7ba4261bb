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

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Text is UTF-8.
using AnsiString = std::string;

// 0x00BBGGRR: red in the lowest byte.
using TColor = std::uint32_t;

class Exception : public std::exception {
public:
    explicit Exception(AnsiString Msg = AnsiString()) : FMessage(std::move(Msg)) {}
    const AnsiString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FMessage.c_str(); }

private:
    AnsiString FMessage;
};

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
    explicit TComponent(TComponent *Owner);
    ~TComponent() override;
    TComponent *Owner() const { return FOwner; }

protected:
    void DestroyComponents();

private:
    TComponent *FOwner;
    std::vector<TComponent *> FComponents;
};

enum TShiftStateElement { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

class TShiftState {
public:
    TShiftState() = default;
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
    AnsiString Caption;
    bool KeyPreview = false;
    TKeyMethod OnKeyDown = nullptr;
    std::vector<std::pair<AnsiString, TStoredValue>> StoredProperties;

    const TStoredValue *Stored(const AnsiString &Name) const;
};

class TCustomForm : public TComponent {
public:
    explicit TCustomForm(TComponent *Owner);
    ~TCustomForm() override;

    static const TFormResource &FormResource();

    // Second phase of construction; overrides call their base's version first.
    virtual void AfterConstruction();
    bool Constructed() const { return FConstructed; }

    // Creates the window, hidden, on first use.
    HWND Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int ClientWidth() const;
    int ClientHeight() const;

    const AnsiString &Caption() const { return FCaption; }
    void SetCaption(const AnsiString &Text);

    bool KeyPreview = false;
    TKeyEvent OnKeyDown;

    void Show();
    bool Visible() const { return FVisible; }
    // Asks the form to close; closing the application's main form ends the message loop.
    void Close();

    // Sends a message through the form's hook, the same path that window events take.
    LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);

protected:
    // The per-window message hook; overrides call the base version first.
    virtual void WndProc(TMessage &Message);
    const TFormResource &Resource() const { return *FResource; }

private:
    friend struct TavrixFormAccess;
    std::pair<int, int> ClientSize() const;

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
} // namespace TavrixDetail

// Constructs a form of class T with the owner and completes its construction.
template <class T> T *NewForm(TComponent *Owner) {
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
    return Form.release();
}

// A window timer: ticks arrive through the message loop on the UI thread, at most one per
// Interval milliseconds, never in bursts after a slow frame.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent *Owner);
    ~TTimer() override;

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
    TApplication();
    ~TApplication() override;

    // Takes the user's locale and connects to the display; throws Exception when none is
    // reachable (the program never falls back to an invisible video driver on its own).
    void Initialize();

    template <class T> void CreateForm(T **Reference) {
        T *Form = NewForm<T>(this);
        *Reference = Form;
        if (!FMainForm)
            FMainForm = Form;
    }
    TCustomForm *MainForm() const { return FMainForm; }

    // Shows the main form and runs the message loop until the quit message.
    void Run();
    // Handles every message that is waiting and every timer that is due, then returns.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const;

    // A message box with the exception's text; on standard error when there is no display.
    void ShowException(Exception *E);

private:
    TCustomForm *FMainForm = nullptr;
};

extern TApplication *Application;

class TScreen {
public:
    int Width() const;
    int Height() const;
};

extern TScreen *Screen;

// A modal box with the text and an OK button; returns when it is dismissed.
void ShowMessage(const AnsiString &Msg);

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
