// TTavrix: a form whose client area is an OpenGL 1.1 drawing surface with a camera, mouse
// navigation, free rotation after a flick, a fixed-function render state, window commands and
// status texts in the caption.
//
// A concrete form derives from TTavrix, overrides DrawScene (and usually SetupLights) and
// puts its own construction in AfterConstruction, after calling its base's version:
//
//     class TMyForm : public TTavrix {
//     public:
//         using TTavrix::TTavrix;
//         void AfterConstruction() override {
//             TTavrix::AfterConstruction();
//             SetKolorTla(0x202020);
//         }
//         void DrawScene() override { /* OpenGL calls */ }
//     };
//
// AfterConstruction runs once the whole object exists, so the overrides are in effect while
// the base sets up its window, context and render state (they then see the concrete form's own
// fields still at zero), and a form derived from a derived form works the same way.
#pragma once

#include "TavrixForms.h"

#include <cstdint>
#include <vector>

// The pixels of one frame: Width x Height, 4 bytes R, G, B, A each, the top row first.
struct TFrameCapture {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgba;
};

class TTavrix : public TForm {
public:
    // The camera distance stays within these (scene units): the wheel stops there, where a
    // float would underflow or overflow and the view stay black for good.
    static constexpr float MinDistance = 1e-30f, MaxDistance = 1e30f;

    explicit TTavrix(TComponent *Owner);
    ~TTavrix() override;

    // Window, device context, pixel format, rendering context, first viewport and caption.
    void AfterConstruction() override;

    // Published properties: a read accessor named after the property and a Set… writer.
    bool ObslugaMyszy() const { return FObslugaMyszy; }
    void SetObslugaMyszy(bool Value) { FObslugaMyszy = Value; }
    TColor KolorTla() const { return FKolorTla; }
    void SetKolorTla(TColor Value);
    float NatezenieSwiatlaOtoczenia() const { return FNatezenieSwiatlaOtoczenia; }
    void SetNatezenieSwiatlaOtoczenia(float Value);
    bool NieruchomyPokoj() const { return FNieruchomyPokoj; }
    void SetNieruchomyPokoj(bool Value) { FNieruchomyPokoj = Value; }
    TColor NieruchomyPokoj_Kolor() const { return FNieruchomyPokoj_Kolor; }
    void SetNieruchomyPokoj_Kolor(TColor Value) { FNieruchomyPokoj_Kolor = Value; }
    // The fog switch lives in OpenGL only.
    bool Mgla() { return GetMgla(); }
    bool GetMgla();
    void SetMgla(bool Value);
    bool Teksturowanie() const { return FTeksturowanie; }
    void SetTeksturowanie(bool Value) { FTeksturowanie = Value; }
    bool SwobodneObroty() const { return FSwobodneObroty; }
    void SetSwobodneObroty(bool Value) { FSwobodneObroty = Value; }
    float SwobodneObrotyWygaszanie() const { return FSwobodneObrotyWygaszanie; }
    void SetSwobodneObrotyWygaszanie(float Value) { FSwobodneObrotyWygaszanie = Value; }

    // Draws one complete frame and swaps it onto the screen at once.
    virtual void RenderFrame();
    // The scene, drawn inside every frame under the camera, shift and rotations.
    virtual void DrawScene() = 0;
    // F1: the about box with the versions of OpenGL and GLU in use, modal to the form; returns
    // when it is dismissed (the free rotation goes on behind it).
    virtual void ShowAbout();
    // Lighting, colour tracking, ambient level, blending and fog; runs SetupLights.
    virtual void SetupRenderState();
    // The scene's light sources; none in the base form.
    virtual void SetupLights();

    bool SetupPixelFormat(HDC Dc);
    // Viewport and projection from the client size, then the render state.
    void SetupViewport();
    void DrawRoom(float HalfSize, float Depth);
    void DrawAxes(float Length);
    void ShowCameraInfo();
    // Enter: flips FMaximized, maximises or restores the window and rebuilds the viewport;
    // draws no frame itself (the resize that follows does).
    void ToggleMaximized();
    // Speeds about the vertical and the horizontal axis, then the damping (negative: kept).
    void StartFreeRotation(float SpeedPhi, float SpeedTheta, float Damping);
    void FreeRotationTick(TObject *Sender);

    // Draws one frame and returns its pixels, read from the back buffer before the swap.
    // Throws Exception when the form's rendering context is not current, or when an override
    // of RenderFrame did not run the base's.
    TFrameCapture CaptureFrame();
    // Draws one frame and writes it to the file as a PNG picture (RGBA, 8 bits); throws
    // Exception with the reason when it cannot be captured or written.
    void SaveFrameAsPng(const AnsiString &FileName);

    // The camera and the spin as one line, for instance "phi=30 theta=0 distance=10 shiftx=0
    // shifty=0 speedphi=10 speedtheta=0 damping=0.3 spinning=1": the angles and shift as shown
    // (a drag in progress included), '.' as the decimal separator in any locale, each number in
    // the fewest digits (9 at most) that bring its float back exactly. Draws nothing.
    AnsiString ViewState() const;
    // Applies a text of ViewState: the camera, the speeds and the damping, the spin running
    // only if it says so; draws one frame. Throws Exception naming the fault, with nothing
    // changed, when a key is missing, unknown or twice, a number is not finite or the distance
    // lies outside MinDistance..MaxDistance.
    void ApplyViewState(const AnsiString &State);

protected:
    void WndProc(TMessage &Message) override;

    HDC FDeviceContext = nullptr;
    HGLRC FRenderContext = nullptr;
    TColor FKolorTla = 0;
    bool FObslugaMyszy = false;
    int FMouseStartX = 0;
    int FMouseStartY = 0;
    float FPhi = 0;
    float FTheta = 0;
    float FDistance = 0;
    float FDeltaPhi = 0;
    float FDeltaTheta = 0;
    float FShiftX = 0;
    float FShiftY = 0;
    float FDeltaX = 0;
    float FDeltaY = 0;
    int FLastMouseX = 0;
    int FLastMouseY = 0;
    float FSpeedPhi = 0;
    float FSpeedTheta = 0;
    bool FSwobodneObroty = false;
    TTimer *FRotationTimer = nullptr;
    float FSwobodneObrotyWygaszanie = 0;
    float FNatezenieSwiatlaOtoczenia = 0;
    bool FMaximized = false;
    bool FNieruchomyPokoj = false;
    TColor FNieruchomyPokoj_Kolor = 0;
    bool FTeksturowanie = false;
    bool FShowInfo = false;
    bool FShowAxes = false;

private:
    void ApplyStoredProperties();
    void MouseMessage(const TMessage &Message);
    void WindowCommand(WORD Key);
    void TakePendingCapture();

    TFrameCapture *FPendingCapture = nullptr; // filled by the next RenderFrame before its swap
};
