// Shared pieces of the tests: a real display (Xvfb) with the application initialised, boxes
// answered and recorded, frames counted and read back before their swap.
#pragma once

#include "TavrixForms.h"
#include "TavrixTesting.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

// Texts of the modal boxes shown since the last Clear; every box is answered at once.
struct TBoxLog {
    std::vector<std::string> Texts;
    void Clear() { Texts.clear(); }
};
TBoxLog &Boxes();
// Puts back the answerer that records into Boxes() and dismisses at once.
void InstallDefaultBoxAnswerer();

// Frames swapped since the last Reset, and the pixels of the newest one (read from the back
// buffer just before its swap, bottom-up as OpenGL reads).
struct TFrames {
    int Count = 0;
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgba;
    bool Capture = false; // read pixels back (slower) or only count
    void Reset() {
        Count = 0;
        Rgba.clear();
    }
    // The colour at (x, y) in client coordinates, y downwards, of the newest captured frame.
    std::uint32_t PixelAt(int X, int Y) const; // 0x00BBGGRR like TColor
};
TFrames &Frames();

// Forms made for a test are destroyed with it; the quit message their destruction posts is
// dropped so that the next test's loop runs.
template <class T> struct TFormDeleter {
    void operator()(T *Form) const {
        delete Form;
        TavrixTesting::ClearQuitMessage();
    }
};
template <class T> using TFormPtr = std::unique_ptr<T, TFormDeleter<T>>;
template <class T> TFormPtr<T> MakeForm() {
    return TFormPtr<T>(NewForm<T>(nullptr));
}

// Runs a command of the shell (xdotool and the like) and returns its exit code.
int Shell(const std::string &Command);

} // namespace TestSupport
