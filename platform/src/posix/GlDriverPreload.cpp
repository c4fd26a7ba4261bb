// The GL driver's libraries loaded on a helper thread while the program connects to the
// display and makes its first window. Loading them (libGLX_mesa, Mesa's DRI driver with LLVM)
// is most of the first GLX call's time, and the main thread has other work meanwhile. The
// helper only loads libraries: it makes no Xlib or GLX call, and it is joined before the pixel
// format is chosen, so the GL calls happen where and in the order they always did; what it
// loaded stays loaded, and GLX finds it there. Where it cannot load them nothing changes: the
// GLX call loads what it needs itself and reports its own errors.
#include "../Backend.h"

#include <cstdlib>
#include <dlfcn.h>
#include <system_error>
#include <thread>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

// Never destroyed: a program may end without stopping the video, with the helper still loading.
std::thread &Loader() {
    static auto *const Thread = new std::thread;
    return *Thread;
}

// A user who points GLVND or Mesa elsewhere gets what they asked for, loaded where it was.
bool DriverChosenByUser() {
    for (const char *Name : {"__GLX_VENDOR_LIBRARY_NAME", "LIBGL_DRIVERS_PATH",
                             "LIBGL_ALWAYS_INDIRECT", "MESA_LOADER_DRIVER_OVERRIDE"})
        if (const char *Value = std::getenv(Name); Value && *Value)
            return true;
    return false;
}

} // namespace

void StartGlDriverPreload() {
#ifdef TAVRIX_GL_DRIVER_FILE
    if (Loader().joinable() || DriverChosenByUser())
        return;
    try {
        Loader() = std::thread([] {
            dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_LOCAL);
            dlopen(TAVRIX_GL_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
        });
    } catch (const std::system_error &) {
        // No thread to be had: the first GLX call loads the driver, as it would anyway.
    }
#endif
}

void JoinGlDriverPreload() {
    if (Loader().joinable())
        Loader().join();
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
