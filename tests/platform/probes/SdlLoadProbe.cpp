// A child process for when SDL is loaded: which of SDL and the libraries under it are loaded at
// start, whether a context can be released before the video, whether a form draws its picture
// once the video has started, and what the program is told, and a box shows, where SDL cannot be
// loaded. Prints one fact a line, for SdlLoadTest.
#include "PictureForm.h"
#include "TavrixTesting.h"

#include <link.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

void Say(const AnsiString &Line) {
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

// SDL and some of the libraries Debian's SDL is linked with that nothing else of the program's
// needs, by file name.
const char *const SdlChain[] = {"libSDL2-2.0.so.0", "libpulse.so.0", "libasound.so.2",
                                "libdecor-0.so.0"};

// Which of them are loaded, in that order, or "none".
std::string LoadedOfSdlChain() {
    bool Loaded[std::size(SdlChain)] = {};
    dl_iterate_phdr(
        [](dl_phdr_info *Info, size_t, void *Data) {
            const char *Slash = std::strrchr(Info->dlpi_name, '/');
            const char *Name = Slash ? Slash + 1 : Info->dlpi_name;
            for (size_t I = 0; I < std::size(SdlChain); ++I)
                if (!std::strcmp(Name, SdlChain[I]))
                    static_cast<bool *>(Data)[I] = true;
            return 0;
        },
        Loaded);
    std::string Names;
    for (size_t I = 0; I < std::size(SdlChain); ++I)
        if (Loaded[I])
            Names += (Names.empty() ? "" : " ") + std::string(SdlChain[I]);
    return Names.empty() ? "none" : Names;
}

} // namespace

int main() {
    Say("at start: " + LoadedOfSdlChain());
    const BOOL Released = wglMakeCurrent(nullptr, nullptr);
    Say("no context before the video: " + std::to_string(Released) + ", " + LastPlatformError());
    try {
        Application->Initialize();
    } catch (const Exception &E) {
        Say("exception: " + E.Message());
        Say("cause: " + LastPlatformError());
        ShowMessage("Brak SDL");
        Say("returned");
        return 0;
    }
    Say("initialized");
    // The form's picture, read back from the frame it swaps.
    TavrixTesting::TFrameLog Frames;
    Frames.Capture = true;
    std::unique_ptr<TPictureForm> Form(NewForm<TPictureForm>(nullptr));
    Form->Show();
    Form->Draw();
    const bool Drawn = Frames.Count > 0 && Frames.PixelAt(1, 1) == Green &&
                       Frames.PixelAt(10, 1) == Red && Frames.PixelAt(10, 20) == Blue;
    Say(std::string("drawn: ") + (Drawn ? "yes" : "no"));
    Say("after start: " + LoadedOfSdlChain());
    return 0;
}
