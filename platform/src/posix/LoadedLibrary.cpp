// Libraries loaded at run time for the tables of their calls (TLoadedLibrary in Backend.h).
#include "../Backend.h"

#include <dlfcn.h>
#include <link.h>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

bool TLoadedLibrary::Open() {
    // Never closed: a library's callers may keep its objects, threads and exit handlers to the
    // end of the run.
    FHandle = dlopen(FFile, RTLD_NOW | (FGlobal ? RTLD_GLOBAL : RTLD_LOCAL));
    if (!FHandle) {
        const char *Why = dlerror();
        FWhyNot = new std::string(Why ? Why : std::string(FFile) + " not found");
    }
    return FHandle != nullptr;
}

void *TLoadedLibrary::FindCall(const char *Name) {
    if (FWhyNot)
        return nullptr;
    void *Call = dlsym(FGlobal ? RTLD_DEFAULT : FHandle, Name);
    if (!Call) {
        // The file the loader took, which the name alone may not tell.
        link_map *Map = nullptr;
        const bool Known = dlinfo(FHandle, RTLD_DI_LINKMAP, &Map) == 0 && Map && *Map->l_name;
        FWhyNot = new std::string(std::string(Known ? Map->l_name : FFile) + " has no " + Name);
    }
    return Call;
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
