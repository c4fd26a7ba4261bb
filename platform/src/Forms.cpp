// Components and forms: ownership, the form resource, the window behind Handle and the base
// message handling that every form's hook runs first.
#include "Backend.h"

#include <algorithm>

namespace Tavrix {
// Keeps the ownership tree of components and carries a form from its resource to a live window. A
// form's constructor copies the resource into fields, AfterConstruction allows the window, and the
// first call of Handle creates it. Until then the getters answer from the fields or with defaults
// and create nothing. Messages sent by Perform or DeliverMessage both arrive at WndProc, whose
// base version handles keys and closing.
inline namespace Names {

// --- TComponent ---------------------------------------------------------------------------

TComponent::TComponent(TComponent *Owner) : FOwner(Owner) {
    if (FOwner)
        FOwner->FComponents.push_back(this);
}

// Owned components go first, while this one is still in its owner's list; then it removes itself
// there, so the owner will not delete it again.
TComponent::~TComponent() {
    DestroyComponents();
    if (FOwner) {
        auto &Siblings = FOwner->FComponents;
        Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), this), Siblings.end());
    }
}

void TComponent::DestroyComponents() {
    // Newest first: A then B added means B is deleted before A. Each is taken off the list and
    // loses its owner before the delete, so its destructor does not touch the list, and the list
    // is read afresh on each turn because a destructor may change it.
    while (!FComponents.empty()) {
        TComponent *Newest = FComponents.back();
        FComponents.pop_back();
        Newest->FOwner = nullptr;
        delete Newest;
    }
}

// --- Form resource ------------------------------------------------------------------------

const TStoredValue *TFormResource::Stored(const AnsiString &Name) const {
    // The match is exact, and the first of two equal names wins. The pointer leads into
    // StoredProperties and holds only while that list is unchanged.
    for (const auto &Property : StoredProperties)
        if (Property.first == Name)
            return &Property.second;
    return nullptr;
}

namespace TavrixDetail {
namespace {
// Set just before a form is constructed and cleared by the TCustomForm constructor; while it is
// null, a form takes the default from FormResource.
const TFormResource *GResourceInConstruction = nullptr;
} // namespace

void BeginFormConstruction(const TFormResource &Resource) {
    GResourceInConstruction = &Resource;
}

void EndFormConstruction() {
    GResourceInConstruction = nullptr;
}

TFormMaking::TFormMaking() : FQuitBefore(QuitPosted()) {}

TFormMaking::~TFormMaking() {
    // Only a quit posted during a making that did not succeed is withdrawn. One that was pending
    // before stays, as does one posted while a form was made successfully. Both the backend's
    // queued quit and the posted state must go.
    if (FMade || FQuitBefore || !QuitPosted())
        return;
    Backend().DropQueuedQuit();
    ClearQuit();
}
} // namespace TavrixDetail

// --- TCustomForm --------------------------------------------------------------------------

struct TavrixFormAccess {
    static void WndProc(TCustomForm &Form, TMessage &Message) { Form.WndProc(Message); }
    static HWND Window(TCustomForm &Form) { return Form.FHandle; }
    static const TFormResource &Resource(const TCustomForm &Form) { return Form.Resource(); }
    static void SetOuterSize(TCustomForm &Form, int Width, int Height) {
        Form.FWidth = Width;
        Form.FHeight = Height;
    }
};

const TFormResource &TCustomForm::FormResource() {
    static const TFormResource Default;
    return Default;
}

// Only the resource's address is kept, so the resource must outlive the form.
TCustomForm::TCustomForm(TComponent *Owner)
    : TComponent(Owner),
      FResource(TavrixDetail::GResourceInConstruction ? TavrixDetail::GResourceInConstruction
                                                      : &FormResource()) {
    // The resource belongs to the outermost form being made; forms that its constructors
    // create get their own through NewForm.
    TavrixDetail::EndFormConstruction();
    FLeft = FResource->Left;
    FTop = FResource->Top;
    // A client size given stands for the outer size until the frame around it is known.
    FWidth = FResource->ClientWidth > 0 ? FResource->ClientWidth : FResource->Width;
    FHeight = FResource->ClientHeight > 0 ? FResource->ClientHeight : FResource->Height;
    FCaption = FResource->Caption;
    KeyPreview = FResource->KeyPreview;
    // Without a method in the resource OnKeyDown stays empty, and WndProc then leaves the key
    // alone.
    if (const TKeyMethod Method = FResource->OnKeyDown)
        OnKeyDown = [this, Method](TObject *Sender, WORD &Key, TShiftState Shift) {
            (this->*Method)(Sender, Key, Shift);
        };
}

TCustomForm::~TCustomForm() {
    // Tests the field, as Handle() would create a window here. The window goes before the owned
    // components, which the base destructor deletes afterwards.
    if (FHandle)
        TavrixDetail::Backend().DestroyFormWindow(FHandle);
}

void TCustomForm::AfterConstruction() {
    if (FConstructed)
        throw Exception("AfterConstruction ran twice for one form");
    FConstructed = true;
}

HWND TCustomForm::Handle() {
    if (FHandle)
        return FHandle;
    if (!FConstructed)
        throw Exception("A form was used before its construction completed; create forms with "
                        "Application->CreateForm or NewForm");
    TavrixDetail::StartVideo();
    // FHandle is set before the first message goes out, so a hook that calls Handle during
    // WM_CREATE gets this window and does not start a second one.
    FHandle =
        TavrixDetail::Backend().CreateFormWindow(*this, FLeft, FTop, FWidth, FHeight, FCaption);
    // As on Win32, a new window tells its hook its size before creation returns.
    Perform(WM_CREATE, 0, 0);
    // Asked after WM_CREATE has run, so WM_SIZE reports the size as the hook left it. The width is
    // the low word and the height the high one: 640 by 480 gives 0x01E00280.
    int Width = 0, Height = 0;
    TavrixDetail::ClientSize(FHandle, Width, Height);
    Perform(WM_SIZE, SIZE_RESTORED,
            MAKELPARAM(static_cast<WORD>(Width), static_cast<WORD>(Height)));
    return FHandle;
}

// Before the window exists the resource's size stands for it.
std::pair<int, int> TCustomForm::ClientSize() const {
    std::pair<int, int> Size{FWidth, FHeight};
    if (FHandle)
        TavrixDetail::ClientSize(FHandle, Size.first, Size.second);
    return Size;
}

int TCustomForm::ClientWidth() const {
    return ClientSize().first;
}

int TCustomForm::ClientHeight() const {
    return ClientSize().second;
}

double TCustomForm::ScaleFactor() const {
    return FHandle ? TavrixDetail::Backend().WindowScale(FHandle) : 1.0;
}

// At a scale of 1 the drawable is the client area itself, a test's size in its place included.
std::pair<int, int> TCustomForm::DrawableSize() const {
    // A form without a window has scale 1.0 and returns here, so FHandle is set for the call
    // below.
    if (ScaleFactor() == 1.0)
        return ClientSize();
    std::pair<int, int> Size;
    TavrixDetail::DrawableSize(FHandle, Size.first, Size.second);
    return Size;
}

int TCustomForm::DrawableWidth() const {
    return DrawableSize().first;
}

int TCustomForm::DrawableHeight() const {
    return DrawableSize().second;
}

TPixelFormat TCustomForm::PixelFormat() const {
    return FHandle ? TavrixDetail::ObtainedPixelFormat(FHandle) : TPixelFormat();
}

void TCustomForm::SetCaption(const AnsiString &Text) {
    // Kept even without a window, since Handle passes FCaption when it creates one.
    FCaption = Text;
    if (FHandle)
        TavrixDetail::Backend().SetWindowCaption(FHandle, Text);
}

void TCustomForm::Show() {
    // Handle() creates the window if need be. Should that throw, FVisible keeps its old value.
    TavrixDetail::Backend().ShowFormWindow(Handle());
    FVisible = true;
}

void TCustomForm::Close() {
    // Closing the main form ends the application; another form is only hidden and keeps its
    // window, so Show can bring it back. Without a window there is nothing to hide.
    if (Application->MainForm() == this)
        Application->Terminate();
    else if (FHandle) {
        ShowWindow(FHandle, SW_HIDE);
        FVisible = false;
    }
}

LRESULT TCustomForm::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
    // Runs the hook at once, not through a queue; the result is 0 unless a handler sets it.
    TMessage Message{Msg, WParam, LParam, 0};
    WndProc(Message);
    return Message.Result;
}

void TCustomForm::WndProc(TMessage &Message) {
    switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (OnKeyDown) {
            // The handler may change the key; what it leaves is what the hook sees next.
            WORD Key = static_cast<WORD>(Message.WParam);
            OnKeyDown(this, Key, TavrixDetail::HeldModifiers());
            // A handler that sets Key to 0 thus leaves 0 in WParam for the code that runs after
            // this.
            Message.WParam = Key;
        }
        break;
    case WM_CLOSE: Close(); break;
    default: break;
    }
}

namespace TavrixDetail {
void DeliverMessage(TCustomForm &Form, TMessage &Message) {
    TavrixFormAccess::WndProc(Form, Message);
}

const TFormResource &ResourceOf(const TCustomForm &Form) {
    return TavrixFormAccess::Resource(Form);
}

// Records the size in the form's fields only; the window itself is not resized.
void SetOuterSize(TCustomForm &Form, int Width, int Height) {
    TavrixFormAccess::SetOuterSize(Form, Width, Height);
}
} // namespace TavrixDetail

// --- Test hooks ---------------------------------------------------------------------------

namespace TavrixTesting {

// The override is kept for a window, so the form must have one already; this does not create it.
void OverrideClientSize(TCustomForm &Form, int Width, int Height) {
    const HWND Window = TavrixFormAccess::Window(Form);
    if (!Window)
        throw Exception("OverrideClientSize needs the form's window");
    TavrixDetail::OverrideClientSize(Window, std::make_pair(Width, Height));
}

void ClearClientSizeOverride(TCustomForm &Form) {
    if (const HWND Window = TavrixFormAccess::Window(Form))
        TavrixDetail::OverrideClientSize(Window, std::nullopt);
}

unsigned long NativeWindowId(TCustomForm &Form) {
    const HWND Window = TavrixFormAccess::Window(Form);
    return Window ? TavrixDetail::Backend().NativeWindowId(Window) : 0;
}

void PushWheelSteps(TCustomForm &Form, UINT Msg, const std::vector<float> &Notches, bool Flipped) {
    // The message is passed on only as horizontal or not, so any other one would count as a
    // vertical wheel.
    if (Msg != WM_MOUSEWHEEL && Msg != WM_MOUSEHWHEEL)
        throw Exception("PushWheelSteps takes WM_MOUSEWHEEL and WM_MOUSEHWHEEL only");
    const HWND Window = TavrixFormAccess::Window(Form);
    if (!Window)
        throw Exception("PushWheelSteps needs the form's window");
    TavrixDetail::Backend().PushWheelSteps(Window, Msg == WM_MOUSEHWHEEL, Notches, Flipped);
}

} // namespace TavrixTesting

} // namespace Names
} // namespace Tavrix
