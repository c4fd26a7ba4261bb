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
//
// Several forms may be open at once. The form's messages and its operations that draw, set or
// read OpenGL state make its own context current first when another form's is current; a
// program of one form keeps its context current from the set-up on and makes no such call.
#pragma once

#include "TavrixForms.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace Tavrix {
inline namespace Names {

// The pixels of one frame: Width x Height, 4 bytes R, G, B, A (255) each, the top row first.
struct TFrameCapture {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgba;
};

// The camera and its spin, as a new form has them unless it changes them.
struct TCamera {
    float Phi = 0, Theta = 0;           // degrees about the vertical and the horizontal axis
    float Distance = 10;                // from the eye to the scene centre, scene units
    float ShiftX = 0, ShiftY = 0;       // the scene's shift, scene units
    float SpeedPhi = 0, SpeedTheta = 0; // free rotation, degrees per 100 ms
    float Damping = 0.3f;               // speed lost per 100 ms; 0 or below means none
    bool Spinning = false;              // the free rotation's timer runs
    std::array<double, 3> Centre{};     // the scene point looked at and turned about
};

class TTavrix : public TForm {
public:
    // The widest distance limits, and the default ones (scene units): past them a float would
    // underflow or overflow and the view stay black for good.
    static constexpr float MinDistance = 1e-30f, MaxDistance = 1e30f;
    // The default horizontal field of view, 2·atan(0.1 / 0.3) ≈ 36.87 degrees.
    static const double DefaultFieldOfView;

    // The defaults and the free-rotation timer (disabled, 10 ms); no window yet. Create forms
    // with Application->CreateForm or NewForm, which then run AfterConstruction.
    explicit TTavrix(TComponent *Owner);
    // Deletes the rendering context (when it is the current one, another form's context takes
    // its place, or none after the last form), releases the device context and posts the quit
    // message (destroying any view form ends the message loop).
    ~TTavrix() override;

    // Window, device context, pixel format, rendering context made current, first viewport
    // (drawing frames through the overrides) and the caption "Tavrix, OpenGL <version>". A set-up
    // step that fails shows its notice and the rest goes on. Overrides call it first.
    void AfterConstruction() override;

    // Published properties: a read accessor named after the property and a Set… writer.
    // Mouse handling (navigation and flicks) on or off; draws nothing.
    bool ObslugaMyszy() const { return FObslugaMyszy; }
    void SetObslugaMyszy(bool Value) { FObslugaMyszy = Value; }
    // Background colour, 0x00BBGGRR (the high byte is ignored); the writer draws a frame.
    TColor KolorTla() const { return FKolorTla; }
    void SetKolorTla(TColor Value);
    // Ambient light level, clamped to 0..1 (NaN gives 0); the writer re-runs
    // SetupRenderState (and so SetupLights) and draws a frame.
    float NatezenieSwiatlaOtoczenia() const { return FNatezenieSwiatlaOtoczenia; }
    void SetNatezenieSwiatlaOtoczenia(float Value);
    // The stationary room, an open box fixed to the viewer, on or off; draws nothing.
    bool NieruchomyPokoj() const { return FNieruchomyPokoj; }
    void SetNieruchomyPokoj(bool Value) { FNieruchomyPokoj = Value; }
    // The room's colour, 0x00BBGGRR; draws nothing.
    TColor NieruchomyPokoj_Kolor() const { return FNieruchomyPokoj_Kolor; }
    void SetNieruchomyPokoj_Kolor(TColor Value) { FNieruchomyPokoj_Kolor = Value; }
    // Fog (white, linear from 0 to 100): the switch lives in OpenGL only, read with
    // glIsEnabled(GL_FOG); the writer switches GL_FOG and draws a frame.
    bool Mgla() { return GetMgla(); }
    bool GetMgla();
    void SetMgla(bool Value);
    // 2-D texturing switched on around DrawScene in every frame; draws nothing.
    bool Teksturowanie() const { return FTeksturowanie; }
    void SetTeksturowanie(bool Value) { FTeksturowanie = Value; }
    // Free rotation after a flick of the left drag; switching it off stops no running turn.
    bool SwobodneObroty() const { return FSwobodneObroty; }
    void SetSwobodneObroty(bool Value) { FSwobodneObroty = Value; }
    // Damping of the free rotation: degrees per 100 ms of speed lost per 100 ms; 0 or below
    // means none; draws nothing.
    float SwobodneObrotyWygaszanie() const { return FSwobodneObrotyWygaszanie; }
    void SetSwobodneObrotyWygaszanie(float Value) { FSwobodneObrotyWygaszanie = Value; }
    // The view state on the clipboard, off by default: while on, Ctrl+C copies ViewState()
    // and Ctrl+V applies the clipboard's text with ApplyViewState, a text that is no view state
    // being ignored with nothing changed; while off, those keys are the form's as any other.
    // Draws nothing.
    bool ViewStateOnClipboard() const { return FViewStateOnClipboard; }
    void SetViewStateOnClipboard(bool Value) { FViewStateOnClipboard = Value; }

    // A left double click on the scene makes the point under it the scene centre, with the
    // shift cleared and the distance the eye's from that point (off by default); draws nothing.
    bool CentreOnDoubleClick() const { return FCentreOnDoubleClick; }
    void SetCentreOnDoubleClick(bool Value) { FCentreOnDoubleClick = Value; }
    // A wheel step keeps the scene point under the pointer under it, shifting the view (off by
    // default); draws nothing.
    bool ZoomToCursor() const { return FZoomToCursor; }
    void SetZoomToCursor(bool Value) { FZoomToCursor = Value; }

    // Draws one complete frame (clear, room, camera, shift and turns, the scene centre moved
    // to the origin, DrawScene between the texturing switches, axes) and swaps it onto the
    // screen at once.
    virtual void RenderFrame();
    // The scene, drawn inside every frame under the camera, shift and rotations; also runs
    // during the base's set-up, before the derived form's own construction.
    virtual void DrawScene() = 0;
    // F1: the about box with the versions of OpenGL and GLU in use, modal to the form; returns
    // when it is dismissed (the free rotation goes on behind it).
    virtual void ShowAbout();
    // Lighting with colour tracking, the ambient level, blending and the fog parameters; runs
    // SetupLights. Runs with every viewport set-up and ambient change; draws nothing.
    virtual void SetupRenderState();
    // The scene's light sources; none in the base form. Runs under the modelview the last
    // frame left: positions meant in eye space need their own matrix.
    virtual void SetupLights();

    // Asks the device context for a double-buffered RGBA pixel format of 32-bit colour and a
    // 16-bit depth buffer (the layer asks for the resource's DepthBits, StencilBits and Samples
    // in their place where it gives others, falling back to this); false when none can be had.
    bool SetupPixelFormat(HDC Dc);
    // Viewport and projection (the field of view and the clip planes) from the drawable's
    // device size (the client size at a scale of 1), depth test on, then the render state;
    // draws nothing.
    void SetupViewport();
    // The room, an open five-sided box: back wall, side walls, ceiling and floor, 2 × HalfSize
    // across, from z = 0 back to z = -Depth; in the current colour and matrix.
    void DrawRoom(float HalfSize, float Depth);
    // Lines of Length along the three axes from the origin, in the current colour and matrix.
    void DrawAxes(float Length);
    // Writes the camera (distance, rounded angles, shift) into the caption; draws nothing.
    void ShowCameraInfo();
    // Enter: flips FMaximized, maximises or restores the window and rebuilds the viewport;
    // draws no frame itself (the resize that follows does).
    void ToggleMaximized();
    // Sets the speeds (degrees per 100 ms) about the vertical and the horizontal axis and the
    // damping (a negative one keeps the current), and starts the timer.
    void StartFreeRotation(float SpeedPhi, float SpeedTheta, float Damping);
    // One tick: turns by interval × speed / 100 degrees, draws a frame, lowers the speeds by
    // the damping and stops the timer once both are below 0.01. The interval is the timer's,
    // or with SpinByTime the milliseconds since the previous tick (since the spin started or
    // SpinByTime was switched on, for the first), at most 100.
    void FreeRotationTick(TObject *Sender);
    // The spin by the clock (off by default): late or coarse ticks turn as far as the time
    // that has passed, so that the speed holds on any timer; draws nothing.
    bool SpinByTime() const { return FSpinByTime; }
    void SetSpinByTime(bool Value);

    // Draws one frame and returns its pixels, read from the back buffer before the swap, each
    // of alpha 255 (opaque, as the frame is shown). Throws Exception when the form's rendering
    // context cannot be current (no context is, or the set-up did not make it current), or
    // when an override of RenderFrame did not run the base's.
    TFrameCapture CaptureFrame();
    // Draws one frame and writes it to the file as a PNG picture (RGB, 8 bits, compressed by
    // libpng: a frame of the demo takes a few tens of KB); throws Exception with the reason
    // when it cannot be captured or written.
    void SaveFrameAsPng(const AnsiString &FileName);
    // The largest capture: each side up to MaxCaptureSide device pixels, MaxCapturePixels in
    // all (1 GiB of pixels).
    static constexpr int MaxCaptureSide = 32768;
    static constexpr long long MaxCapturePixels = 1LL << 28;
    // The current view drawn at Width x Height device pixels (the horizontal field of view
    // kept, the vertical one from that shape) without resizing the window, swapping or showing
    // anything: into the back buffer at most its size, otherwise into a framebuffer object
    // where the context has the extension (ARB_framebuffer_object), or in tiles of the view drawn
    // into the back buffer and read back. Only the view is drawn (clear, room, camera, scene,
    // axes), nothing a RenderFrame override adds; the window's size gives exactly CaptureFrame()'s
    // pixels. The viewport and projection are set back, the lights left as they are. Throws
    // Exception as CaptureFrame() does, and for a size beyond the limits or memory.
    TFrameCapture CaptureFrame(int Width, int Height);
    // CaptureFrame(Width, Height) written as SaveFrameAsPng writes a frame.
    void SaveFrameAsPng(const AnsiString &FileName, int Width, int Height);
    // Captures larger than the back buffer always by tiles, also where framebuffer objects
    // exist (off by default); draws nothing.
    bool CaptureByTiles() const { return FCaptureByTiles; }
    void SetCaptureByTiles(bool Value) { FCaptureByTiles = Value; }

    // The camera and the spin as one line, for instance "phi=30 theta=0 distance=10 shiftx=0
    // shifty=0 speedphi=10 speedtheta=0 damping=0.3 spinning=1": the angles and shift as shown
    // (a drag in progress included), '.' as the decimal separator in any locale, each number in
    // the fewest digits (9 at most) that bring its float back exactly. A scene centre other
    // than the origin follows as " centrex=… centrey=… centrez=…" (each double in the fewest
    // digits that bring it back), so a view about the origin reads as it always did. Draws
    // nothing.
    AnsiString ViewState() const;
    // Applies a text of ViewState as SetCamera applies a camera; draws one frame. Throws
    // Exception ("Not a view state: …") naming the fault, with nothing changed, when a key is
    // missing, unknown or twice, a number is not finite or the distance lies outside the
    // distance limits. The centre keys go together and may all be left out: the centre is then
    // the origin.
    void ApplyViewState(const AnsiString &State);

    // The name that DrawScene gave (glLoadName or glPushName, 0 to 2^31 - 1) to the nearest
    // object drawn within the pick region about the client pixel (X, Y) (logical pixels, the
    // mouse's), or -1 where none lies or the nearest has none. DrawScene runs once more in
    // selection mode, with one entry on the name stack to begin with; the room and the axes are
    // not drawn, nothing is swapped, and the GL state (matrices, colour, texturing, matrix
    // mode) is as before. Throws Exception when the form's context cannot be current.
    int PickName(int X, int Y);
    // Whether a scene point lies under the client pixel (X, Y) (logical pixels, the mouse's),
    // and that point in the coordinates DrawScene draws in (the scene centre, shift and turns
    // undone): the camera and the scene are drawn into the back buffer without a swap, and the
    // depth at the device pixel unprojected. The room and the axes are not drawn; the
    // modelview, viewport and projection stay as they were, and nothing is shown. Throws
    // Exception when the form's context cannot be current.
    bool PickPoint(int X, int Y, std::array<double, 3> &Point);
    // The pick region about the pixel, logical pixels: 5 x 5 by default.
    int PickWidth() const { return FPickWidth; }
    int PickHeight() const { return FPickHeight; }
    // Sets the pick region, each side 1 to 100; throws Exception, with nothing changed, on
    // other sizes. Draws nothing.
    void SetPickRegion(int Width, int Height);

    // The camera as shown (a drag in progress included) and the spin; draws nothing.
    TCamera Camera() const;
    // Applies a camera: the angles, distance and shift (ending a drag's deltas), the scene
    // centre, the speeds and the damping, the spin running only if Spinning says so; draws one
    // frame. Throws Exception ("Not a camera: …") naming the fault, with nothing changed, when a
    // number is not finite or the distance lies outside the distance limits.
    void SetCamera(const TCamera &Camera);

    // The horizontal field of view in degrees; the vertical one follows the client area's shape.
    double FieldOfView() const { return FFieldOfView; }
    // Sets the horizontal field of view, in degrees within (0, 180), keeping the clip planes;
    // rebuilds the projection and draws one frame. Throws Exception, with nothing changed, on
    // any other value.
    void SetFieldOfView(double Degrees);
    // The distances of the clip planes from the eye, scene units: 0.3 and 100 by default.
    double NearPlane() const { return FNearPlane; }
    double FarPlane() const { return FFarPlane; }
    // Sets the clip planes (finite, 0 < Near < Far), keeping the field of view; rebuilds the
    // projection and draws one frame. Throws Exception, with nothing changed, on other values.
    void SetClipPlanes(double Near, double Far);
    // The range of the camera distance (scene units) that the wheel stops at and that SetCamera,
    // ApplyViewState and FitToRadius keep to: MinDistance..MaxDistance by default.
    float MinDistanceLimit() const { return FMinDistanceLimit; }
    float MaxDistanceLimit() const { return FMaxDistanceLimit; }
    // Sets the distance limits (MinDistance <= Min <= Max <= MaxDistance); a distance outside
    // them moves to the nearer one. Draws one frame. Throws Exception, with nothing changed, on
    // other values.
    void SetDistanceLimits(float Min, float Max);
    // Frames a scene lying within Radius (finite, > 0) of the origin in the client area's
    // present shape: the scene centre becomes the origin, the shift 0, the distance the one at
    // which that sphere just fits the shorter side of the view, the near plane halfway between the
    // eye and the sphere and the far plane twice as far as the sphere's far side; the angles, the
    // spin and the field of view stay. Rebuilds the projection and draws one frame. Throws
    // Exception, with nothing changed, when the distance needed lies outside the distance limits,
    // or when a field of view a hair from 180 degrees leaves no room for the near plane in front of
    // the sphere.
    void FitToRadius(double Radius);
    // The scene point the camera looks at and turns about, in the scene's coordinates: each
    // frame translates the scene by minus it just before DrawScene (with the origin, the
    // default, no call is made). The room stays fixed to the viewer, the axes at the scene's
    // origin. Draws nothing.
    std::array<double, 3> SceneCentre() const { return FSceneCentre; }
    // Sets the scene centre (finite numbers), keeping the camera; draws one frame. Throws
    // Exception, with nothing changed, on other values.
    void SetSceneCentre(double X, double Y, double Z);
    // Frames the sphere of Radius about (X, Y, Z) as FitToRadius frames one about the origin,
    // that point becoming the scene centre; draws one frame. Throws Exception, with nothing
    // changed, where FitToRadius would or when the centre is not finite.
    void FitToBounds(double X, double Y, double Z, double Radius);

    // Whether CaptureFrame and SaveFrameAsPng take the overlay (DrawFrameOverlay) into their
    // frames, as the screen shows it: true by default. Draws nothing.
    bool OverlayInCaptures() const { return FOverlayInCaptures; }
    void SetOverlayInCaptures(bool Value) { FOverlayInCaptures = Value; }

protected:
    void WndProc(TMessage &Message) override;
    // Draws over the finished scene, before the swap, in a frame that is shown or captured
    // while OverlayInCaptures is true; nothing in the base form.
    virtual void DrawFrameOverlay() {}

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
    // The projection's extents at the near plane for a drawable of Width (above 0) x Height.
    struct TFrustum {
        double Left, Right, Bottom, Top;
    };
    TFrustum Frustum(int Width, int Height) const;
    void SetupProjection();
    // Everything of a frame but its flush and swap, under the current projection; without the
    // surroundings only the camera and the scene: no clear, no room, no axes. SceneModelview,
    // when given, receives the modelview that DrawScene gets.
    void DrawView(bool Surroundings, double *SceneModelview = nullptr);
    // The scene point under the client pixel, in scene and in eye coordinates (PickPoint).
    bool PickPoint(int X, int Y, std::array<double, 3> &Point, std::array<double, 3> &Eye);
    // The double click's centring and the wheel's shift about the point under the pointer.
    void CentreOn(int X, int Y);
    void KeepUnderPointer(const std::array<double, 3> &Eye, float DistanceBefore);
    // Makes the form's context current, or throws Exception (the refusal, then the reason)
    // when it cannot be.
    void RequireOwnContext(const char *Refusal);
    void ApplyCamera(const TCamera &Camera, const AnsiString &Refusal);
    void FrameSphere(const AnsiString &Operation, const std::array<double, 3> &Centre,
                     double Radius);
    void ApplyStoredProperties();
    void MouseMessage(const TMessage &Message);
    void WindowCommand(WORD Key);
    void ClipboardCommand(WPARAM Character);
    void TakePendingCapture();
    // Makes the form's context current when another one is, so that two forms never draw into
    // each other's window; nothing for a form whose set-up did not make its context current.
    void UseOwnContext();
    // Starts (noting the time, for SpinByTime) or stops the free rotation's timer.
    void RunRotationTimer(bool Run);

    bool FViewStateOnClipboard = false;
    bool FContextMadeCurrent = false;         // the set-up made the form's own context current
    TTavrix *FOlderForm = nullptr;            // the next older form whose set-up did so
    TFrameCapture *FPendingCapture = nullptr; // filled by the next RenderFrame before its swap
    // Until a setter asks for a field of view or clip planes, the projection is glFrustum's
    // literal ±0.1 at the near plane.
    bool FProjectionFromAngle = false;
    double FFieldOfView = DefaultFieldOfView;
    double FNearPlane = 0.3, FFarPlane = 100;
    float FMinDistanceLimit = MinDistance, FMaxDistanceLimit = MaxDistance;
    std::array<double, 3> FSceneCentre{};
    bool FCaptureByTiles = false;
    int FPickWidth = 5, FPickHeight = 5;
    bool FCentreOnDoubleClick = false, FZoomToCursor = false;
    static constexpr int NoPointer = -0x10000;
    std::array<int, 2> FPointer{NoPointer, NoPointer}; // the latest move's client point
    bool FSpinByTime = false;
    std::chrono::steady_clock::time_point FSpinClock; // the latest tick, start or switch-on
    bool FOverlayInCaptures = true;
};

} // namespace Names
} // namespace Tavrix

#ifndef TAVRIX_NO_GLOBAL_NAMES
using namespace Tavrix::Names;
#endif
