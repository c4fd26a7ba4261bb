// The fontconfig calls of the boxes that a backend draws with its own font library (Xft's on
// X11, SDL2_ttf's on SDL), reached through a table that LoadFontconfig fills from libfontconfig
// loaded at the first box (DrawnBox.cpp), not with the program. The boxes call fontconfig through
// the table's entries, which have fontconfig's own names (SDL's calls are made under their names
// themselves, through SdlCalls.h's macros, as they are many and in many files).
#pragma once

#include "Backend.h"

#include <fontconfig/fontconfig.h>

#include <string>

// Every fontconfig function the boxes call, in fontconfig's own names.
#define TAVRIX_FONTCONFIG_CALLS(CALL)                                                              \
    CALL(FcConfigSubstitute)                                                                       \
    CALL(FcDefaultSubstitute)                                                                      \
    CALL(FcFontMatch)                                                                              \
    CALL(FcNameParse)                                                                              \
    CALL(FcPatternAddBool)                                                                         \
    CALL(FcPatternAddDouble)                                                                       \
    CALL(FcPatternAddInteger)                                                                      \
    CALL(FcPatternDestroy)                                                                         \
    CALL(FcPatternGetString)

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

// fontconfig's functions as the loaded library has them.
struct TFontconfigCalls {
    TAVRIX_FONTCONFIG_CALLS(TAVRIX_CALL_ENTRY)
    // Finds every entry in the loaded library.
    void FindIn(TLoadedLibrary &Library) { TAVRIX_FONTCONFIG_CALLS(TAVRIX_CALL_FIND) }
};

// The table: every entry set once LoadFontconfig has succeeded, every one null before.
const TFontconfigCalls &FontconfigCalls();
// Loads libfontconfig, for the rest of the run, and finds every call of the table, at the first
// call. Returns the empty string, or the loader's words or "<the file> has no <call>" when the
// library or one of its calls is missing, at every call after too.
std::string LoadFontconfig();

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
