// The ImGui overlay of a view form driven through its hook on the real display: the render
// state around the overlay, frames without it, and the input it takes from the form or leaves.
#include "PanelForm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

using TestSupport::MakeForm;

namespace {

// The render state the view form relies on, as OpenGL reports it: each query by name.
std::map<std::string, std::vector<double>> RenderState() {
    std::map<std::string, std::vector<double>> State;
    const std::pair<const char *, GLenum> Switches[] = {{"lighting", GL_LIGHTING},
                                                        {"fog", GL_FOG},
                                                        {"texture 2d", GL_TEXTURE_2D},
                                                        {"depth test", GL_DEPTH_TEST},
                                                        {"blend", GL_BLEND},
                                                        {"cull face", GL_CULL_FACE},
                                                        {"scissor test", GL_SCISSOR_TEST},
                                                        {"colour material", GL_COLOR_MATERIAL},
                                                        {"alpha test", GL_ALPHA_TEST},
                                                        {"light 0", GL_LIGHT0},
                                                        {"vertex array", GL_VERTEX_ARRAY},
                                                        {"colour array", GL_COLOR_ARRAY},
                                                        {"texcoord array", GL_TEXTURE_COORD_ARRAY},
                                                        {"normal array", GL_NORMAL_ARRAY}};
    for (const auto &[Name, Switch] : Switches)
        State[Name] = {static_cast<double>(glIsEnabled(Switch))};
    const std::pair<const char *, GLenum> Numbers[] = {
        {"current colour", GL_CURRENT_COLOR},
        {"modelview", GL_MODELVIEW_MATRIX},
        {"projection", GL_PROJECTION_MATRIX},
        {"texture matrix", GL_TEXTURE_MATRIX},
        {"viewport", GL_VIEWPORT},
        {"scissor box", GL_SCISSOR_BOX},
        {"blend src", GL_BLEND_SRC},
        {"blend dst", GL_BLEND_DST},
        {"matrix mode", GL_MATRIX_MODE},
        {"shade model", GL_SHADE_MODEL},
        {"polygon mode", GL_POLYGON_MODE},
        {"texture binding", GL_TEXTURE_BINDING_2D},
        {"unpack row length", GL_UNPACK_ROW_LENGTH},
        {"unpack alignment", GL_UNPACK_ALIGNMENT},
        {"fog colour", GL_FOG_COLOR},
        {"fog end", GL_FOG_END},
        {"ambient", GL_LIGHT_MODEL_AMBIENT},
        {"modelview depth", GL_MODELVIEW_STACK_DEPTH},
        {"projection depth", GL_PROJECTION_STACK_DEPTH},
        {"depth func", GL_DEPTH_FUNC},
        {"vertex array size", GL_VERTEX_ARRAY_SIZE},
        {"vertex array stride", GL_VERTEX_ARRAY_STRIDE}};
    for (const auto &[Name, Query] : Numbers) {
        std::vector<GLdouble> Values(16, -12345.0);
        glGetDoublev(Query, Values.data());
        while (!Values.empty() && Values.back() == -12345.0)
            Values.pop_back();
        State[Name] = Values;
    }
    GLint Mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &Mode);
    State["texture env mode"] = {static_cast<double>(Mode)};
    GLvoid *Pointer = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &Pointer);
    State["vertex array pointer"] = {
        static_cast<double>(reinterpret_cast<std::uintptr_t>(Pointer))};
    return State;
}

// The panel form whose scene leaves a state unlike ImGui's own before the overlay, and that
// reads the render state on both sides of it.
class TStateForm : public TPanelForm {
public:
    using TPanelForm::TPanelForm;
    std::map<std::string, std::vector<double>> Before, After;
    int DrawLists = 0;

protected:
    void DrawFrameOverlay() override {
        static const GLfloat Vertices[6] = {0, 0, 1, 0, 0, 1};
        glBindTexture(GL_TEXTURE_2D, Texture());
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        glEnable(GL_ALPHA_TEST);
        glEnable(GL_CULL_FACE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(2, GL_FLOAT, 8, Vertices);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glMatrixMode(GL_TEXTURE);
        glScalef(2, 3, 1);
        glMatrixMode(GL_MODELVIEW);
        glColor4f(0.25f, 0.5f, 0.75f, 0.5f);
        Before = RenderState();
        TPanelForm::DrawFrameOverlay();
        After = RenderState();
        DrawLists = ImGui::GetDrawData()->CmdListsCount;
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_CULL_FACE);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }

private:
    GLuint Texture() {
        if (!FTexture)
            glGenTextures(1, &FTexture);
        return FTexture;
    }
    GLuint FTexture = 0;
};

TEST(ImGuiOverlay, LeavesTheRenderStateAsItFoundIt) {
    auto Form = MakeForm<TStateForm>();
    Form->SetMgla(true);
    Form->Show();
    Form->RenderFrame();
    ASSERT_GT(Form->DrawLists, 0) << "the panel was drawn";
    ASSERT_FALSE(Form->Before.empty());
    for (const auto &[Name, Value] : Form->Before)
        EXPECT_EQ(Form->After[Name], Value) << Name;
}

// The panel's scene without any overlay.
class TPlainForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    void AfterConstruction() override {
        TTavrix::AfterConstruction();
        SetTeksturowanie(false);
    }
    void DrawScene() override { DrawPanelScene(); }
};

TEST(ImGuiOverlay, AFrameWithoutThePanelEqualsOneOfAFormWithoutOverlay) {
    auto Plain = MakeForm<TPlainForm>();
    auto Panel = MakeForm<TPanelForm>();
    for (auto *Form : {static_cast<TTavrix *>(Plain.get()), static_cast<TTavrix *>(Panel.get())}) {
        Form->SetMgla(true);
        Form->SetNieruchomyPokoj(true);
        Form->Show();
    }
    const TFrameCapture Without = Plain->CaptureFrame();
    const TFrameCapture WithPanel = Panel->CaptureFrame();
    ASSERT_EQ(WithPanel.Width, Without.Width);
    EXPECT_NE(WithPanel.Rgba, Without.Rgba) << "the panel shows in captures by default";
    Panel->SetOverlayInCaptures(false);
    EXPECT_EQ(Panel->CaptureFrame().Rgba, Without.Rgba) << "a capture without the overlay";
    Panel->SetOverlayInCaptures(true);
    Panel->Hidden = true;
    EXPECT_EQ(Panel->CaptureFrame().Rgba, Without.Rgba) << "the panel hidden";
}

} // namespace

// Input through the form's hook, as the window system delivers it.
class ImGuiInput : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::Boxes().Clear();
        Form = MakeForm<TPanelForm>();
        Form->Show();
        Form->RenderFrame(); // the panel's places are known from here on
    }
    void Click(float X, float Y) {
        const int PointX = static_cast<int>(X), PointY = static_cast<int>(Y);
        TavrixTesting::SendMouse(*Form, WM_MOUSEMOVE, PointX, PointY);
        TavrixTesting::SendMouse(*Form, WM_LBUTTONDOWN, PointX, PointY, MK_LBUTTON);
        TavrixTesting::SendMouse(*Form, WM_LBUTTONUP, PointX, PointY);
    }
    void Drag(float FromX, float ToX, float Y) {
        const int PointY = static_cast<int>(Y);
        TavrixTesting::SendMouse(*Form, WM_MOUSEMOVE, static_cast<int>(FromX), PointY);
        TavrixTesting::SendMouse(*Form, WM_LBUTTONDOWN, static_cast<int>(FromX), PointY,
                                 MK_LBUTTON);
        for (int Step = 1; Step <= 4; ++Step)
            TavrixTesting::SendMouse(*Form, WM_MOUSEMOVE,
                                     static_cast<int>(FromX + (ToX - FromX) * Step / 4), PointY,
                                     MK_LBUTTON);
        DragPhi = Form->Camera().Phi;
        TavrixTesting::SendMouse(*Form, WM_LBUTTONUP, static_cast<int>(ToX), PointY);
    }
    TestSupport::TFormPtr<TPanelForm> Form;
    float DragPhi = 0; // the camera's angle at the end of the last drag, before its release
};

TEST_F(ImGuiInput, AClickOnTheCheckBoxTogglesIt) {
    Click(Form->Panel.CheckBox.CenterX(), Form->Panel.CheckBox.CenterY());
    EXPECT_TRUE(Form->Panel.Checked);
    Click(Form->Panel.CheckBox.CenterX(), Form->Panel.CheckBox.CenterY());
    EXPECT_FALSE(Form->Panel.Checked);
    EXPECT_EQ(Form->Camera().Phi, 0.0f);
}

TEST_F(ImGuiInput, ADragOfTheSliderMovesItAndNotTheScene) {
    Drag(Form->Panel.SliderBox.Left + 5, Form->Panel.SliderBox.Right - 2,
         Form->Panel.SliderBox.CenterY());
    EXPECT_GT(Form->Panel.Level, 0.95f);
    EXPECT_EQ(DragPhi, 0.0f);
    EXPECT_EQ(Form->Camera().Phi, 0.0f);
    EXPECT_FALSE(Form->Camera().Spinning);
}

TEST_F(ImGuiInput, AMoveWithNoButtonEndsADragWhoseReleaseWasLost) {
    const int X = static_cast<int>(Form->Panel.SliderBox.Left + 5);
    const int Y = static_cast<int>(Form->Panel.SliderBox.CenterY());
    TavrixTesting::SendMouse(*Form, WM_MOUSEMOVE, X, Y);
    TavrixTesting::SendMouse(*Form, WM_LBUTTONDOWN, X, Y, MK_LBUTTON);
    TavrixTesting::SendMouse(*Form, WM_MOUSEMOVE, 300, 300); // no release: the move has no button
    Drag(300, 350, 300);
    EXPECT_FLOAT_EQ(DragPhi, 10.0f);
}

TEST_F(ImGuiInput, ADragOutsideThePanelTurnsTheScene) {
    Drag(300, 350, 300);
    EXPECT_FLOAT_EQ(DragPhi, 10.0f); // 50 pixels, a fifth of a degree each
    EXPECT_EQ(Form->Panel.Level, 0.5f);
}

TEST_F(ImGuiInput, TheWheelOverThePanelLeavesTheDistance) {
    TavrixTesting::SendMouse(*Form, WM_MOUSEMOVE, static_cast<int>(Form->Panel.SliderBox.CenterX()),
                             static_cast<int>(Form->Panel.SliderBox.CenterY()));
    TavrixTesting::SendWheel(*Form, WM_MOUSEWHEEL, -WHEEL_DELTA, 0, 0);
    EXPECT_EQ(Form->Camera().Distance, 10.0f);
    TavrixTesting::SendMouse(*Form, WM_MOUSEMOVE, 300, 300);
    TavrixTesting::SendWheel(*Form, WM_MOUSEWHEEL, -WHEEL_DELTA, 0, 0);
    EXPECT_FLOAT_EQ(Form->Camera().Distance, 9.0f);
}

TEST_F(ImGuiInput, TypingIntoTheFieldGivesItsCharactersAndTheKeyHandlerNone) {
    Click(Form->Panel.TextBox.CenterX(), Form->Panel.TextBox.CenterY());
    TavrixTesting::SendKey(*Form, 'A', TShiftState() << ssShift);
    TavrixTesting::SendKey(*Form, 'B');
    Form->Perform(WM_CHAR, 0x0105, 0);        // ą, as a Polish layout types it
    TavrixTesting::SendKey(*Form, VK_RETURN); // ends the editing, maximises nothing
    EXPECT_STREQ(Form->Panel.Text, "Ab\xc4\x85");
    Click(Form->Panel.TextBox.CenterX(), Form->Panel.TextBox.CenterY());
    TavrixTesting::SendKey(*Form, VK_F1); // no about box
    TavrixTesting::SendKey(*Form, 'C');
    TavrixTesting::SendKey(*Form, VK_ESCAPE); // undoes the editing, closes nothing
    EXPECT_TRUE(Form->Visible());
    EXPECT_STREQ(Form->Panel.Text, "Ab\xc4\x85");
    EXPECT_TRUE(Form->KeysSeen.empty());
    EXPECT_TRUE(TestSupport::Boxes().Shown.empty());
}

// Ctrl+A, Ctrl+C and Ctrl+V in a field, with Ctrl held as the keyboard holds it.
TEST_F(ImGuiInput, CopyAndPasteInAFieldGoThroughTheSystemsClipboard) {
    Click(Form->Panel.TextBox.CenterX(), Form->Panel.TextBox.CenterY());
    for (const char Key : {'Z', 'A', 'K'})
        TavrixTesting::SendKey(*Form, Key);
    const auto WithCtrl = [&](WORD Key) {
        Form->Perform(WM_KEYDOWN, VK_CONTROL, 0);
        TavrixTesting::SendKey(*Form, Key, TShiftState() << ssCtrl);
        Form->Perform(WM_KEYUP, Key, 0);
        Form->Perform(WM_KEYUP, VK_CONTROL, 0);
    };
    WithCtrl('A');
    WithCtrl('C');
    EXPECT_EQ(Clipboard()->AsText(), "zak");
    Clipboard()->SetAsText("\xc5\xbc\xc3\xb3\xc5\x82w"); // żółw
    WithCtrl('A');
    WithCtrl('V');
    EXPECT_STREQ(Form->Panel.Text, "\xc5\xbc\xc3\xb3\xc5\x82w");
    EXPECT_TRUE(Form->KeysSeen.empty());
}

TEST_F(ImGuiInput, WithNoFieldFocusedTheKeysReachTheForm) {
    TavrixTesting::SendKey(*Form, 'X');
    Click(Form->Panel.TextBox.CenterX(), Form->Panel.TextBox.CenterY());
    TavrixTesting::SendKey(*Form, 'Y');
    Click(300, 300); // on the scene: the field gives up the keyboard
    TavrixTesting::SendKey(*Form, 'Z');
    EXPECT_EQ(Form->KeysSeen, (std::vector<WORD>{'X', 'Z'}));
    EXPECT_STREQ(Form->Panel.Text, "y");
}

// A key and a button held when the focus goes are let go in ImGui, which hears of the loss and
// of the return; a text field's caret draws no frames while the window has no focus.
TEST_F(ImGuiInput, LosingTheFocusLetsGoOfWhatWasHeldAndStillsTheCaret) {
    Click(Form->Panel.TextBox.CenterX(), Form->Panel.TextBox.CenterY());
    Form->Perform(WM_KEYDOWN, VK_SHIFT, 0);
    Form->Perform(WM_KEYDOWN, 'Q', 0);
    const ImGuiIO &IO = ImGui::GetIO();
    ASSERT_TRUE(IO.KeysDown[VK_SHIFT] && IO.KeysDown['Q'] && IO.KeyShift);
    // The window system may still tell the form of its first focus: the quiet spell is tried
    // again when it did.
    int Frames = -1;
    for (int Attempt = 0; Attempt < 3 && Frames != 0; ++Attempt) {
        Form->FocusMessages.clear();
        Form->Perform(WM_KILLFOCUS, 0, 0);
        EXPECT_TRUE(IO.AppFocusLost);
        EXPECT_FALSE(IO.KeysDown[VK_SHIFT] || IO.KeysDown['Q'] || IO.KeyShift);
        // Let the frame already due come, then none while the caret would blink twice.
        TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(100));
        const int Before = Form->OverlayFrames;
        TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(1300));
        Frames = Form->FocusMessages.size() == 1 ? Form->OverlayFrames - Before : -1;
    }
    EXPECT_EQ(Frames, 0);
    Form->Perform(WM_SETFOCUS, 0, 0);
    EXPECT_FALSE(IO.AppFocusLost);
    const int Before = Form->OverlayFrames;
    EXPECT_TRUE(TavrixTesting::RunUntil([&] { return Form->OverlayFrames >= Before + 2; },
                                        std::chrono::seconds(4)))
        << "the caret blinks again";
    // A press on the slider, then the focus goes before the release.
    TavrixTesting::SendMouse(*Form, WM_MOUSEMOVE, static_cast<int>(Form->Panel.SliderBox.Left + 5),
                             static_cast<int>(Form->Panel.SliderBox.CenterY()));
    TavrixTesting::SendMouse(*Form, WM_LBUTTONDOWN,
                             static_cast<int>(Form->Panel.SliderBox.Left + 5),
                             static_cast<int>(Form->Panel.SliderBox.CenterY()), MK_LBUTTON);
    ASSERT_TRUE(IO.MouseDown[0]);
    Form->Perform(WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(IO.MouseDown[0]);
    // The next drag on the scene is the form's.
    Form->Perform(WM_SETFOCUS, 0, 0);
    Drag(300, 350, 300);
    EXPECT_FLOAT_EQ(DragPhi, 10.0f);
}

// The panel form whose check box switches the fog from DrawOverlay, and whose overlay throws
// once when asked to.
class TFogPanelForm : public TPanelForm {
public:
    using TPanelForm::TPanelForm;
    void DrawOverlay() override {
        const bool Was = Panel.Checked;
        TPanelForm::DrawOverlay();
        if (Panel.Checked != Was)
            SetMgla(Panel.Checked); // draws a frame: it follows this one
        if (std::exchange(Throw, false)) {
            ImGui::Begin("Unfinished");
            throw Exception("overlay failed");
        }
    }
    bool Throw = false;
};

TEST(ImGuiOverlay, ASetterCalledFromTheOverlayDrawsTheNextFrame) {
    auto Form = MakeForm<TFogPanelForm>();
    Form->Show();
    Form->RenderFrame();
    TavrixTesting::TFrameLog Frames;
    const TItemBox Box = Form->Panel.CheckBox;
    TavrixTesting::SendMouse(*Form, WM_LBUTTONDOWN, static_cast<int>(Box.CenterX()),
                             static_cast<int>(Box.CenterY()), MK_LBUTTON);
    const int Before = Frames.Count;
    TavrixTesting::SendMouse(*Form, WM_LBUTTONUP, static_cast<int>(Box.CenterX()),
                             static_cast<int>(Box.CenterY()));
    EXPECT_TRUE(Form->Mgla());
    EXPECT_EQ(Frames.Count - Before, 2) << "the release's frame, then the fog's";
}

TEST(ImGuiOverlay, AnExceptionFromTheOverlayLeavesTheNextFrameWhole) {
    auto Form = MakeForm<TFogPanelForm>();
    Form->Show();
    Form->Throw = true;
    EXPECT_THROW(Form->RenderFrame(), Exception);
    const int Frames = Form->OverlayFrames;
    Form->RenderFrame();
    EXPECT_EQ(Form->OverlayFrames, Frames + 1);
    EXPECT_GT(ImGui::GetDrawData()->CmdListsCount, 0);
}
