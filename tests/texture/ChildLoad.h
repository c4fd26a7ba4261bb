// LoadTexture in a child process, for what a load in the test's own would hide or never end:
// its memory peak, its cause of failure, and a load that blocks.
#pragma once

#include "InChild.h"
#include "TextureTestFiles.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace TextureTest {

using TestSupport::InChild;
using TestSupport::StatusKiB;

// What a load in a child process did.
struct TChildLoad {
    bool Finished = false;     // within the time allowed
    bool CleanFailure = false; // no pixels, the message once, the size left alone
    bool Loaded = false;       // pixels, no message
    long PeakGrowthKiB = 0;
    std::size_t LargestArray = 0;
    char Cause[512] = {}; // LastPlatformError after the load
};

// LoadTexture of Path under the area limit MaxPixels, in a child.
inline TChildLoad LoadInChild(const std::string &Path, int AllowedMs,
                              std::uint64_t MaxPixels = MaxTexturePixels) {
    return InChild<TChildLoad>(AllowedMs, [&] {
        SetImageLimits(0, 0, MaxPixels);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
        const long Resident = StatusKiB("VmRSS:");
        TChildLoad Result;
        Result.Finished = true;
        LargestArray = 0;
        {
            TShownMessages Shown;
            TLoad Load(Path);
            const std::vector<AnsiString> Texts = Shown.Take();
            Result.CleanFailure = !Load.Pixels &&
                                  Texts == std::vector<AnsiString>{"Brak pliku tekstury " + Path} &&
                                  Load.Width == UntouchedWidth && Load.Height == UntouchedHeight;
            Result.Loaded = Load.Pixels && Texts.empty();
        }
        Result.PeakGrowthKiB = StatusKiB("VmHWM:") - Resident;
        Result.LargestArray = LargestArray;
        std::snprintf(Result.Cause, sizeof Result.Cause, "%s", LastPlatformError().c_str());
        return Result;
    });
}

} // namespace TextureTest
