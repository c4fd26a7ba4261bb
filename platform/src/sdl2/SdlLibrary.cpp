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
#include <link.h>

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

// The file the loader took for the library.
std::string LoadedFile(void *Handle) {
    link_map *Map = nullptr;
    if (dlinfo(Handle, RTLD_DI_LINKMAP, &Map) != 0 || !Map || !*Map->l_name)
        return Library;
    return Map->l_name;
}

// Finds every call of the table; names the first one that is missing, if one is.
std::string FindCalls(void *Handle, TSdlCalls &Calls) {
    std::string Missing;
    const auto Find = [&](auto &Entry, const char *Name) {
        if (!Missing.empty())
            return;
        Entry =
            reinterpret_cast<std::remove_reference_t<decltype(Entry)>>(dlsym(RTLD_DEFAULT, Name));
        if (!Entry)
            Missing = LoadedFile(Handle) + " has no " + Name;
    };
#define TAVRIX_SDL_FIND(Name) Find(Calls.Name, #Name);
    TAVRIX_SDL_CALLS(TAVRIX_SDL_FIND)
#undef TAVRIX_SDL_FIND
    return Missing;
}

std::string Load() {
    // Never closed: SDL leaves threads and exit handlers behind, even once it has quit.
    void *Handle = dlopen(Library, RTLD_NOW | RTLD_GLOBAL);
    if (!Handle) {
        const char *Why = dlerror();
        return Why ? Why : std::string(Library) + " not found";
    }
    TSdlCalls Calls;
    if (std::string Missing = FindCalls(Handle, Calls); !Missing.empty())
        return Missing;
    GCalls = Calls;
    return "";
}

} // namespace

const TSdlCalls &SdlCalls() {
    return GCalls;
}

std::string LoadSdl() {
    if (!GTried) {
        GTried = true;
        GWhyNot = Load();
    }
    return GWhyNot.empty() ? "" : "SDL2 cannot be loaded: " + GWhyNot;
}

bool SdlLoaded() {
    return GTried && GWhyNot.empty();
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
