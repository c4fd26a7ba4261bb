// The demo as its entry point starts it, except that it says "first frame" on standard output
// when its first frame on the screen (the shown window's) goes to the swap, and then ends.
#include "TavrixTesting.h"
#include "Unit1.h"

#include <cstdio>

int main() {
    try {
        Application->Initialize();
        // A notice (the texture missing) must not wait for a user.
        TavrixTesting::SetBoxAnswerer([](const TavrixTesting::TShownBox &) { return true; });
        TavrixTesting::SetBeforeSwap([] {
            if (Form1 && Form1->Visible() && !Application->Terminated()) {
                std::puts("first frame");
                std::fflush(stdout);
                Application->Terminate();
            }
        });
        Application->CreateForm(&Form1);
        Application->Run();
    } catch (Exception &E) {
        Application->ShowException(&E);
        return 1;
    }
    return 0;
}
