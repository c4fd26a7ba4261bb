/*
 * Tests how mouse messages move the camera, by sending them to a form and reading its fields,
 * timer, caption and frame count. A press stores the start point and stops a turn, a move rewrites
 * the uncommitted deltas from that start and draws, and a release adds the deltas to the angles or
 * the shift without drawing. A left move also records its travel since the last sample as the
 * speed, from which a left release may start a turn. The wheel scales the distance directly and
 * needs no press. Tests of messages that must do nothing compare a whole snapshot of the camera
 * state, so a stray change in a field they do not name shows too.
 */
#include "NavigationForm.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Everything a mouse message may change, the rotation timer included.
struct TCameraState {
    // StateOf fills these fields by position, so their order here and there must stay the same.
    float Phi, Theta, DeltaPhi, DeltaTheta;
    float ShiftX, ShiftY, DeltaX, DeltaY;
    float Distance, SpeedPhi, SpeedTheta;
    int StartX, StartY, LastX, LastY;
    bool Turning;

    // Equality rests on this list: a field added to the struct but not here would change without
    // failing a test. Floats are compared exactly, which suits values that must not have been
    // touched.
    auto Tied() const {
        return std::tie(Phi, Theta, DeltaPhi, DeltaTheta, ShiftX, ShiftY, DeltaX, DeltaY, Distance,
                        SpeedPhi, SpeedTheta, StartX, StartY, LastX, LastY, Turning);
    }
    bool operator==(const TCameraState &Other) const { return Tied() == Other.Tied(); }
    bool operator!=(const TCameraState &Other) const { return !(*this == Other); }
};

// Lets a failed comparison print both states in readable form; it must stay in the namespace of
// TCameraState for GoogleTest to find it.
std::ostream &operator<<(std::ostream &Out, const TCameraState &S) {
    return Out << "{Phi " << S.Phi << "+" << S.DeltaPhi << ", Theta " << S.Theta << "+"
               << S.DeltaTheta << ", X " << S.ShiftX << "+" << S.DeltaX << ", Y " << S.ShiftY << "+"
               << S.DeltaY << ", R " << S.Distance << ", speeds " << S.SpeedPhi << "/"
               << S.SpeedTheta << ", start " << S.StartX << "," << S.StartY << ", last " << S.LastX
               << "," << S.LastY << (S.Turning ? ", turning}" : ", still}");
}

TCameraState StateOf(const TNavigationForm &F) {
    return {F.FPhi,         F.FTheta,      F.FDeltaPhi,   F.FDeltaTheta,
            F.FShiftX,      F.FShiftY,     F.FDeltaX,     F.FDeltaY,
            F.FDistance,    F.FSpeedPhi,   F.FSpeedTheta, F.FMouseStartX,
            F.FMouseStartY, F.FLastMouseX, F.FLastMouseY, F.FRotationTimer->Enabled()};
}

// Every field away from its default and the caption on: what a stray message could disturb.
// A left release would commit the deltas and, the timer being off, start a turn.
void Disturb(TNavigationForm &F, bool TurnRunning) {
    F.FPhi = 30;
    F.FTheta = 20;
    F.FDeltaPhi = 4;
    F.FDeltaTheta = -3;
    F.FShiftX = 1;
    F.FShiftY = 2;
    F.FDeltaX = 0.5f;
    F.FDeltaY = -0.5f;
    F.FDistance = 12;
    F.FMouseStartX = 100;
    F.FMouseStartY = 100;
    F.FLastMouseX = 110;
    F.FLastMouseY = 95;
    // Sets the speeds and also switches the timer on; the next line then sets the timer as asked
    // while the speeds stay. In the other order the timer would run in both cases.
    F.StartFreeRotation(7, -3, -1);
    F.FRotationTimer->SetEnabled(TurnRunning);
    F.FShowInfo = true;
    F.SetCaption("before");
}

struct TMouseMessage {
    const char *Name;
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
};

class MouseNavigation : public TNavigationFixture {
protected:
    // The message leaves every camera field, the timer and the caption alone and draws nothing,
    // whether a turn runs or not.
    void ExpectUntouchedBy(const TMouseMessage &Message, bool MouseHandling) {
        // The run without a turn comes last, so the form is left disturbed and still, with
        // MouseHandling as given. The test of switched-off handling goes on from that state.
        for (const bool TurnRunning : {true, false}) {
            SCOPED_TRACE(std::string(Message.Name) + (TurnRunning ? ", turning" : ", still"));
            Renew();
            Disturb(*Form, TurnRunning);
            Form->SetObslugaMyszy(MouseHandling);
            // Taken after the handling is switched, so only the message itself can make a
            // difference.
            const TCameraState Before = StateOf(*Form);
            Form->Perform(Message.Msg, Message.WParam, Message.LParam);
            EXPECT_EQ(StateOf(*Form), Before);
            EXPECT_EQ(Form->Caption(), "before");
            EXPECT_EQ(FramesDrawn(), 0);
        }
    }
};

TEST_F(MouseNavigation, WithMouseHandlingOffNoMessageMovesTheCameraOrTheTimer) {
    const TMouseMessage Navigating[] = {
        {"left press", WM_LBUTTONDOWN, MK_LBUTTON, At(300, 300)},
        {"right press", WM_RBUTTONDOWN, MK_RBUTTON, At(300, 300)},
        {"left move", WM_MOUSEMOVE, MK_LBUTTON, At(200, 150)},
        {"right move", WM_MOUSEMOVE, MK_RBUTTON, At(200, 150)},
        {"left release", WM_LBUTTONUP, 0, At(200, 150)},
        {"right release", WM_RBUTTONUP, 0, At(200, 150)},
        {"wheel forward", WM_MOUSEWHEEL, WheelDelta(120), At(200, 150)},
        {"wheel backward", WM_MOUSEWHEEL, WheelDelta(-120), At(200, 150)},
    };
    for (const auto &Message : Navigating) {
        ExpectUntouchedBy(Message, false);
        // The same message with the handling back on does navigate.
        Form->SetObslugaMyszy(true);
        // The disturbed state makes each message leave a trace: the releases have deltas to
        // commit, the moves are away from the start at 100,100, and the presses bring a new start
        // point.
        const TCameraState Before = StateOf(*Form);
        Form->Perform(Message.Msg, Message.WParam, Message.LParam);
        EXPECT_NE(StateOf(*Form), Before) << Message.Name;
    }
}

TEST_F(MouseNavigation, DoubleClicksAndTheMiddleButtonAreIgnored) {
    const TMouseMessage Ignored[] = {
        {"left double-click", WM_LBUTTONDBLCLK, MK_LBUTTON, At(300, 300)},
        {"right double-click", WM_RBUTTONDBLCLK, MK_RBUTTON, At(300, 300)},
        {"middle press", WM_MBUTTONDOWN, MK_MBUTTON, At(300, 300)},
        {"middle release", WM_MBUTTONUP, 0, At(300, 300)},
        {"middle double-click", WM_MBUTTONDBLCLK, MK_MBUTTON, At(300, 300)},
    };
    for (const auto &Message : Ignored)
        ExpectUntouchedBy(Message, true);
}

struct TPressCase {
    UINT Msg;
    int X, Y;
};

// The start keeps the unsigned words, so 65535 stays 65535, and a point beyond the screen size is
// not clipped.
TEST_F(MouseNavigation, APressTakesItsRawWordsAsStartAndStopsAnyTurnWithoutDrawing) {
    const int W = Tavrix::Screen->Width(), H = Tavrix::Screen->Height();
    const TPressCase Cases[] = {
        {WM_LBUTTONDOWN, 120, 80},
        {WM_RBUTTONDOWN, 120, 80},
        {WM_LBUTTONDOWN, 65535, 65535}, // a move there would be at -1, -1
        {WM_RBUTTONDOWN, W + 20, H + 6},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Msg << " at " << Case.X << "," << Case.Y);
        Renew();
        Disturb(*Form, true);
        // The expected state is the old one with only the start, the last point, the speeds and
        // the timer changed. The deltas of 4 and -3 stay as they were: a press neither commits nor
        // clears them.
        TCameraState Expected = StateOf(*Form);
        Expected.StartX = Expected.LastX = Case.X;
        Expected.StartY = Expected.LastY = Case.Y;
        Expected.SpeedPhi = Expected.SpeedTheta = 0;
        Expected.Turning = false;
        Send(Case.Msg, Case.Msg == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, Case.X, Case.Y);
        EXPECT_EQ(StateOf(*Form), Expected);
        EXPECT_EQ(FramesDrawn(), 0);
    }
}

struct TDragCase {
    const char *Name;
    UINT Press;
    WPARAM Buttons;
    int Dx, Dy;
    float DeltaPhi, DeltaTheta, DeltaX, DeltaY;
    int Frames;
};

// A left move gives travel / 5 degrees: 50 right and 10 down make 10 and 2. A right move gives
// travel / 75, with Y turned round because window coordinates grow downwards: 150 down makes -2.
// The buttons word must be exactly the one button; a second button, Shift or Ctrl makes the move
// ignored, without a frame.
TEST_F(MouseNavigation, ALeftDragTurnsByAFifthAndARightDragShiftsByA75thOfTheTravel) {
    constexpr float Kept = 7; // the deltas a move leaves alone
    const TDragCase Cases[] = {
        {"left, 50 right and 10 down", WM_LBUTTONDOWN, MK_LBUTTON, 50, 10, 10, 2, Kept, Kept, 1},
        {"left, 3 right and 7 up", WM_LBUTTONDOWN, MK_LBUTTON, 3, -7, 0.6f, -1.4f, Kept, Kept, 1},
        {"right, 75 right and 150 down", WM_RBUTTONDOWN, MK_RBUTTON, 75, 150, Kept, Kept, 1, -2, 1},
        {"right, 10 left and 5 up", WM_RBUTTONDOWN, MK_RBUTTON, -10, -5, Kept, Kept, -10.0f / 75,
         5.0f / 75, 1},
        {"both buttons", WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 50, 10, Kept, Kept, Kept, Kept,
         0},
        {"left with shift", WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 50, 10, Kept, Kept, Kept, Kept,
         0},
        {"left with ctrl", WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 50, 10, Kept, Kept, Kept, Kept,
         0},
        {"right with shift", WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, 75, 150, Kept, Kept, Kept, Kept,
         0},
        {"no button", WM_LBUTTONDOWN, 0, 50, 10, Kept, Kept, Kept, Kept, 0},
        {"middle button", WM_LBUTTONDOWN, MK_MBUTTON, 50, 10, Kept, Kept, Kept, Kept, 0},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Renew();
        // Sent without a button flag: the press is known by its message, and only a move looks at
        // the flags.
        Send(Case.Press, 0, 400, 300);
        // Set after the press, as markers. A delta that still holds 7 was not written, and one
        // that was written holds the new value alone: 10, not 17, since a move replaces the delta.
        Form->FDeltaPhi = Form->FDeltaTheta = Form->FDeltaX = Form->FDeltaY = Kept;
        Send(WM_MOUSEMOVE, Case.Buttons, 400 + Case.Dx, 300 + Case.Dy);
        EXPECT_FLOAT_EQ(Form->FDeltaPhi, Case.DeltaPhi);
        EXPECT_FLOAT_EQ(Form->FDeltaTheta, Case.DeltaTheta);
        EXPECT_FLOAT_EQ(Form->FDeltaX, Case.DeltaX);
        EXPECT_FLOAT_EQ(Form->FDeltaY, Case.DeltaY);
        EXPECT_EQ(FramesDrawn(), Case.Frames);
        // A move never commits: the angles and the shift stay where the press found them.
        EXPECT_EQ(Form->FPhi, 0.0f);
        EXPECT_EQ(Form->FShiftX, 0.0f);
    }
}

struct TWordCase {
    WORD X, Y;
    int MoveX, MoveY;
};

// Words from 32768 up are negative, as for a pointer dragged left of or above the window: 65526 -
// 65536 = -10. With the start at 0,0 that gives a delta of -10 / 5 = -2 degrees.
TEST_F(MouseNavigation, AMoveWordIsASigned16BitPosition) {
    const int W = Tavrix::Screen->Width(), H = Tavrix::Screen->Height();
    const TWordCase Cases[] = {
        {65535, 65535, -1, -1},
        {65526, 5, -10, 5},
        {static_cast<WORD>(W), static_cast<WORD>(H), W, H},
        // Past the screen size: a window wider than the screen, or on a second monitor.
        {static_cast<WORD>(W + 1), static_cast<WORD>(H + 1), W + 1, H + 1},
        {32767, 32767, 32767, 32767},
        {32768, 32768, -32768, -32768},
        {0, 0, 0, 0},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::Message() << "words " << Case.X << "," << Case.Y);
        Renew();
        Send(WM_LBUTTONDOWN, MK_LBUTTON, 0, 0);
        Form->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(Case.X, Case.Y));
        EXPECT_EQ(Form->FLastMouseX, Case.MoveX);
        EXPECT_EQ(Form->FLastMouseY, Case.MoveY);
        EXPECT_FLOAT_EQ(Form->FDeltaPhi, Case.MoveX / 5.0f);
        EXPECT_FLOAT_EQ(Form->FDeltaTheta, Case.MoveY / 5.0f);
    }
}

// Positions past the screen's width must count like others. The drag of 50 by 10 gives 10 and 2
// degrees, the last 7 pixels give the speed, and the release commits the whole travel of 57, which
// is 11.4 degrees.
TEST_F(MouseNavigation, ADragInAClientAreaWiderThanTheScreenTurnsByAFifthOfTheTravel) {
    const int W = Tavrix::Screen->Width();
    TavrixTesting::OverrideClientSize(*Form, W + 800, 600);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, W + 100, 300);
    Send(WM_MOUSEMOVE, MK_LBUTTON, W + 150, 310);
    EXPECT_FLOAT_EQ(Form->FDeltaPhi, 10.0f);
    EXPECT_FLOAT_EQ(Form->FDeltaTheta, 2.0f);
    Send(WM_MOUSEMOVE, MK_LBUTTON, W + 157, 310);
    EXPECT_EQ(Form->FSpeedPhi, 7.0f); // a flick of that drag turns at its own speed
    Send(WM_LBUTTONUP, 0, W + 157, 310);
    EXPECT_FLOAT_EQ(Form->FPhi, 57.0f / 5);
}

// The speed is the step from the last accepted left move: 137 - 130 = 7 and 92 - 95 = -3. Had the
// move with Shift been taken as a sample, it would be -63 and -108.
TEST_F(MouseNavigation, ALeftMoveTakesTheFlickSpeedFromThePreviousLeftMove) {
    for (const bool FreeRotation : {true, false}) {
        SCOPED_TRACE(FreeRotation ? "free rotation on" : "free rotation off");
        Renew();
        Form->SetSwobodneObroty(FreeRotation);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100);
        Send(WM_MOUSEMOVE, MK_LBUTTON, 110, 100);
        Send(WM_MOUSEMOVE, MK_LBUTTON, 130, 95);
        Send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 200, 200); // ignored: no sample either
        Send(WM_MOUSEMOVE, MK_LBUTTON, 137, 92);
        EXPECT_EQ(Form->FSpeedPhi, 7.0f);
        EXPECT_EQ(Form->FSpeedTheta, -3.0f);
        EXPECT_EQ(Form->FLastMouseX, 137);
        EXPECT_EQ(Form->FLastMouseY, 92);
        EXPECT_EQ(FramesDrawn(), 3);

        Send(WM_LBUTTONUP, 0, 137, 92);
        // The whole drag counts from the press: 37 / 5 = 7.4, and -8 / 5 = -1.6, which wraps to
        // 358.4.
        EXPECT_FLOAT_EQ(Form->FPhi, 7.4f);
        EXPECT_FLOAT_EQ(Form->FTheta, 358.4f);
        EXPECT_EQ(Form->FSpeedPhi, 7.0f);
        EXPECT_EQ(Form->FSpeedTheta, -3.0f);
        EXPECT_EQ(Turning(), FreeRotation);
        EXPECT_EQ(FramesDrawn(), 3);
    }
}

struct TWrapCase {
    float Phi, DeltaPhi, Theta, DeltaTheta;
    float CommittedPhi, CommittedTheta;
};

// An angle of 360 or more loses 360 once, and a negative one gains 360 once, so a sum far outside
// stays outside: 800 becomes 440 and -400 becomes -40. Exactly 360 becomes 0. The speeds are zero
// here, so the release starts no turn.
TEST_F(MouseNavigation, ALeftReleaseCommitsTheTurnWrappedOnceEvenWithoutAPress) {
    const TWrapCase Cases[] = {
        {350, 20, 10, -40, 10, 330},
        {800, 0, 360, 0, 440, 0},
        {-400, 0, 359.5f, 0, -40, 359.5f},
        {0, -360, 100, 300, 0, 40},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Phi << "+" << Case.DeltaPhi << ", " << Case.Theta
                                        << "+" << Case.DeltaTheta);
        Renew();
        Form->FPhi = Case.Phi;
        Form->FDeltaPhi = Case.DeltaPhi;
        Form->FTheta = Case.Theta;
        Form->FDeltaTheta = Case.DeltaTheta;
        Form->FDeltaX = 0.5f;
        Send(WM_LBUTTONUP, 0, 10, 10);
        EXPECT_EQ(Form->FPhi, Case.CommittedPhi);
        EXPECT_EQ(Form->FTheta, Case.CommittedTheta);
        EXPECT_EQ(Form->FDeltaPhi, 0.0f);
        EXPECT_EQ(Form->FDeltaTheta, 0.0f);
        EXPECT_EQ(Form->FDeltaX, 0.5f); // the shift is the right button's
        EXPECT_FALSE(Turning());
        EXPECT_EQ(FramesDrawn(), 0);
    }
}

// The counterpart of the left release: the shift takes its deltas, 1 + 0.5 and -2 - 1, and the
// angle's delta of 4 stays uncommitted.
TEST_F(MouseNavigation, ARightReleaseCommitsTheShiftOnly) {
    Form->FShiftX = 1;
    Form->FDeltaX = 0.5f;
    Form->FShiftY = -2;
    Form->FDeltaY = -1;
    Form->FDeltaPhi = 4;
    Send(WM_RBUTTONUP, 0, 10, 10);
    EXPECT_EQ(Form->FShiftX, 1.5f);
    EXPECT_EQ(Form->FShiftY, -3.0f);
    EXPECT_EQ(Form->FDeltaX, 0.0f);
    EXPECT_EQ(Form->FDeltaY, 0.0f);
    EXPECT_EQ(Form->FDeltaPhi, 4.0f);
    EXPECT_EQ(Form->FPhi, 0.0f);
    EXPECT_EQ(FramesDrawn(), 0);
}

struct TReleaseCase {
    const char *Name;
    UINT Release;
    bool FreeRotation;
    float SpeedPhi, SpeedTheta;
    bool StartsTurn;
};

// One speed other than zero is enough, whatever its sign. The speeds are written straight into the
// form, as a press would clear them.
TEST_F(MouseNavigation, OnlyALeftReleaseWithFreeRotationAndASpeedStartsATurn) {
    const TReleaseCase Cases[] = {
        {"left, both speeds", WM_LBUTTONUP, true, 7, -3, true},
        {"left, vertical speed", WM_LBUTTONUP, true, 0, 2, true},
        {"left, negative speed", WM_LBUTTONUP, true, -1, 0, true},
        {"left, no speed", WM_LBUTTONUP, true, 0, 0, false},
        {"left, free rotation off", WM_LBUTTONUP, false, 7, -3, false},
        {"right", WM_RBUTTONUP, true, 7, -3, false},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Renew();
        Form->SetSwobodneObroty(Case.FreeRotation);
        Form->FSpeedPhi = Case.SpeedPhi;
        Form->FSpeedTheta = Case.SpeedTheta;
        Send(Case.Release, 0, 10, 10);
        EXPECT_EQ(Turning(), Case.StartsTurn);
    }
}

// The press clears both speeds, so the release that follows finds none and does not start the turn
// again. The angle stays at 33 because no move left a delta to commit.
TEST_F(MouseNavigation, AClickStopsATurnAndStartsNone) {
    const UINT Clicks[][2] = {{WM_LBUTTONDOWN, WM_LBUTTONUP}, {WM_RBUTTONDOWN, WM_RBUTTONUP}};
    for (const auto &Click : Clicks) {
        SCOPED_TRACE(Click[0]);
        Renew();
        Form->FPhi = 33;
        Form->StartFreeRotation(5, 5, -1);
        Send(Click[0], Click[0] == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, 40, 40);
        Send(Click[1], 0, 40, 40);
        EXPECT_FALSE(Turning());
        EXPECT_EQ(Form->FSpeedPhi, 0.0f);
        EXPECT_EQ(Form->FSpeedTheta, 0.0f);
        EXPECT_EQ(Form->FPhi, 33.0f);
        EXPECT_EQ(FramesDrawn(), 0);
    }
}

// Both buttons share one start and one last point, so the right press moves them to 300,300. The
// next left move then gives (310 - 300) / 5 = 2, not (310 - 100) / 5 = 42, and a speed of 10. The
// 10 degrees dragged before were never committed and are overwritten.
TEST_F(MouseNavigation, ARightClickDuringALeftDragMovesTheDragsStartPoint) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 150, 100);
    ASSERT_FLOAT_EQ(Form->FDeltaPhi, 10);
    Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 300, 300);
    Send(WM_RBUTTONUP, MK_LBUTTON, 300, 300);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 310, 300);
    EXPECT_FLOAT_EQ(Form->FDeltaPhi, 2);
    EXPECT_FLOAT_EQ(Form->FDeltaTheta, 0);
    EXPECT_EQ(Form->FSpeedPhi, 10.0f);
    EXPECT_EQ(Form->FSpeedTheta, 0.0f);
}

struct TWheelCase {
    std::vector<int> Deltas;
    float Distance;
    int Frames;
};

// Only the sign of the delta counts: 240 and 1 are both one step. A step multiplies by 1.1 or 0.9,
// so one each way does not lead back: 10 * 1.1 * 0.9 = 9.9.
TEST_F(MouseNavigation, EachWheelMessageIsOneStepOfATenthOfTheDistance) {
    const TWheelCase Cases[] = {
        {{120, 120}, 12.1f, 2}, {{-120, -120}, 8.1f, 2}, {{240}, 11, 1}, {{1}, 11, 1},
        {{-32768}, 9, 1},       {{120, -120}, 9.9f, 2},  {{0}, 10, 0}, // no direction: no step
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Deltas));
        Renew();
        for (const int Delta : Case.Deltas)
            Form->Perform(WM_MOUSEWHEEL, WheelDelta(Delta), At(200, 200));
        EXPECT_EQ(Form->FDistance, Case.Distance);
        EXPECT_EQ(FramesDrawn(), Case.Frames);
    }
}

// A form whose scene is a unit sphere, to see whether the camera still shows anything.
class TSphereForm : public TNavigationForm {
public:
    using TNavigationForm::TNavigationForm;
    // Plain white against the black background lets SphereInView tell the two apart by comparing
    // pixels with 0.
    void DrawScene() override {
        glColor3ub(255, 255, 255);
        GLUquadric *Sphere = gluNewQuadric();
        gluSphere(Sphere, 1, 20, 20);
        gluDeleteQuadric(Sphere);
    }
};

// Checks that the distance stays within bounds from which the wheel can still come back, however
// long it is turned one way.
class WheelLimits : public ::testing::Test {
protected:
    void SetUp() override { Form = TestSupport::MakeForm<TSphereForm>(); }
    void Steps(int Count, int Delta) {
        for (int Step = 0; Step < Count; ++Step)
            Form->Perform(WM_MOUSEWHEEL, WheelDelta(Delta), At(200, 200));
    }
    // The middle of the frame shows the sphere and a corner the background.
    bool SphereInView() {
        // Capture is on only for this one frame, so the thousands of wheel steps around it are not
        // captured. The corner must be black as well, or a camera inside or right at the sphere
        // could pass.
        TestSupport::TFrames &Frames = TestSupport::Frames();
        Frames.Capture = true;
        Form->RenderFrame();
        Frames.Capture = false;
        return Frames.PixelAt(Frames.Width / 2, Frames.Height / 2) != 0 &&
               Frames.PixelAt(2, 2) == 0;
    }
    TestSupport::TFormPtr<TSphereForm> Form;
};

// From 10, about 680 steps of 0.9 reach the lower limit of 1e-30. Without a limit, 2000 steps
// would take a float down to zero, and no multiplication leads away from zero again.
TEST_F(WheelLimits, AfterTwoThousandStepsNearerTheWheelStillBringsTheSphereBack) {
    ASSERT_TRUE(SphereInView());
    Steps(2000, -WHEEL_DELTA);
    EXPECT_EQ(Form->FDistance, 1e-30f);
    // A tenth farther each step: from 1e-30, 749 steps come back to about the start.
    Steps(749, WHEEL_DELTA);
    // 1e-30 * 1.1 to the power of 749 is about 10.07; the tolerance leaves room for the rounding
    // of that many steps.
    EXPECT_NEAR(Form->FDistance, 10.07f, 0.01f);
    EXPECT_TRUE(SphereInView());
}

// About 700 steps reach the upper limit of 1e30. Without it the float would overflow to infinity,
// which 0.9 times itself does not change.
TEST_F(WheelLimits, AfterTwoThousandStepsFartherAStepNearerStillChangesTheDistance) {
    Steps(2000, WHEEL_DELTA);
    EXPECT_EQ(Form->FDistance, 1e30f);
    Steps(1, -WHEEL_DELTA);
    EXPECT_FLOAT_EQ(Form->FDistance, 0.9f * 1e30f);
    // 0.9 * 1.1 * 1.1 = 1.089, so the second step would pass the limit and is held at it.
    Steps(2, WHEEL_DELTA); // back to the limit, not past it
    EXPECT_EQ(Form->FDistance, 1e30f);
}

struct TCaptionCase {
    float Phi, DeltaPhi, Theta, DeltaTheta;
    float ShiftX, DeltaX, ShiftY, DeltaY;
    const char *Caption;
};

TEST_F(MouseNavigation, TheCameraCaptionRoundsTheAnglesAndAddsTheDeltas) {
    const TCaptionCase Cases[] = {
        {359.6f, 0, 0, 0, 0, 0, 0, 0, "Kamera: R=10, Phi=360, Theta=0, X=0, Y=0"},
        {-0.4f, 0, 0, 0, 0, 0, 0, 0, "Kamera: R=10, Phi=360, Theta=0, X=0, Y=0"},
        {800, 0, 0, 0, 0, 0, 0, 0, "Kamera: R=10, Phi=80, Theta=0, X=0, Y=0"},
        {1200, 0, 0, 0, 0, 0, 0, 0, "Kamera: R=10, Phi=480, Theta=0, X=0, Y=0"},
        {350, 20, 0, 0, 0, 0, 0, 0, "Kamera: R=10, Phi=10, Theta=0, X=0, Y=0"},
        {0, 0, 400.4f, 0, 0, 0, 0, 0, "Kamera: R=10, Phi=0, Theta=400, X=0, Y=0"},
        {0, 0, -2.5f, 0, 0, 0, 0, 0, "Kamera: R=10, Phi=0, Theta=-2, X=0, Y=0"},
        {0, 0, 10, -0.6f, 0, 0, 0, 0, "Kamera: R=10, Phi=0, Theta=9, X=0, Y=0"},
        {0, 0, 0, 0, 1.5f, 0.25f, -2, 0.5f, "Kamera: R=10, Phi=0, Theta=0, X=1.75, Y=-1.5"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Caption);
        // The form is not renewed between these cases, so each one writes all eight fields; one
        // left out would carry over into the next caption.
        Form->FPhi = Case.Phi;
        Form->FDeltaPhi = Case.DeltaPhi;
        Form->FTheta = Case.Theta;
        Form->FDeltaTheta = Case.DeltaTheta;
        Form->FShiftX = Case.ShiftX;
        Form->FDeltaX = Case.DeltaX;
        Form->FShiftY = Case.ShiftY;
        Form->FDeltaY = Case.DeltaY;
        Form->ShowCameraInfo();
        EXPECT_EQ(Form->Caption(), Case.Caption);
    }
}

struct TCaptionTrigger {
    const char *Name;
    bool ShowInfo;
    std::function<void(TNavigationForm &)> Act;
    const char *Caption; // null: the caption stays as it was
};

// Sends a button message without flags; the click below uses it for the release too.
void Press(TNavigationForm &F, UINT Msg, int X, int Y) {
    F.Perform(Msg, 0, At(X, Y));
}

// The caption is written where a frame is drawn, by accepted moves and wheel steps, and includes
// the deltas not yet committed. Presses, releases and ignored moves leave it alone. The long
// 12.1000003814697 is the float nearest to 12.1, written with 15 significant digits.
TEST_F(MouseNavigation, MovesAndWheelStepsShowTheCameraWhileInfoIsOn) {
    const auto LeftDrag = [](TNavigationForm &F) {
        Press(F, WM_LBUTTONDOWN, 0, 0);
        F.Perform(WM_MOUSEMOVE, MK_LBUTTON, At(50, 10));
    };
    const auto TwoWheelSteps = [](TNavigationForm &F) {
        F.Perform(WM_MOUSEWHEEL, WheelDelta(120), 0);
        F.Perform(WM_MOUSEWHEEL, WheelDelta(120), 0);
    };
    const TCaptionTrigger Cases[] = {
        {"left drag", true, LeftDrag, "Kamera: R=10, Phi=10, Theta=2, X=0, Y=0"},
        {"right drag", true,
         [](TNavigationForm &F) {
             Press(F, WM_RBUTTONDOWN, 0, 0);
             F.Perform(WM_MOUSEMOVE, MK_RBUTTON, At(75, 150));
         },
         "Kamera: R=10, Phi=0, Theta=0, X=1, Y=-2"},
        {"two wheel steps", true, TwoWheelSteps,
         "Kamera: R=12.1000003814697, Phi=0, Theta=0, X=0, Y=0"},
        {"ignored move", true,
         [](TNavigationForm &F) { F.Perform(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(50, 10)); },
         nullptr},
        {"click", true,
         [](TNavigationForm &F) {
             Press(F, WM_LBUTTONDOWN, 50, 10);
             Press(F, WM_LBUTTONUP, 50, 10);
         },
         nullptr},
        {"left drag, info off", false, LeftDrag, nullptr},
        {"two wheel steps, info off", false, TwoWheelSteps, nullptr},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Renew();
        Form->FShowInfo = Case.ShowInfo;
        Form->SetCaption("before");
        Case.Act(*Form);
        EXPECT_EQ(Form->Caption(), Case.Caption ? Case.Caption : "before");
    }
}

// Puts the decimal separator back however the test ends.
class TDecimalSeparator {
public:
    // The old separator is saved in the initialiser, before the body overwrites it. The setting is
    // shared by the whole program, so one left changed would alter the captions that later tests
    // expect.
    explicit TDecimalSeparator(const AnsiString &Separator)
        : FSaved(FormatSettings.DecimalSeparator) {
        FormatSettings.DecimalSeparator = Separator;
    }
    ~TDecimalSeparator() { FormatSettings.DecimalSeparator = FSaved; }

private:
    AnsiString FSaved;
};

// Only the numbers take the comma: the one between the fields is fixed text, so "X=1,5, Y=0" holds
// both kinds.
TEST_F(MouseNavigation, TheCameraCaptionUsesTheDecimalSeparatorOfTheSettings) {
    const TDecimalSeparator Comma(",");
    Form->FShowInfo = true;
    Form->FShiftX = 1.5f;
    Form->Perform(WM_MOUSEWHEEL, WheelDelta(120), 0);
    Form->Perform(WM_MOUSEWHEEL, WheelDelta(120), 0);
    EXPECT_EQ(Form->Caption(), "Kamera: R=12,1000003814697, Phi=0, Theta=0, X=1,5, Y=0");
}

} // namespace
