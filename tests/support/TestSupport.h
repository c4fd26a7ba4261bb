// Shared pieces of the tests: a real display (Xvfb) with the application initialised, boxes
// answered and recorded, frames counted and read back before their swap.
#pragma once

#include "TavrixForms.h"
#include "TavrixTesting.h"

#include <memory>
#include <string>

namespace TestSupport {

// The modal boxes shown since the last Clear; every box is answered at once.
using TBoxLog = TavrixTesting::TBoxLog;
TBoxLog &Boxes();
// Puts back the answerer that records into Boxes() and dismisses at once.
void InstallDefaultBoxAnswerer();

// Frames swapped since the last Reset, and the pixels of the newest one while Capture is set.
using TFrames = TavrixTesting::TFrameLog;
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
