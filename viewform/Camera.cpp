// The camera and its projection: the field of view, the clip planes, the distance limits,
// framing a sphere about any centre, and the camera as a record that can be read and applied.
#include "NumberText.h"
#include "Tavrix.h"

#include <GL/gl.h>

#include <cmath>
#include <limits>

namespace {

constexpr double Pi = 3.14159265358979323846;

using TavrixViewForm::NumberText;

[[noreturn]] void Refuse(const AnsiString &Operation, const AnsiString &Why) {
    throw Exception(Operation + ": " + Why);
}

void CheckClipPlanes(const AnsiString &Operation, double Near, double Far) {
    if (!std::isfinite(Near) || !std::isfinite(Far) || !(Near > 0) || !(Far > Near))
        Refuse(Operation, "the clip planes " + NumberText(Near) + " and " + NumberText(Far) +
                              " are not finite with 0 < near < far");
}

void CheckCentre(const AnsiString &Operation, const std::array<double, 3> &Centre) {
    for (const double Coordinate : Centre)
        if (!std::isfinite(Coordinate))
            Refuse(Operation, "the centre " + NumberText(Centre[0]) + ", " + NumberText(Centre[1]) +
                                  ", " + NumberText(Centre[2]) + " is not finite");
}

} // namespace

const double TTavrix::DefaultFieldOfView = 2 * std::atan(0.1 / 0.3) * 180 / Pi;

// The literal extents keep a form that sets nothing on exactly the frustum it always had. The
// aspect is the drawable's, whose device pixels are the client area's at a scale of 1.
void TTavrix::SetupProjection() {
    UseOwnContext();
    const int Width = DrawableWidth(), Height = DrawableHeight();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // An empty client area has no aspect: the projection stays the identity until it grows.
    if (Width != 0) {
        const float Aspect = static_cast<float>(static_cast<double>(Height) / Width);
        const double HalfWidth =
            FProjectionFromAngle ? FNearPlane * std::tan(FFieldOfView * Pi / 360) : 0.1;
        glFrustum(-HalfWidth, HalfWidth, -HalfWidth * Aspect, HalfWidth * Aspect, FNearPlane,
                  FFarPlane);
    }
    // The modelview matrix keeps what the last frame left: lights set up next are placed by it.
    glMatrixMode(GL_MODELVIEW);
}

void TTavrix::SetFieldOfView(double Degrees) {
    if (!(Degrees > 0 && Degrees < 180)) // a NaN as well
        Refuse("SetFieldOfView", NumberText(Degrees) + " degrees is not within (0, 180)");
    FFieldOfView = Degrees;
    FProjectionFromAngle = true;
    SetupProjection();
    RenderFrame();
}

void TTavrix::SetClipPlanes(double Near, double Far) {
    CheckClipPlanes("SetClipPlanes", Near, Far);
    FNearPlane = Near;
    FFarPlane = Far;
    FProjectionFromAngle = true;
    SetupProjection();
    RenderFrame();
}

void TTavrix::SetDistanceLimits(float Min, float Max) {
    if (!(Min >= MinDistance && Min <= Max && Max <= MaxDistance))
        Refuse("SetDistanceLimits", "the limits " + NumberText(Min) + " and " + NumberText(Max) +
                                        " are not ordered within " + NumberText(MinDistance) +
                                        " to " + NumberText(MaxDistance));
    FMinDistanceLimit = Min;
    FMaxDistanceLimit = Max;
    FDistance = std::fmin(std::fmax(FDistance, Min), Max);
    RenderFrame();
}

// Under a perspective projection the lines from the eye that touch a sphere of radius R at a
// distance D make the angle asin(R / D) with the axis: the sphere just fits a half-angle A of
// the view at D = R / sin(A).
void TTavrix::FrameSphere(const AnsiString &Operation, const std::array<double, 3> &Centre,
                          double Radius) {
    CheckCentre(Operation, Centre);
    if (!(Radius > 0 && std::isfinite(Radius)))
        Refuse(Operation, "the radius " + NumberText(Radius) + " is not finite and above 0");
    const int Width = ClientWidth(), Height = ClientHeight();
    // An empty client area has no shorter side: the horizontal one is used.
    const double Shorter =
        Width > 0 && Height > 0 ? std::fmin(1.0, static_cast<double>(Height) / Width) : 1.0;
    const double HalfAngle = std::atan(std::tan(FFieldOfView * Pi / 360) * Shorter);
    const double Needed = Radius / std::sin(HalfAngle);
    if (!(Needed >= FMinDistanceLimit && Needed <= FMaxDistanceLimit))
        Refuse(Operation, "the radius " + NumberText(Radius) + " needs the distance " +
                              NumberText(Needed) + ", outside the distance limits " +
                              NumberText(FMinDistanceLimit) + " to " +
                              NumberText(FMaxDistanceLimit));
    // Rounded up to a float, so that the sphere never overfills the view.
    float Distance = static_cast<float>(Needed);
    if (Distance < Needed)
        Distance = std::nextafter(Distance, std::numeric_limits<float>::infinity());
    const double Near = (Distance - Radius) / 2, Far = 2 * (Distance + Radius);
    CheckClipPlanes(Operation, Near, Far);

    FSceneCentre = Centre;
    FShiftX = FShiftY = FDeltaX = FDeltaY = 0;
    FDistance = Distance;
    FNearPlane = Near;
    FFarPlane = Far;
    FProjectionFromAngle = true;
    SetupProjection();
    RenderFrame();
}

void TTavrix::FitToRadius(double Radius) {
    FrameSphere("FitToRadius", {0, 0, 0}, Radius);
}

void TTavrix::FitToBounds(double X, double Y, double Z, double Radius) {
    FrameSphere("FitToBounds", {X, Y, Z}, Radius);
}

void TTavrix::SetSceneCentre(double X, double Y, double Z) {
    CheckCentre("SetSceneCentre", {X, Y, Z});
    FSceneCentre = {X, Y, Z};
    RenderFrame();
}

TCamera TTavrix::Camera() const {
    TCamera Camera;
    Camera.Phi = FPhi + FDeltaPhi;
    Camera.Theta = FTheta + FDeltaTheta;
    Camera.Distance = FDistance;
    Camera.ShiftX = FShiftX + FDeltaX;
    Camera.ShiftY = FShiftY + FDeltaY;
    Camera.SpeedPhi = FSpeedPhi;
    Camera.SpeedTheta = FSpeedTheta;
    Camera.Damping = FSwobodneObrotyWygaszanie;
    Camera.Spinning = FRotationTimer->Enabled();
    Camera.Centre = FSceneCentre;
    return Camera;
}

void TTavrix::SetCamera(const TCamera &Camera) {
    ApplyCamera(Camera, "Not a camera: ");
}

void TTavrix::ApplyCamera(const TCamera &Camera, const AnsiString &Refusal) {
    const struct {
        const char *Name;
        float Value;
    } Numbers[] = {{"Phi", Camera.Phi},
                   {"Theta", Camera.Theta},
                   {"Distance", Camera.Distance},
                   {"ShiftX", Camera.ShiftX},
                   {"ShiftY", Camera.ShiftY},
                   {"SpeedPhi", Camera.SpeedPhi},
                   {"SpeedTheta", Camera.SpeedTheta},
                   {"Damping", Camera.Damping}};
    for (const auto &Number : Numbers)
        if (!std::isfinite(Number.Value))
            throw Exception(Refusal + Number.Name + " " + NumberText(Number.Value) +
                            " is not finite");
    for (const double Coordinate : Camera.Centre)
        if (!std::isfinite(Coordinate))
            throw Exception(Refusal + "Centre " + NumberText(Coordinate) + " is not finite");
    if (!(Camera.Distance >= FMinDistanceLimit && Camera.Distance <= FMaxDistanceLimit))
        throw Exception(Refusal + "Distance " + NumberText(Camera.Distance) +
                        " is outside the distance limits " + NumberText(FMinDistanceLimit) +
                        " to " + NumberText(FMaxDistanceLimit));

    FPhi = Camera.Phi;
    FTheta = Camera.Theta;
    FDistance = Camera.Distance;
    FShiftX = Camera.ShiftX;
    FShiftY = Camera.ShiftY;
    FSpeedPhi = Camera.SpeedPhi;
    FSpeedTheta = Camera.SpeedTheta;
    FSwobodneObrotyWygaszanie = Camera.Damping;
    FSceneCentre = Camera.Centre;
    FDeltaPhi = FDeltaTheta = FDeltaX = FDeltaY = 0;
    FRotationTimer->SetEnabled(Camera.Spinning);
    RenderFrame();
}
