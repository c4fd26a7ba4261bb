// Logical and device pixels, the same arithmetic on every backend.
#include "Backend.h"

#include <algorithm>
#include <cmath>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

int DevicePixels(int Logical, double Scale) {
    const auto Device = static_cast<int>(std::lround(Logical * Scale));
    return Logical > 0 ? std::max(1, Device) : Device;
}

int LogicalPixels(int Device, double Scale) {
    const auto Logical = static_cast<int>(std::lround(Device / Scale));
    return Device > 0 ? std::max(1, Logical) : Logical;
}

int LogicalCoordinate(int Device, double Scale) {
    return static_cast<int>(std::floor(Device / Scale));
}

double ScaleOfDpi(double Dpi) {
    return std::isfinite(Dpi) && Dpi > 96 ? Dpi / 96 : 1.0;
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
