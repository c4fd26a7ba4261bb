// Logical and device pixels, the same arithmetic on every backend, and the bounds of scales and
// window sizes.
#include "Backend.h"

#include <algorithm>
#include <cmath>

namespace Tavrix {
// Converts between logical and device pixels and bounds scales and window sizes. FitToFrame builds
// on the rest: it turns the form's logical sizes into device pixels, adds the frame, cuts the
// result to the screen and writes the logical size back to the form.
inline namespace Names {
namespace TavrixDetail {

// Rounds to nearest, but a positive size never becomes 0.
int DevicePixels(int Logical, double Scale) {
    const auto Device = static_cast<int>(std::lround(Logical * Scale));
    return Logical > 0 ? std::max(1, Device) : Device;
}

int LogicalPixels(int Device, double Scale) {
    const auto Logical = static_cast<int>(std::lround(Device / Scale));
    return Device > 0 ? std::max(1, Logical) : Logical;
}

// Floors instead of rounding, so a position stays in the logical pixel that covers it: at scale 2,
// device 3 gives 1 and device -1 gives -1, not 0.
int LogicalCoordinate(int Device, double Scale) {
    return static_cast<int>(std::floor(Device / Scale));
}

// 144 dpi gives 1.5; NaN, infinity and anything up to 96 give 1.
double ScaleOfDpi(double Dpi) {
    return std::isfinite(Dpi) && Dpi > 96 ? std::min(Dpi / 96, MaxScale) : 1.0;
}

// Moves the window only when it has to cut it; an unknown screen size (0 or less) changes nothing.
void FitOnScreen(int &Place, int &Extent, int Start, int Size) {
    if (Size <= 0 || Extent <= Size)
        return;
    Extent = Size;
    Place = Start;
}

TDeviceRect FitToFrame(TCustomForm &Form, double Scale, const TFrameWidths &Frame,
                       const TDeviceRect &Screen) {
    const TFormResource &Resource = ResourceOf(Form);
    const bool GivenWidth = Resource.ClientWidth > 0, GivenHeight = Resource.ClientHeight > 0;
    // The frame is measured in device pixels, the form's sizes are logical.
    const auto Device = [Scale](int Logical) { return DevicePixels(Logical, Scale); };
    const auto Logical = [Scale](int Pixels) { return LogicalPixels(Pixels, Scale); };
    // A given size is the client's and gets the frame added; otherwise the form's size already
    // counts as the outer one.
    TDeviceRect Outer{Device(Form.Left()), Device(Form.Top()),
                      GivenWidth ? Device(Resource.ClientWidth) + Frame.Left + Frame.Right
                                 : Device(Form.Width()),
                      GivenHeight ? Device(Resource.ClientHeight) + Frame.Top + Frame.Bottom
                                  : Device(Form.Height())};
    FitOnScreen(Outer.X, Outer.Width, Screen.X, Screen.Width);
    FitOnScreen(Outer.Y, Outer.Height, Screen.Y, Screen.Height);
    const TDeviceRect Client{Outer.X, Outer.Y, std::max(1, Outer.Width - Frame.Left - Frame.Right),
                             std::max(1, Outer.Height - Frame.Top - Frame.Bottom)};
    // Example: a client width of 800 at scale 1.5 with 16 pixels of frame is 1216 outside; a
    // screen of 1000 leaves a client of 984, stored as 656 + 11 = 667.
    if (GivenWidth || GivenHeight)
        SetOuterSize(Form,
                     GivenWidth ? Logical(Client.Width) + Logical(Frame.Left + Frame.Right)
                                : Form.Width(),
                     GivenHeight ? Logical(Client.Height) + Logical(Frame.Top + Frame.Bottom)
                                 : Form.Height());
    return Client;
}

double ScaleToFit(double Scale, int Width, int Height, int ScreenWidth, int ScreenHeight) {
    const bool Wide = ScreenWidth > 0 && Width > ScreenWidth;
    const bool Tall = ScreenHeight > 0 && Height > ScreenHeight;
    if (!Wide && !Tall)
        return Scale;
    double Share = 1;
    if (Wide)
        Share = 0.9 * ScreenWidth / Width;
    if (Tall)
        Share = std::min(Share, 0.9 * ScreenHeight / Height);
    // A width of 2400 on a 1920 screen has the share 0.72, so scale 2 becomes 1.44. The floor of 1
    // wins even if the window then still exceeds the screen.
    return std::max(1.0, Scale * Share);
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
