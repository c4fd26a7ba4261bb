// SDL's drop events (Wayland, SDL's X11): the files of one drop, which SDL reports one event a
// file between SDL_DROPBEGIN and SDL_DROPCOMPLETE, become one WM_DROPFILES for a window that
// takes files. SDL makes every window a drop target: the drops on the others are dropped here.
// SDL tells no point of a drop; DragQueryPoint gives 0,0 (TavrixWin32.h). SDL 2.26's Wayland
// driver tells no window either (id 0): such a drop goes to the one form window that takes
// files, or of several to the one with the keyboard.
#include "Sdl2Backend.h"

#include <optional>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

// The drop being gathered: SDL reports one at a time, from a single pointer.
struct TPendingDrop {
    Uint32 WindowId = 0;
    std::vector<std::string> Files;
    std::size_t Bytes = 0;
};
std::optional<TPendingDrop> GPending;

TSdlWindow *TakingFiles(Uint32 WindowId) {
    auto *Window = dynamic_cast<TSdlWindow *>(TargetOf(WindowId));
    return Window && Window->AcceptsFiles ? Window : nullptr;
}

// The window of a drop that SDL names none for.
TSdlWindow *UnnamedDropWindow() {
    TSdlWindow *Only = nullptr;
    int Taking = 0;
    for (const Uint32 Id : TargetIds())
        if (TSdlWindow *Window = TakingFiles(Id)) {
            Only = Window;
            ++Taking;
        }
    if (Taking == 1)
        return Only;
    SDL_Window *Focused = SDL_GetKeyboardFocus();
    return Focused ? TakingFiles(SDL_GetWindowID(Focused)) : nullptr;
}

void Complete(Uint32 WindowId) {
    if (!GPending || GPending->WindowId != WindowId)
        return;
    std::vector<std::string> Files = std::move(GPending->Files);
    GPending.reset();
    TSdlWindow *Window = WindowId != 0 ? TakingFiles(WindowId) : UnnamedDropWindow();
    if (!Window || InputBlocked())
        return;
    const TModifierOverride Real(std::nullopt);
    try {
        DeliverDrop(*Window, std::move(Files), 0, 0, true);
    } catch (...) {
        HandleDispatchException();
    }
}

} // namespace

bool TakeDropEvent(const SDL_Event &Event) {
    switch (Event.type) {
    case SDL_DROPBEGIN: GPending = TPendingDrop{Event.drop.windowID, {}, 0}; return true;
    case SDL_DROPFILE:
        if (!GPending || GPending->WindowId != Event.drop.windowID)
            GPending = TPendingDrop{Event.drop.windowID, {}, 0}; // a driver without a begin
        if (Event.drop.file) {
            const std::string File = Event.drop.file;
            if (GPending->Files.size() < MaxDroppedFiles &&
                GPending->Bytes + File.size() <= MaxDropListBytes) {
                GPending->Bytes += File.size();
                GPending->Files.push_back(File);
            }
        }
        SDL_free(Event.drop.file);
        return true;
    case SDL_DROPTEXT: SDL_free(Event.drop.file); return true; // text is no file
    case SDL_DROPCOMPLETE: Complete(Event.drop.windowID); return true;
    default: return false;
    }
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
