#include "Tavrix.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// Text from glGetString/gluGetString, or nothing without a current context.
AnsiString GLText(const GLubyte *Text) {
    return Text ? AnsiString(reinterpret_cast<const char *>(Text)) : AnsiString();
}

struct TIntensities {
    float Red, Green, Blue;
};

// 0x00BBGGRR; the high byte (a system colour's index) is not resolved, only ignored.
TIntensities Intensities(TColor Color) {
    return {static_cast<float>(Color & 0xFF) / 255.0f,
            static_cast<float>((Color >> 8) & 0xFF) / 255.0f,
            static_cast<float>((Color >> 16) & 0xFF) / 255.0f};
}

// One wrap into 0..360, never more: 800 stays 440.
float WrapOnce(float Angle) {
    if (Angle >= 360)
        Angle -= 360;
    if (Angle < 0)
        Angle += 360;
    return Angle;
}

// The 16-bit words of lParam are signed: a move left of or above the window during a drag comes
// as a two's-complement word. Read that way, any position of a real client area stays positive
// however wide it is, also past the primary monitor on a desktop of several.
int MoveCoordinate(WORD Word) {
    return static_cast<std::int16_t>(Word);
}

// The notice for the user, and its cause on standard error for whoever looks into it. The
// cause is cleared then, so that a later step's notice carries its own.
void SetUpNotice(const AnsiString &Notice) {
    std::fprintf(stderr, "tavrix: %s: %s\n", Notice.c_str(), LastPlatformError().c_str());
    ClearPlatformError();
    ShowMessage(Notice);
}

double Sign(float Value) {
    return Value > 0 ? 1.0 : Value < 0 ? -1.0 : 0.0;
}

// The view forms whose set-up made their context current, newest first (linked through
// FOlderForm). A plain pointer: forms that the application destroys after static destruction
// still find it.
TTavrix *GNewestForm = nullptr;

} // namespace

TTavrix::TTavrix(TComponent *Owner) : TForm(Owner) {
    ApplyStoredProperties();
    FObslugaMyszy = true;
    FMouseStartX = 0;
    FMouseStartY = 0;
    FPhi = 0;
    FTheta = 0;
    FDistance = 10.0f;
    FShiftX = 0;
    FShiftY = 0;
    FLastMouseX = 0;
    FLastMouseY = 0;
    FSpeedPhi = 0;
    FSpeedTheta = 0;
    FSwobodneObroty = true;
    FSwobodneObrotyWygaszanie = 0.3f;
    FNatezenieSwiatlaOtoczenia = 0.3f; // straight into the field: no render state, no frame yet
    FMaximized = false;
    FNieruchomyPokoj = false;
    FNieruchomyPokoj_Kolor = 0xFF0000;
    FTeksturowanie = true;
    FShowInfo = false;
    FShowAxes = false;

    FRotationTimer = new TTimer(this);
    FRotationTimer->SetEnabled(false);
    FRotationTimer->SetInterval(10);
    FRotationTimer->SetOnTimer([this](TObject *Sender) { FreeRotationTick(Sender); });
}

// Stored values of the published properties come before the defaults, so only KolorTla, which
// the defaults leave alone, keeps its stored value. They are applied before the form has a
// window or a context: the frames their setters would draw, and a stored Mgla, have no effect.
void TTavrix::ApplyStoredProperties() {
    for (const auto &[Name, Value] : Resource().StoredProperties) {
        if (Name == "KolorTla")
            FKolorTla = static_cast<TColor>(std::get<std::int64_t>(Value));
        else if (Name == "ObslugaMyszy")
            FObslugaMyszy = std::get<bool>(Value);
        else if (Name == "NatezenieSwiatlaOtoczenia")
            FNatezenieSwiatlaOtoczenia = static_cast<float>(std::get<double>(Value));
        else if (Name == "NieruchomyPokoj")
            FNieruchomyPokoj = std::get<bool>(Value);
        else if (Name == "NieruchomyPokoj_Kolor")
            FNieruchomyPokoj_Kolor = static_cast<TColor>(std::get<std::int64_t>(Value));
        else if (Name == "Teksturowanie")
            FTeksturowanie = std::get<bool>(Value);
        else if (Name == "SwobodneObroty")
            FSwobodneObroty = std::get<bool>(Value);
        else if (Name == "SwobodneObrotyWygaszanie")
            FSwobodneObrotyWygaszanie = static_cast<float>(std::get<double>(Value));
    }
}

void TTavrix::AfterConstruction() {
    TForm::AfterConstruction();
    FDeviceContext = GetDC(Handle());
    ClearPlatformError();
    if (!SetupPixelFormat(FDeviceContext))
        SetUpNotice("Nie udało się ustalić formatu pikseli");
    FRenderContext = wglCreateContext(FDeviceContext);
    if (!FRenderContext)
        SetUpNotice("Nie udało się pobrać uchwytu kontekstu grafiki");
    if (!wglMakeCurrent(FDeviceContext, FRenderContext))
        SetUpNotice("Inicjacja grafiki OpenGL nie powiodła się");
    else if (FRenderContext) {
        FContextMadeCurrent = true;
        FOlderForm = std::exchange(GNewestForm, this);
    }
    SetupViewport();
    SetCaption("Tavrix, OpenGL " + GLText(glGetString(GL_VERSION)));
}

// Another form's context stays current, and the form's own, when current, goes to another
// form: the forms that remain go on drawing. The last form leaves none current.
TTavrix::~TTavrix() {
    for (TTavrix **Link = &GNewestForm; *Link; Link = &(*Link)->FOlderForm)
        if (*Link == this) {
            *Link = FOlderForm;
            break;
        }
    if (FRenderContext && wglGetCurrentContext() == FRenderContext &&
        !(GNewestForm && wglMakeCurrent(GNewestForm->FDeviceContext, GNewestForm->FRenderContext)))
        wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(FRenderContext);
    ReleaseDC(HandleAllocated() ? Handle() : nullptr, FDeviceContext);
    PostQuitMessage(0);
}

// With one form, and while no context is current, this makes no call: a program of one form
// keeps its context current from the set-up on, as it always did.
void TTavrix::UseOwnContext() {
    if (!FContextMadeCurrent)
        return;
    const HGLRC Current = wglGetCurrentContext();
    if (Current && Current != FRenderContext)
        wglMakeCurrent(FDeviceContext, FRenderContext);
}

bool TTavrix::SetupPixelFormat(HDC Dc) {
    PIXELFORMATDESCRIPTOR Request{};
    Request.nSize = sizeof Request;
    Request.nVersion = 1;
    Request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    Request.iPixelType = PFD_TYPE_RGBA;
    Request.cColorBits = 32;
    Request.cDepthBits = 16;
    Request.iLayerType = PFD_MAIN_PLANE;
    const int Index = ChoosePixelFormat(Dc, &Request);
    if (Index == 0)
        return false;
    return SetPixelFormat(Dc, Index, &Request) == 1;
}

void TTavrix::SetupViewport() {
    UseOwnContext();
    glViewport(0, 0, DrawableWidth(), DrawableHeight());
    SetupProjection();
    glEnable(GL_DEPTH_TEST);
    SetupRenderState();
}

// The form's context first: the handlers that the base runs may draw, or set GL state, too.
void TTavrix::WndProc(TMessage &Message) {
    UseOwnContext();
    TForm::WndProc(Message);
    switch (Message.Msg) {
    case WM_SIZE:
    case WM_SIZING:
        SetupViewport();
        RenderFrame();
        break;
    case WM_PAINT: RenderFrame(); break;
    case WM_KEYDOWN: WindowCommand(static_cast<WORD>(Message.WParam)); break;
    case WM_CHAR:
        if (FViewStateOnClipboard)
            ClipboardCommand(Message.WParam);
        break;
    case WM_SYSCOMMAND:
        // The window system keeps the four low bits of the command for itself.
        switch (Message.WParam & 0xFFF0) {
        case SC_MAXIMIZE: FMaximized = true; break;
        case SC_RESTORE: FMaximized = false; break;
        default: break;
        }
        break;
    default: break;
    }
    if (FObslugaMyszy)
        MouseMessage(Message);
}

// The modifiers are not looked at (Ctrl+Enter toggles too); Alt+key is a system key and never
// comes here. Every auto-repeated key-down is a press of its own.
void TTavrix::WindowCommand(WORD Key) {
    switch (Key) {
    case VK_RETURN: ToggleMaximized(); break;
    case VK_ESCAPE: Close(); break;
    case VK_F1: ShowAbout(); break;
    default: break;
    }
}

// Ctrl+C and Ctrl+V by the control characters they type, as Win32's edit controls take them:
// on every layout, and not with Alt.
void TTavrix::ClipboardCommand(WPARAM Character) {
    constexpr WPARAM CtrlC = 0x03, CtrlV = 0x16;
    if (Character == CtrlC) {
        Clipboard()->SetAsText(ViewState());
    } else if (Character == CtrlV) {
        try {
            ApplyViewState(Clipboard()->AsText());
        } catch (const Exception &) {
            // Not a view state: the view stays as it is.
        }
    }
}

// The form's own record decides, never the window's state: a maximise the window manager did
// reaches the record as SC_MAXIMIZE. The resize that ShowWindow brings about, during the call
// or later, draws its frame through WM_SIZE.
void TTavrix::ToggleMaximized() {
    FMaximized = !FMaximized;
    ShowWindow(Handle(), FMaximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
    SetupViewport();
}

void TTavrix::RenderFrame() {
    UseOwnContext();
    DrawView(true);
    if (!FPendingCapture || FOverlayInCaptures)
        DrawFrameOverlay();
    glFlush();
    TakePendingCapture();
    SwapBuffers(FDeviceContext);
}

// Selection mode would clear the screen's buffers all the same: passes without the
// surroundings clear what they need themselves.
void TTavrix::DrawView(bool Surroundings, double *SceneModelview) {
    if (Surroundings) {
        const TIntensities Background = Intensities(FKolorTla);
        glClearColor(Background.Red, Background.Green, Background.Blue, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glLoadIdentity();
    if (Surroundings && FNieruchomyPokoj) {
        // In eye space, before the camera: the room never moves on the screen.
        const TIntensities Room = Intensities(FNieruchomyPokoj_Kolor);
        glColor3f(Room.Red, Room.Green, Room.Blue);
        DrawRoom(3.0f, 24.9f);
    }
    gluLookAt(0, 0, FDistance, 0, 0, 0, 0, 1, 0);
    if (Surroundings && FShowAxes) {
        glColor3ub(255, 255, 255);
        DrawAxes(1.0f);
    }
    glTranslatef(FShiftX + FDeltaX, FShiftY + FDeltaY, 0);
    glRotatef(FPhi + FDeltaPhi, 0, 1, 0);
    glRotatef(FTheta + FDeltaTheta, 1, 0, 0);
    if (FTeksturowanie)
        glEnable(GL_TEXTURE_2D);
    // Only a centre set makes the call: a view about the origin draws what it always drew.
    if (FSceneCentre != std::array<double, 3>{})
        glTranslated(-FSceneCentre[0], -FSceneCentre[1], -FSceneCentre[2]);
    if (SceneModelview)
        glGetDoublev(GL_MODELVIEW_MATRIX, SceneModelview);
    DrawScene();
    glDisable(GL_TEXTURE_2D);
    if (Surroundings && FShowAxes) {
        glColor3ub(100, 100, 255);
        DrawAxes(1.0f);
    }
}

void TTavrix::SetupRenderState() {
    const GLfloat Ambient[4] = {FNatezenieSwiatlaOtoczenia, FNatezenieSwiatlaOtoczenia,
                                FNatezenieSwiatlaOtoczenia, 1.0f};
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, Ambient);
    SetupLights();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const GLfloat White[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, White);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 100.0f);
    glFogi(GL_FOG_MODE, GL_LINEAR);
}

void TTavrix::SetupLights() {}

void TTavrix::ShowAbout() {
    const AnsiString Text = "Tavrix 1.1\n"
                            "Widok OpenGL dla formularzy\n"
                            "\n"
                            "OpenGL, wersja " +
                            GLText(glGetString(GL_VERSION)) + "\nGLU, wersja " +
                            GLText(gluGetString(GLU_VERSION));
    MessageBoxA(Handle(), Text.c_str(), "TTavrix", MB_ICONINFORMATION | MB_OK);
}

void TTavrix::DrawRoom(float HalfSize, float Depth) {
    const float A = HalfSize, D = Depth;
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1); // back wall
    glVertex3f(-A, -A, -D);
    glVertex3f(-A, A, -D);
    glVertex3f(A, A, -D);
    glVertex3f(A, -A, -D);
    glNormal3f(1, 0, 0); // left wall
    glVertex3f(-A, -A, -D);
    glVertex3f(-A, A, -D);
    glVertex3f(-A, A, 0);
    glVertex3f(-A, -A, 0);
    glNormal3f(-1, 0, 0); // right wall
    glVertex3f(A, -A, -D);
    glVertex3f(A, A, -D);
    glVertex3f(A, A, 0);
    glVertex3f(A, -A, 0);
    glNormal3f(0, -1, 0); // ceiling
    glVertex3f(-A, A, -D);
    glVertex3f(A, A, -D);
    glVertex3f(A, A, 0);
    glVertex3f(-A, A, 0);
    glNormal3f(0, 1, 0); // floor
    glVertex3f(-A, -A, -D);
    glVertex3f(A, -A, -D);
    glVertex3f(A, -A, 0);
    glVertex3f(-A, -A, 0);
    glEnd();
}

void TTavrix::DrawAxes(float Length) {
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0);
    glVertex3f(Length, 0, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, Length, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, Length);
    glEnd();
}

void TTavrix::SetKolorTla(TColor Value) {
    FKolorTla = Value;
    RenderFrame();
}

void TTavrix::SetNatezenieSwiatlaOtoczenia(float Value) {
    if (!(Value >= 0)) // a NaN as well
        Value = 0;
    if (Value > 1)
        Value = 1;
    FNatezenieSwiatlaOtoczenia = Value;
    UseOwnContext();
    if (FShowInfo) {
        const auto Percent = static_cast<long long>(static_cast<double>(Value) * 100.0);
        SetCaption("Natezenie oswietlenia otoczenia: " + std::to_string(Percent) + "%");
    }
    SetupRenderState();
    RenderFrame();
}

bool TTavrix::GetMgla() {
    UseOwnContext();
    return glIsEnabled(GL_FOG) != GL_FALSE;
}

void TTavrix::SetMgla(bool Value) {
    UseOwnContext();
    if (Value)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
    RenderFrame();
}

// Presses and releases draw nothing: the picture already shows committed value plus delta.
void TTavrix::MouseMessage(const TMessage &Message) {
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        const int X = LOWORD(Message.LParam), Y = HIWORD(Message.LParam);
        FMouseStartX = X;
        FMouseStartY = Y;
        // Any press stops a turn, also one started from code.
        FLastMouseX = X;
        FLastMouseY = Y;
        FSpeedPhi = 0;
        FSpeedTheta = 0;
        FRotationTimer->SetEnabled(false);
        break;
    }
    case WM_MOUSEMOVE: {
        const int X = MoveCoordinate(LOWORD(Message.LParam));
        const int Y = MoveCoordinate(HIWORD(Message.LParam));
        FPointer = {X, Y}; // the wheel's messages carry screen points
        const int Dx = X - FMouseStartX, Dy = Y - FMouseStartY;
        if (Message.WParam == MK_LBUTTON) {
            FDeltaPhi = static_cast<float>(Dx / 5.0);
            FDeltaTheta = static_cast<float>(Dy / 5.0);
            // The speed of a flick is the travel between the last two moves.
            FSpeedPhi = static_cast<float>(X - FLastMouseX);
            FSpeedTheta = static_cast<float>(Y - FLastMouseY);
            FLastMouseX = X;
            FLastMouseY = Y;
        } else if (Message.WParam == MK_RBUTTON) {
            FDeltaX = static_cast<float>(Dx / 75.0);
            FDeltaY = static_cast<float>(-Dy / 75.0);
        } else {
            break; // both buttons, or a button with a modifier: nothing moves
        }
        if (FShowInfo)
            ShowCameraInfo();
        RenderFrame();
        break;
    }
    case WM_LBUTTONUP:
        FPhi = WrapOnce(FPhi + FDeltaPhi);
        FTheta = WrapOnce(FTheta + FDeltaTheta);
        FDeltaPhi = 0;
        FDeltaTheta = 0;
        if (FSwobodneObroty && (FSpeedPhi != 0 || FSpeedTheta != 0))
            RunRotationTimer(true);
        break;
    case WM_RBUTTONUP:
        FShiftX = FShiftX + FDeltaX;
        FShiftY = FShiftY + FDeltaY;
        FDeltaX = 0;
        FDeltaY = 0;
        break;
    case WM_LBUTTONDBLCLK:
        if (FCentreOnDoubleClick)
            CentreOn(LOWORD(Message.LParam), HIWORD(Message.LParam));
        break;
    case WM_MOUSEWHEEL: {
        const int Delta = static_cast<short>(HIWORD(Message.WParam));
        if (Delta == 0)
            break; // a wheel message without a direction is no step
        const int Step = Delta / std::abs(Delta);
        std::array<double, 3> Under{}, Eye{};
        const bool Held = FZoomToCursor && FPointer[0] != NoPointer &&
                          PickPoint(FPointer[0], FPointer[1], Under, Eye);
        const float Before = FDistance;
        FDistance = static_cast<float>(std::clamp(
            (Step / 10.0 + 1) * FDistance, double{FMinDistanceLimit}, double{FMaxDistanceLimit}));
        if (Held)
            KeepUnderPointer(Eye, Before);
        if (FShowInfo)
            ShowCameraInfo();
        RenderFrame();
        break;
    }
    default: break;
    }
}

void TTavrix::ShowCameraInfo() {
    float Phi = FPhi + FDeltaPhi;
    for (int Wrap = 0; Wrap < 2; ++Wrap) {
        if (Phi >= 360)
            Phi -= 360;
        if (Phi < 0)
            Phi += 360;
    }
    Phi = static_cast<float>(std::floor(Phi + 0.5));
    const auto Theta =
        static_cast<float>(std::floor(static_cast<double>(FTheta) + FDeltaTheta + 0.5));
    SetCaption("Kamera: R=" + FloatToStr(FDistance) + ", Phi=" + FloatToStr(Phi) +
               ", Theta=" + FloatToStr(Theta) + ", X=" + FloatToStr(FShiftX + FDeltaX) +
               ", Y=" + FloatToStr(FShiftY + FDeltaY));
}

void TTavrix::StartFreeRotation(float SpeedPhi, float SpeedTheta, float Damping) {
    FSpeedPhi = SpeedPhi;
    FSpeedTheta = SpeedTheta;
    if (Damping >= 0)
        FSwobodneObrotyWygaszanie = Damping;
    RunRotationTimer(true);
}

void TTavrix::RunRotationTimer(bool Run) {
    if (Run)
        FSpinClock = std::chrono::steady_clock::now();
    FRotationTimer->SetEnabled(Run);
}

void TTavrix::SetSpinByTime(bool Value) {
    if (Value && !FSpinByTime)
        FSpinClock = std::chrono::steady_clock::now();
    FSpinByTime = Value;
}

// Off, the step uses the nominal interval: late ticks make a slower turn, nothing is caught up.
// By the clock, a late tick catches up, but never by more than 100 ms: a program that was
// stopped or suspended goes on where it was.
void TTavrix::FreeRotationTick(TObject *) {
    double Interval = FRotationTimer->Interval();
    if (FSpinByTime) {
        const auto Now = std::chrono::steady_clock::now();
        Interval = std::min(
            std::chrono::duration<double, std::milli>(Now - std::exchange(FSpinClock, Now)).count(),
            100.0);
    }
    FPhi = static_cast<float>(FPhi + Interval * FSpeedPhi * 0.01);
    FTheta = static_cast<float>(FTheta + Interval * FSpeedTheta * 0.01);
    RenderFrame();
    const float Damping = FSwobodneObrotyWygaszanie;
    if (!(Damping > 0))
        return;
    auto Step = [&](float Speed) {
        const auto Full = static_cast<float>(Sign(Speed) * Damping * Interval * 0.01);
        // The last step lands exactly on 0 and never changes the sign.
        return std::fabs(Speed) < std::fabs(Full) ? Speed : Full;
    };
    FSpeedPhi -= Step(FSpeedPhi);
    FSpeedTheta -= Step(FSpeedTheta);
    if (std::fabs(FSpeedPhi) < 0.01 && std::fabs(FSpeedTheta) < 0.01) {
        FSpeedPhi = 0;
        FSpeedTheta = 0;
        FRotationTimer->SetEnabled(false);
    }
    if (FShowInfo)
        SetCaption("Szybkosc obrotow: Phi=" + FloatToStr(FSpeedPhi) +
                   ", Theta=" + FloatToStr(FSpeedTheta));
}
