// Writes the demo's texture: an equirectangular map whose turning, poles and orientation are
// plain to see on the sphere. Twelve 30-degree longitude sectors in different hues, darker
// toward the poles, with a white north cap and a dark south cap; a grid every 30 degrees; the
// prime meridian bold red; just east of it a yellow arrow pointing north beside a yellow "N"
// (the pair reads wrongly when the map shows mirrored or turned).
//
// The file is stored mirrored, east toward its left edge, because the demo's sphere shows it
// mirrored: GLU runs s from 1 down to 0 as it goes round the sphere, so seen from outside the
// image's left-to-right order comes out reversed. On the sphere the map then reads right,
// east to the right and north up, and the spin turns it the way the Earth turns.
// The column at s shows longitude 60 - 360 s: the demo starts facing 60 degrees east, and a
// turn of FPhi faces 60 - FPhi. The meridian and the mark, kept close together, stay well in
// view both at the start and a quarter turn on.
#include "ImageFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>

namespace {

constexpr int TextureWidth = 1024, TextureHeight = 512;
constexpr double PolarCapLatitude = 75;
// The longitude of the file's left edge (s = 0), the one that faces the camera at the start.
constexpr double LeftEdgeLongitude = 60;

struct TRgb {
    double Red, Green, Blue; // 0..1
};

TRgb FromHsv(double HueDegrees, double Saturation, double Value) {
    const double Sector = HueDegrees / 60;
    const double Fraction = Sector - std::floor(Sector);
    const double P = Value * (1 - Saturation), Q = Value * (1 - Saturation * Fraction),
                 T = Value * (1 - Saturation * (1 - Fraction));
    switch (static_cast<int>(Sector) % 6) {
    case 0: return {Value, T, P};
    case 1: return {Q, Value, P};
    case 2: return {P, Value, T};
    case 3: return {P, Q, Value};
    case 4: return {T, P, Value};
    default: return {Value, P, Q};
    }
}

double DistanceToSegment(double X, double Y, double X0, double Y0, double X1, double Y1) {
    const double Dx = X1 - X0, Dy = Y1 - Y0;
    const double T = std::clamp(((X - X0) * Dx + (Y - Y0) * Dy) / (Dx * Dx + Dy * Dy), 0.0, 1.0);
    return std::hypot(X - (X0 + T * Dx), Y - (Y0 + T * Dy));
}

// The arrow and the letter, in degrees of longitude (east positive) and latitude: close to the
// meridian, so that they show whenever it does.
bool OnNorthMarker(double Lon, double Lat) {
    constexpr double ShaftWest = 6, ShaftEast = 12, HeadBase = 24, HeadTip = 40, HeadHalf = 6;
    constexpr double ShaftMiddle = (ShaftWest + ShaftEast) / 2;
    const bool Shaft = Lon >= ShaftWest && Lon <= ShaftEast && Lat >= -15 && Lat <= HeadBase;
    const bool Head =
        Lat >= HeadBase && Lat <= HeadTip &&
        std::abs(Lon - ShaftMiddle) <= (HeadTip - Lat) * HeadHalf / (HeadTip - HeadBase);
    constexpr double Stroke = 2.2, Left = 20, Right = 32, Bottom = 2, Top = 32;
    const bool Letter = DistanceToSegment(Lon, Lat, Left, Bottom, Left, Top) <= Stroke ||
                        DistanceToSegment(Lon, Lat, Left, Top, Right, Bottom) <= Stroke ||
                        DistanceToSegment(Lon, Lat, Right, Bottom, Right, Top) <= Stroke;
    return Shaft || Head || Letter;
}

// Half the width of a line in degrees that covers about Pixels pixels.
double LineHalfWidth(double Pixels) {
    return Pixels * 180.0 / TextureHeight / 2;
}

bool NearMultipleOf30(double Degrees, double HalfWidth) {
    const double Offset = std::fmod(Degrees + 360, 30);
    return Offset <= HalfWidth || 30 - Offset <= HalfWidth;
}

TRgb TextureColour(double Lon, double Lat) {
    if (OnNorthMarker(Lon, Lat))
        return {1, 0.87, 0.1};
    if (std::abs(Lon) <= LineHalfWidth(8))
        return {0.85, 0.05, 0.05};
    if (NearMultipleOf30(Lon, LineHalfWidth(2)) || NearMultipleOf30(Lat, LineHalfWidth(2)))
        return {0.08, 0.08, 0.08};
    if (Lat >= PolarCapLatitude)
        return {0.95, 0.95, 0.95};
    if (Lat <= -PolarCapLatitude)
        return {0.12, 0.1, 0.25};
    const int Sector = static_cast<int>(std::floor((Lon + 180) / 30)) % 12;
    const double Value = 0.95 - 0.55 * std::abs(Lat) / PolarCapLatitude;
    return FromHsv(Sector * 30.0, 0.65, Value);
}

std::uint8_t ToByte(double Channel) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(Channel, 0.0, 1.0) * 255));
}

} // namespace

int main(int Argc, char **Argv) {
    if (Argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.jpg\n", Argv[0]);
        return 2;
    }
    try {
        TavrixImageFiles::WriteJpeg(
            Argv[1], TextureWidth, TextureHeight, 92, [](int Row, std::uint8_t *Rgb) {
                const double Lat = 90 - 180 * (Row + 0.5) / TextureHeight;
                for (int Column = 0; Column < TextureWidth; ++Column, Rgb += 3) {
                    const double S = (Column + 0.5) / TextureWidth;
                    const double Lon = std::remainder(LeftEdgeLongitude - 360 * S, 360.0);
                    const TRgb Colour = TextureColour(Lon, Lat);
                    Rgb[0] = ToByte(Colour.Red);
                    Rgb[1] = ToByte(Colour.Green);
                    Rgb[2] = ToByte(Colour.Blue);
                }
            });
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s: %s\n", Argv[0], Error.what());
        return 1;
    }
    return 0;
}
