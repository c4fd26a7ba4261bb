// libSDL2 loaded when the SDL backend starts its video, and its calls found for SdlCalls.h.
//
// The library joins the program's global scope, and its calls are looked up there, so that
// everything resolves as when a program links SDL: a preloaded library that wraps an SDL call
// still takes it, and the libraries under SDL (libwayland-client, which WaylandWindow.cpp asks
// for by name) can be found by every part of the program.
#define TAVRIX_SDL_OWN_NAMES
#include "SdlCalls.h"

#include "../Backend.h"

#include <string>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

TLoadedLibrary GLibrary("libSDL2-2.0.so.0", true);
TSdlCalls GCalls;

} // namespace

const TSdlCalls &SdlCalls() {
    return GCalls;
}

std::string LoadSdl() {
    const std::string WhyNot = GLibrary.Load(GCalls);
    return WhyNot.empty() ? "" : "SDL2 cannot be loaded: " + WhyNot;
}

bool SdlLoaded() {
    return GLibrary.Loaded();
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
