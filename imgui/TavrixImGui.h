// TImGuiTavrix: a view form with Dear ImGui widgets drawn over its scene.
//
// A form opts in by deriving from TImGuiTavrix in place of TTavrix and overriding DrawOverlay,
// the one place for its ImGui calls:
//
//     class TMyForm : public TImGuiTavrix {
//     public:
//         using TImGuiTavrix::TImGuiTavrix;
//         void DrawScene() override { /* OpenGL calls */ }
//         void DrawOverlay() override {
//             ImGui::Begin("Panel");
//             if (ImGui::Checkbox("Fog", &FFog))
//                 SetMgla(FFog);
//             ImGui::End();
//         }
//     private:
//         bool FFog = false;
//     };
//
// The widgets are drawn over every shown frame (and over captured ones while
// OverlayInCaptures is true), with the form's render state kept as it was. The form's input
// reaches ImGui first; what ImGui takes (a press on a widget, a drag that began there, keys
// while a text field has the keyboard) does not reach the form's navigation or key handler.
// Frames are drawn as the widgets need them: on input they take, and while a text field blinks
// its caret in a window with the focus; none while nothing changes.
#pragma once

#include "Tavrix.h"

#include <imgui.h>

#include <chrono>

namespace Tavrix {
inline namespace Names {

class TImGuiTavrix : public TTavrix {
public:
    // The text size of the widgets in logical pixels.
    static constexpr float FontSize = 15.0f;

    // An ImGui context of the form's own (no .ini file) with its OpenGL 2 renderer; no window
    // yet.
    explicit TImGuiTavrix(TComponent *Owner);
    // Releases ImGui's GL objects in the form's context, then the ImGui context.
    ~TImGuiTavrix() override;

    // The form's ImGui calls for one frame, between ImGui's NewFrame and Render; runs once per
    // frame that draws the overlay. A form's setter that draws a frame (SetMgla, ...) may be
    // called here: that frame follows this one.
    virtual void DrawOverlay() = 0;

    // A frame of the base; one asked for while DrawOverlay runs follows the current frame.
    void RenderFrame() override;

    // The form's ImGui context (current while DrawOverlay runs).
    ImGuiContext *OverlayContext() const { return FContext; }

    // Whether ImGui takes a press at the client point (logical pixels): a window of its own
    // lies there, or a modal popup is open. Draws nothing.
    bool OverWidgets(float X, float Y) const;

protected:
    void WndProc(TMessage &Message) override;
    // NewFrame, DrawOverlay, Render and the drawing of ImGui's lists, with the render state
    // saved and restored around the drawing.
    void DrawFrameOverlay() override;

private:
    enum class TMouseOwner { None, Widgets, Form };

    // Feeds the message to ImGui; true when ImGui takes it (the form must not see it).
    bool TakeInput(const TMessage &Message);
    bool TakeMouse(const TMessage &Message);
    bool TakeKey(const TMessage &Message);
    // WM_SETFOCUS (true) or WM_KILLFOCUS: ImGui's focus event; nothing held survives a loss.
    void TakeFocus(bool Focused);
    // Whether a text field or a widget in use has the keyboard, as of an up-to-date frame.
    bool KeyboardTaken();
    // Draws ImGui's lists over the frame, the render state kept as it was.
    void DrawLists(ImDrawData *Lists);
    // The display's logical size, its scale and, after a scale change, the font atlas.
    void UpdateDisplay();
    // The next frame the widgets need by themselves (a settling frame after input, the caret's
    // next blink), or none.
    void ScheduleFollowUp();

    ImGuiContext *FContext = nullptr;
    AnsiString FPastedText; // the clipboard's text as ImGui last asked for it
    float FAtlasScale = 0; // the scale the font atlas was built at; 0: not built
    TMouseOwner FMouseOwner = TMouseOwner::None;
    bool FOverWidgets = false;     // the pointer was over a widget window at its last move
    bool FFocused = true;          // the window has the keyboard focus, as last told
    bool FInputSinceFrame = false; // ImGui got input after its last NewFrame
    bool FSettleFrame = false;     // one more frame is due after input
    bool FInOverlay = false;       // DrawFrameOverlay is running
    bool FFrameAsked = false;      // RenderFrame was called while it ran
    TTimer *FFollowUp = nullptr;
    std::chrono::steady_clock::time_point FLastFrame;
    bool FHadFrame = false;
};

} // namespace Names
} // namespace Tavrix

#ifndef TAVRIX_NO_GLOBAL_NAMES
using namespace Tavrix::Names;
#endif
