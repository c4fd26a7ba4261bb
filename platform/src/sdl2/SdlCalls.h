// The SDL calls of this backend, reached through a table that LoadSdl fills from libSDL2 loaded
// at run time (SdlLibrary.cpp): a program that never starts the SDL backend never loads SDL and
// the libraries under it (audio, D-Bus, systemd, Wayland). The backend's files call SDL by its
// own names; the macros at the end of this header turn each name into its entry in the table.
// A call missing here cannot link, as the layer does not link SDL; one missing from the macros
// does not compile.
//
// Not in the table, as the headers define them: SDL_VERSION and SDL_max (macros),
// SDL_PointInRect (inline), SDL_BlitSurface (SDL_UpperBlit).
#pragma once

#include "../Backend.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

// Every SDL function the backend calls, in SDL's own names.
#define TAVRIX_SDL_CALLS(CALL)                                                                     \
    CALL(SDL_CreateWindow)                                                                         \
    CALL(SDL_DestroyWindow)                                                                        \
    CALL(SDL_FillRect)                                                                             \
    CALL(SDL_FlushEvent)                                                                           \
    CALL(SDL_FreeSurface)                                                                          \
    CALL(SDL_GL_CreateContext)                                                                     \
    CALL(SDL_GL_DeleteContext)                                                                     \
    CALL(SDL_GL_GetCurrentContext)                                                                 \
    CALL(SDL_GL_GetCurrentWindow)                                                                  \
    CALL(SDL_GL_GetSwapInterval)                                                                   \
    CALL(SDL_GL_LoadLibrary)                                                                       \
    CALL(SDL_GL_MakeCurrent)                                                                       \
    CALL(SDL_GL_ResetAttributes)                                                                   \
    CALL(SDL_GL_SetAttribute)                                                                      \
    CALL(SDL_GL_SetSwapInterval)                                                                   \
    CALL(SDL_GL_SwapWindow)                                                                        \
    CALL(SDL_GL_UnloadLibrary)                                                                     \
    CALL(SDL_GetCurrentVideoDriver)                                                                \
    CALL(SDL_GetDesktopDisplayMode)                                                                \
    CALL(SDL_GetDisplayBounds)                                                                     \
    CALL(SDL_GetError)                                                                             \
    CALL(SDL_GetGlobalMouseState)                                                                  \
    CALL(SDL_GetKeyboardFocus)                                                                     \
    CALL(SDL_GetModState)                                                                          \
    CALL(SDL_GetTicks)                                                                             \
    CALL(SDL_GetClipboardText)                                                                     \
    CALL(SDL_GetWindowBordersSize)                                                                 \
    CALL(SDL_GetWindowFlags)                                                                       \
    CALL(SDL_GetWindowFromID)                                                                      \
    CALL(SDL_GetWindowID)                                                                          \
    CALL(SDL_GetWindowPosition)                                                                    \
    CALL(SDL_GetWindowSize)                                                                        \
    CALL(SDL_GetWindowSizeInPixels)                                                                \
    CALL(SDL_GetWindowSurface)                                                                     \
    CALL(SDL_GetWindowTitle)                                                                       \
    CALL(SDL_GetWindowWMInfo)                                                                      \
    CALL(SDL_HideWindow)                                                                           \
    CALL(SDL_InitSubSystem)                                                                        \
    CALL(SDL_MapRGB)                                                                               \
    CALL(SDL_MaximizeWindow)                                                                       \
    CALL(SDL_PeepEvents)                                                                           \
    CALL(SDL_PollEvent)                                                                            \
    CALL(SDL_PushEvent)                                                                            \
    CALL(SDL_Quit)                                                                                 \
    CALL(SDL_QuitSubSystem)                                                                        \
    CALL(SDL_RaiseWindow)                                                                          \
    CALL(SDL_RestoreWindow)                                                                        \
    CALL(SDL_SetClipboardText)                                                                     \
    CALL(SDL_SetHint)                                                                              \
    CALL(SDL_SetHintWithPriority)                                                                  \
    CALL(SDL_SetWindowModalFor)                                                                    \
    CALL(SDL_SetWindowPosition)                                                                    \
    CALL(SDL_SetWindowSize)                                                                        \
    CALL(SDL_SetWindowTitle)                                                                       \
    CALL(SDL_ShowWindow)                                                                           \
    CALL(SDL_UpdateWindowSurface)                                                                  \
    CALL(SDL_UpperBlit)                                                                            \
    CALL(SDL_WaitEventTimeout)                                                                     \
    CALL(SDL_free)                                                                                 \
    CALL(SDL_strcasecmp)                                                                           \
    CALL(SDL_strcmp)

namespace Tavrix {
// Inline, so that its members are also found without naming it: the macros below write
// ::Tavrix::TavrixDetail::SdlCalls(), with no Names in the path, and would not compile if the
// inline went.
inline namespace Names {
namespace TavrixDetail {

// SDL's functions as the loaded library has them.
struct TSdlCalls {
    // One member for each name in the list, called exactly as the SDL function is; FindIn walks
    // the same list, so an entry cannot be declared and then left out of the search. The struct
    // has to stay above the macros at the end of the header: below them, each name passed through
    // the list could be replaced by its table expression before it became a member's name.
    TAVRIX_SDL_CALLS(TAVRIX_CALL_ENTRY)
    // Finds every entry in the loaded library.
    void FindIn(TLoadedLibrary &Library) { TAVRIX_SDL_CALLS(TAVRIX_CALL_FIND) }
};

// The table: every entry set once LoadSdl has succeeded, every one null before.
const TSdlCalls &SdlCalls();
// Loads libSDL2 and finds every call of the table, at the first call; the library then stays
// loaded for the program's life (SDL keeps threads and exit handlers). Returns the empty string,
// or "SDL2 cannot be loaded: <the loader's words>" when the library or one of its calls is
// missing, at every call after too.
std::string LoadSdl();
// Whether LoadSdl has succeeded: SDL may be called.
bool SdlLoaded();

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix

// SdlLibrary.cpp, which fills the table, defines TAVRIX_SDL_OWN_NAMES: there SDL's names stay
// its functions' names.
#ifndef TAVRIX_SDL_OWN_NAMES
#define SDL_CreateWindow (::Tavrix::TavrixDetail::SdlCalls().SDL_CreateWindow)
// In each of these macros the name appears again in its own replacement; the preprocessor does not
// expand it a second time, so it ends as the plain member name. The outer parentheses let the
// call's arguments follow as in an ordinary call. For this one the order matters: UnregisterTarget
// asks SDL for the window's id, so it must run while the window still exists, or the entry in
// Targets stays behind and points to a form that may be gone.
#define SDL_DestroyWindow (::Tavrix::TavrixDetail::SdlCalls().SDL_DestroyWindow)
#define SDL_FillRect (::Tavrix::TavrixDetail::SdlCalls().SDL_FillRect)
// Removes the queued events of one type and leaves the others: DropQueuedQuit takes out the quit
// requests without losing input or exposes. It asks VideoReady first, as a call through an entry
// that LoadSdl has not filled goes to a null pointer.
#define SDL_FlushEvent (::Tavrix::TavrixDetail::SdlCalls().SDL_FlushEvent)
#define SDL_FreeSurface (::Tavrix::TavrixDetail::SdlCalls().SDL_FreeSurface)
#define SDL_GL_CreateContext (::Tavrix::TavrixDetail::SdlCalls().SDL_GL_CreateContext)
#define SDL_GL_DeleteContext (::Tavrix::TavrixDetail::SdlCalls().SDL_GL_DeleteContext)
#define SDL_GL_GetCurrentContext (::Tavrix::TavrixDetail::SdlCalls().SDL_GL_GetCurrentContext)
#define SDL_GL_GetCurrentWindow (::Tavrix::TavrixDetail::SdlCalls().SDL_GL_GetCurrentWindow)
#define SDL_GL_GetSwapInterval (::Tavrix::TavrixDetail::SdlCalls().SDL_GL_GetSwapInterval)
#define SDL_GL_LoadLibrary (::Tavrix::TavrixDetail::SdlCalls().SDL_GL_LoadLibrary)
#define SDL_GL_MakeCurrent (::Tavrix::TavrixDetail::SdlCalls().SDL_GL_MakeCurrent)
#define SDL_GL_ResetAttributes (::Tavrix::TavrixDetail::SdlCalls().SDL_GL_ResetAttributes)
#define SDL_GL_SetAttribute (::Tavrix::TavrixDetail::SdlCalls().SDL_GL_SetAttribute)
#define SDL_GL_SetSwapInterval (::Tavrix::TavrixDetail::SdlCalls().SDL_GL_SetSwapInterval)
#define SDL_GL_SwapWindow (::Tavrix::TavrixDetail::SdlCalls().SDL_GL_SwapWindow)
#define SDL_GL_UnloadLibrary (::Tavrix::TavrixDetail::SdlCalls().SDL_GL_UnloadLibrary)
#define SDL_GetCurrentVideoDriver (::Tavrix::TavrixDetail::SdlCalls().SDL_GetCurrentVideoDriver)
#define SDL_GetDesktopDisplayMode (::Tavrix::TavrixDetail::SdlCalls().SDL_GetDesktopDisplayMode)
#define SDL_GetDisplayBounds (::Tavrix::TavrixDetail::SdlCalls().SDL_GetDisplayBounds)
// The text belongs to SDL and a later SDL failure can replace it, so PushWheelSteps and
// ExposeUnreported join it into a std::string of their own straight after the call that failed.
#define SDL_GetError (::Tavrix::TavrixDetail::SdlCalls().SDL_GetError)
// The wheel messages carry a screen position, while the button and move messages take the window
// position from their event. HandleEvent reads it once before the first notch, so that all the
// notches of one event report the same point even if a hook takes long.
#define SDL_GetGlobalMouseState (::Tavrix::TavrixDetail::SdlCalls().SDL_GetGlobalMouseState)
#define SDL_GetKeyboardFocus (::Tavrix::TavrixDetail::SdlCalls().SDL_GetKeyboardFocus)
#define SDL_GetModState (::Tavrix::TavrixDetail::SdlCalls().SDL_GetModState)
// Milliseconds in 32 bits, which wrap after about 49 days. Here it only stamps the events that the
// backend queues itself; the waits and deadlines count with Clock instead.
#define SDL_GetTicks (::Tavrix::TavrixDetail::SdlCalls().SDL_GetTicks)
#define SDL_GetClipboardText (::Tavrix::TavrixDetail::SdlCalls().SDL_GetClipboardText)
#define SDL_GetWindowBordersSize (::Tavrix::TavrixDetail::SdlCalls().SDL_GetWindowBordersSize)
// SendSizeIfChanged takes the maximised bit from here to choose between SIZE_MAXIMIZED and
// SIZE_RESTORED. The kind is not part of its comparison, so a change of the bit alone, with both
// sizes as before, sends no WM_SIZE.
#define SDL_GetWindowFlags (::Tavrix::TavrixDetail::SdlCalls().SDL_GetWindowFlags)
#define SDL_GetWindowFromID (::Tavrix::TavrixDetail::SdlCalls().SDL_GetWindowFromID)
// The id is the key of Targets and is what events carry. HandleEvent takes it before it sends
// wheel notches and keeps it by value, as after a notch has destroyed the form neither the object
// nor its Sdl member may be read.
#define SDL_GetWindowID (::Tavrix::TavrixDetail::SdlCalls().SDL_GetWindowID)
#define SDL_GetWindowPosition (::Tavrix::TavrixDetail::SdlCalls().SDL_GetWindowPosition)
#define SDL_GetWindowSize (::Tavrix::TavrixDetail::SdlCalls().SDL_GetWindowSize)
// Compared beside the logical size: a window that stays 800 by 600 while its drawable goes from
// 800 by 600 to 1600 by 1200 still gets a WM_SIZE, with the same 800 and 600 in it. SDL 2 gained
// this call late, so with an older libSDL2 the whole load fails, as for any other missing entry.
#define SDL_GetWindowSizeInPixels (::Tavrix::TavrixDetail::SdlCalls().SDL_GetWindowSizeInPixels)
#define SDL_GetWindowSurface (::Tavrix::TavrixDetail::SdlCalls().SDL_GetWindowSurface)
#define SDL_GetWindowTitle (::Tavrix::TavrixDetail::SdlCalls().SDL_GetWindowTitle)
// SDL_syswm.h declares this function, so it must be read before the macro exists; the include at
// the top of this header sees to that, and a later include of it, as in WaylandWindow.cpp, adds
// nothing because of its guard. WaylandConnection sets Info.version before the call, as SDL checks
// it to know the layout of the structure.
#define SDL_GetWindowWMInfo (::Tavrix::TavrixDetail::SdlCalls().SDL_GetWindowWMInfo)
#define SDL_HideWindow (::Tavrix::TavrixDetail::SdlCalls().SDL_HideWindow)
#define SDL_InitSubSystem (::Tavrix::TavrixDetail::SdlCalls().SDL_InitSubSystem)
#define SDL_MapRGB (::Tavrix::TavrixDetail::SdlCalls().SDL_MapRGB)
// ExpectOwnStateChange compares the present flag with the wanted state, so it is of use only
// before this call. A window already maximised and asked to maximise again starts no one-second
// wait: no report is due, and the wait would swallow a real one from the window manager.
#define SDL_MaximizeWindow (::Tavrix::TavrixDetail::SdlCalls().SDL_MaximizeWindow)
#define SDL_PeepEvents (::Tavrix::TavrixDetail::SdlCalls().SDL_PeepEvents)
// PumpEvents polls again after each dispatch, so an event that a handler queues, such as the
// expose after a size change, is handled in the same pump, unless a quit is posted first.
#define SDL_PollEvent (::Tavrix::TavrixDetail::SdlCalls().SDL_PollEvent)
// SDL copies the event, so the callers may pass a local one. The result is negative on failure and
// 0 when a filter dropped the event; both callers test for below 0 and so take a filtered event as
// no error.
#define SDL_PushEvent (::Tavrix::TavrixDetail::SdlCalls().SDL_PushEvent)
#define SDL_Quit (::Tavrix::TavrixDetail::SdlCalls().SDL_Quit)
#define SDL_QuitSubSystem (::Tavrix::TavrixDetail::SdlCalls().SDL_QuitSubSystem)
#define SDL_RaiseWindow (::Tavrix::TavrixDetail::SdlCalls().SDL_RaiseWindow)
#define SDL_RestoreWindow (::Tavrix::TavrixDetail::SdlCalls().SDL_RestoreWindow)
#define SDL_SetClipboardText (::Tavrix::TavrixDetail::SdlCalls().SDL_SetClipboardText)
#define SDL_SetHint (::Tavrix::TavrixDetail::SdlCalls().SDL_SetHint)
#define SDL_SetHintWithPriority (::Tavrix::TavrixDetail::SdlCalls().SDL_SetHintWithPriority)
#define SDL_SetWindowModalFor (::Tavrix::TavrixDetail::SdlCalls().SDL_SetWindowModalFor)
#define SDL_SetWindowPosition (::Tavrix::TavrixDetail::SdlCalls().SDL_SetWindowPosition)
#define SDL_SetWindowSize (::Tavrix::TavrixDetail::SdlCalls().SDL_SetWindowSize)
#define SDL_SetWindowTitle (::Tavrix::TavrixDetail::SdlCalls().SDL_SetWindowTitle)
// This can block on Wayland, which is why ShowWindowWatchingCompositor runs a thread beside it.
// The watcher looks at the connection about every 20 ms and is joined after the call returns, so
// showing a window can take up to one such sleep longer.
#define SDL_ShowWindow (::Tavrix::TavrixDetail::SdlCalls().SDL_ShowWindow)
#define SDL_UpdateWindowSurface (::Tavrix::TavrixDetail::SdlCalls().SDL_UpdateWindowSurface)
// Code that writes SDL_BlitSurface arrives here too: SDL's header turns that name into
// SDL_UpperBlit, and the preprocessor then expands the result again with this macro.
#define SDL_UpperBlit (::Tavrix::TavrixDetail::SdlCalls().SDL_UpperBlit)
// WaitForWaylandEvent gives it whole milliseconds only: of 16.7 ms, SDL waits 16 and the thread
// sleeps the remaining 0.7. With 0.4 ms left the count is 0 and this call is skipped. An event
// that comes during the sleep is taken by the poll after it.
#define SDL_WaitEventTimeout (::Tavrix::TavrixDetail::SdlCalls().SDL_WaitEventTimeout)
// Text from SDL_GetClipboardText must be released with this and not with the program's own free,
// as the memory comes from SDL's allocator.
#define SDL_free (::Tavrix::TavrixDetail::SdlCalls().SDL_free)
#define SDL_strcasecmp (::Tavrix::TavrixDetail::SdlCalls().SDL_strcasecmp)
// A macro's text is not checked where it is defined: a name here that the list at the top lacks
// fails only where some file uses it, as a missing member of TSdlCalls.
#define SDL_strcmp (::Tavrix::TavrixDetail::SdlCalls().SDL_strcmp)
#endif
