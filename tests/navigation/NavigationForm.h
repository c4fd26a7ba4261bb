// A view form for the navigation tests: an empty scene, with the camera and turn state in the
// open; and the mouse messages packed as the window system sends them.
#pragma once

#include "Tavrix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

class TNavigationForm : public TTavrix {
public:
    using TTavrix::TTavrix;

    void DrawScene() override {}

    using TTavrix::FDeltaPhi;
    using TTavrix::FDeltaTheta;
    using TTavrix::FDeltaX;
    using TTavrix::FDeltaY;
    using TTavrix::FDistance;
    using TTavrix::FLastMouseX;
    using TTavrix::FLastMouseY;
    using TTavrix::FMouseStartX;
    using TTavrix::FMouseStartY;
    using TTavrix::FPhi;
    using TTavrix::FRotationTimer;
    using TTavrix::FShiftX;
    using TTavrix::FShiftY;
    using TTavrix::FShowInfo;
    using TTavrix::FSpeedPhi;
    using TTavrix::FSpeedTheta;
    using TTavrix::FTheta;
};

// lParam of a mouse message: the two 16-bit words, a position left of or above the window as
// its two's complement.
inline LPARAM At(int X, int Y) {
    return MAKELPARAM(static_cast<WORD>(X), static_cast<WORD>(Y));
}

// wParam of a wheel message: the signed delta in the high word.
inline WPARAM WheelDelta(int Delta) {
    return MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(Delta)));
}

// A fresh form for each test, or for each case of a table (Renew), with the frame count at 0.
class TNavigationFixture : public ::testing::Test {
protected:
    void SetUp() override { Renew(); }

    void Renew() {
        // The old form goes first: its destruction releases the current context.
        Form.reset();
        Form = TestSupport::MakeForm<TNavigationForm>();
        TestSupport::Frames().Reset();
    }
    static int FramesDrawn() { return TestSupport::Frames().Count; }
    bool Turning() const { return Form->FRotationTimer->Enabled(); }
    void Send(UINT Msg, WPARAM WParam, int X, int Y) { Form->Perform(Msg, WParam, At(X, Y)); }

    TestSupport::TFormPtr<TNavigationForm> Form;
};
