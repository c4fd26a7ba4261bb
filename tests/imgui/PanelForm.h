// A view form with a small ImGui panel at a fixed place, for the widget tests: a check box, a
// slider and a text field, whose values and places (logical client pixels) it keeps, and the
// keys its key handler saw.
#pragma once

#include "TavrixImGui.h"

#include <imgui_internal.h>

#include <GL/gl.h>

#include <string>
#include <vector>

struct TItemBox {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    float CenterX() const { return (Left + Right) / 2; }
    float CenterY() const { return (Top + Bottom) / 2; }
};

// A lit quad across the middle of the view.
inline void DrawPanelScene() {
    glColor3ub(200, 120, 40);
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-2, -1, 0);
    glVertex3f(2, -1, 0);
    glVertex3f(2, 1, 0);
    glVertex3f(-2, 1, 0);
    glEnd();
}

// The panel's values, and what its last frame showed of it.
struct TPanel {
    bool Checked = false;
    float Level = 0.5f;
    char Text[64] = "";
    TItemBox CheckBox, SliderBox, TextBox;
    ImVec2 Size; // of the panel's window

    // The panel's ImGui calls, inside a frame.
    void Draw() {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("Panel", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
        ImGui::Checkbox("Check", &Checked);
        CheckBox = LastItem();
        ImGui::SetNextItemWidth(200);
        ImGui::SliderFloat("Level", &Level, 0.0f, 1.0f);
        SliderBox = LastItem();
        ImGui::SetNextItemWidth(200);
        ImGui::InputText("Text", Text, sizeof Text);
        TextBox = LastItem();
        ImGui::End();
        Size = ImGui::FindWindowByName("Panel")->Size;
    }

private:
    static TItemBox LastItem() {
        const ImVec2 Min = ImGui::GetItemRectMin(), Max = ImGui::GetItemRectMax();
        return {Min.x, Min.y, Max.x, Max.y};
    }
};

class TPanelForm : public TImGuiTavrix {
public:
    using TImGuiTavrix::TImGuiTavrix;
    void AfterConstruction() override {
        TImGuiTavrix::AfterConstruction();
        SetTeksturowanie(false);
        OnKeyDown = [this](TObject *, WORD &Key, TShiftState) { KeysSeen.push_back(Key); };
    }
    void DrawScene() override { DrawPanelScene(); }
    void DrawOverlay() override {
        ++OverlayFrames;
        if (!Hidden)
            Panel.Draw();
    }

    bool Hidden = false;
    TPanel Panel;
    int OverlayFrames = 0;
    std::vector<WORD> KeysSeen;
    std::vector<UINT> FocusMessages; // WM_SETFOCUS and WM_KILLFOCUS as the hook saw them

protected:
    void WndProc(TMessage &Message) override {
        if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS)
            FocusMessages.push_back(Message.Msg);
        TImGuiTavrix::WndProc(Message);
    }
};
