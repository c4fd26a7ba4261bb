// libSDL2 loaded when the SDL backend starts its video, and its calls found for SdlCalls.h.
//
// The library joins the program's global scope, and its calls are looked up there, so that
// everything resolves as when a program links SDL: a preloaded library that wraps an SDL call
// still takes it, and the libraries under SDL (libwayland-client, which WaylandWindow.cpp asks
// for by name) can be found by every part of the program.
#define TAVRIX_SDL_OWN_NAMES
#include "SdlCalls.h"

#include "../Backend.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

constexpr const char *Library = "libSDL2-2.0.so.0";

TSdlCalls GCalls;
bool GTried = false;
std::string GWhyNot; // why the library could not be loaded, empty once it is

// Every call of the table, or the loader's words for the first one that is missing.
std::string FindCalls(TSdlCalls &Calls) {
    std::string Missing;
    const auto Find = [&Missing](auto &Entry, const char *Name) {
        if (!Missing.empty())
            return;
        dlerror();
        Entry =
            reinterpret_cast<std::remove_reference_t<decltype(Entry)>>(dlsym(RTLD_DEFAULT, Name));
        if (!Entry) {
            const char *Why = dlerror();
            Missing = Why ? Why : std::string(Library) + " has no " + Name;
        }
    };
#define TAVRIX_SDL_FIND(Name) Find(Calls.Name, #Name);
    TAVRIX_SDL_CALLS(TAVRIX_SDL_FIND)
#undef TAVRIX_SDL_FIND
    return Missing;
}

std::string Load() {
    // Never closed: SDL leaves threads and exit handlers behind, even once it has quit.
    if (!dlopen(Library, RTLD_NOW | RTLD_GLOBAL)) {
        const char *Why = dlerror();
        return Why ? Why : std::string(Library) + " not found";
    }
    TSdlCalls Calls;
    if (std::string Missing = FindCalls(Calls); !Missing.empty())
        return Missing;
    GCalls = Calls;
    return "";
}

} // namespace

const TSdlCalls &SdlCalls() {
    return GCalls;
}

void LoadSdl() {
    if (!GTried) {
        GTried = true;
        GWhyNot = Load();
    }
    if (!GWhyNot.empty())
        ThrowFailure("No display is reachable (SDL2 cannot be loaded: " + GWhyNot + ")");
}

bool SdlLoaded() {
    return GTried && GWhyNot.empty();
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
