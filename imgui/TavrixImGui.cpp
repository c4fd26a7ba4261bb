#include "TavrixImGui.h"

#include <backends/imgui_impl_opengl2.h>
#include <imgui_internal.h>

#ifndef _WIN32
#include <GL/gl.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A frame after input settles what ImGui decides one frame late (auto-fitting windows, popups).
constexpr unsigned SettleMilliseconds = 15;
// ImGui's caret blink: shown for 0.8 s of every 1.2 s, and from a reset until 0.
constexpr float BlinkPeriod = 1.2f, BlinkShown = 0.8f;
// A font file larger than this is no font of the system's.
constexpr std::streamoff MaxFontBytes = 64 << 20;

// Basic Latin, Latin-1 Supplement and Latin Extended-A (Polish and the other Central European
// letters); ImGui's own font stops at U+00FF.
const ImWchar GlyphRanges[] = {0x0020, 0x017F, 0};

// The candidate files of the widgets' font, best first: DejaVu Sans (fonts-dejavu-core) on
// Linux; on Windows the same if installed, else the system's sans-serif fonts, and under Wine
// (whose prefix has no font files) the host's DejaVu Sans on drive Z:.
std::vector<std::string> FontFiles() {
#ifdef _WIN32
    const char *Windows = std::getenv("WINDIR");
    const std::string Fonts =
        std::string(Windows && *Windows ? Windows : "C:\\Windows") + "\\Fonts\\";
    return {Fonts + "DejaVuSans.ttf", Fonts + "segoeui.ttf", Fonts + "tahoma.ttf",
            Fonts + "arial.ttf", "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf"};
#else
    return {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
#endif
}

// The whole file when it is of a sane size and begins as a TrueType or OpenType font does;
// empty otherwise (ImGui's loader asserts on files it cannot read).
std::vector<char> ReadFontFile(const std::string &Path) {
    std::ifstream File(Path, std::ios::binary | std::ios::ate);
    if (!File)
        return {};
    const std::streamoff Size = File.tellg();
    if (Size < 12 || Size > MaxFontBytes)
        return {};
    std::vector<char> Data(static_cast<size_t>(Size));
    File.seekg(0);
    if (!File.read(Data.data(), Size))
        return {};
    static const char *const Tags[] = {"\x00\x01\x00\x00", "true", "OTTO"};
    for (const char *Tag : Tags)
        if (std::memcmp(Data.data(), Tag, 4) == 0)
            return Data;
    return {};
}

// Fills the atlas with the widgets' font rasterised at Scale times its logical size, so that
// text is drawn at the device's size; ImGui's own font when no system font can be read.
void BuildFont(ImGuiIO &IO, float Scale) {
    IO.Fonts->Clear();
    ImFontConfig Config;
    Config.SizePixels = TImGuiTavrix::FontSize * Scale;
    ImFont *Font = nullptr;
    for (const std::string &Path : FontFiles()) {
        std::vector<char> Data = ReadFontFile(Path);
        if (Data.empty())
            continue;
        // The atlas frees the copy with ImGui's allocator.
        void *Owned = IM_ALLOC(Data.size());
        std::memcpy(Owned, Data.data(), Data.size());
        Font = IO.Fonts->AddFontFromMemoryTTF(Owned, static_cast<int>(Data.size()),
                                              Config.SizePixels, &Config, GlyphRanges);
        break;
    }
    if (!Font) {
        std::fprintf(stderr, "tavrix: no system font for the widgets; ImGui's own (no "
                             "letters past U+00FF)\n");
        IO.Fonts->AddFontDefault(&Config);
    }
    IO.FontGlobalScale = 1.0f / Scale;
}

// The key codes ImGui reads from KeysDown for its own keys.
void MapKeys(ImGuiIO &IO) {
    const std::pair<ImGuiKey, int> Keys[] = {{ImGuiKey_Tab, VK_TAB},
                                             {ImGuiKey_LeftArrow, VK_LEFT},
                                             {ImGuiKey_RightArrow, VK_RIGHT},
                                             {ImGuiKey_UpArrow, VK_UP},
                                             {ImGuiKey_DownArrow, VK_DOWN},
                                             {ImGuiKey_PageUp, VK_PRIOR},
                                             {ImGuiKey_PageDown, VK_NEXT},
                                             {ImGuiKey_Home, VK_HOME},
                                             {ImGuiKey_End, VK_END},
                                             {ImGuiKey_Insert, VK_INSERT},
                                             {ImGuiKey_Delete, VK_DELETE},
                                             {ImGuiKey_Backspace, VK_BACK},
                                             {ImGuiKey_Space, VK_SPACE},
                                             {ImGuiKey_Enter, VK_RETURN},
                                             {ImGuiKey_Escape, VK_ESCAPE},
                                             {ImGuiKey_KeyPadEnter, VK_RETURN},
                                             {ImGuiKey_A, 'A'},
                                             {ImGuiKey_C, 'C'},
                                             {ImGuiKey_V, 'V'},
                                             {ImGuiKey_X, 'X'},
                                             {ImGuiKey_Y, 'Y'},
                                             {ImGuiKey_Z, 'Z'}};
    for (const auto &[Key, Code] : Keys)
        IO.KeyMap[Key] = Code;
}

// Recovery after DrawOverlay threw halfway through its windows: nothing to report, the
// exception does that.
void IgnoreRecovery(void *, const char *, ...) {}

// The 16-bit words of lParam are signed (moves left of or above the window during a drag).
float Coordinate(WORD Word) {
    return static_cast<float>(static_cast<std::int16_t>(Word));
}

} // namespace

TImGuiTavrix::TImGuiTavrix(TComponent *Owner) : TTavrix(Owner) {
    FContext = ImGui::CreateContext();
    ImGui::SetCurrentContext(FContext);
    ImGuiIO &IO = ImGui::GetIO();
    // A viewer keeps no layout file in whatever folder it was started from.
    IO.IniFilename = nullptr;
    IO.LogFilename = nullptr;
    IO.BackendPlatformName = "tavrix";
    MapKeys(IO);
    // Copy and paste go through the system's clipboard on every backend. ImGui keeps the
    // pasted text's pointer until its next call, so the text is kept in the form.
    IO.ClipboardUserData = &FPastedText;
    IO.SetClipboardTextFn = [](void *, const char *Text) { Clipboard()->SetAsText(Text); };
    IO.GetClipboardTextFn = [](void *Kept) -> const char * {
        AnsiString &Text = *static_cast<AnsiString *>(Kept);
        Text = Clipboard()->AsText();
        return Text.c_str();
    };
    ImGui_ImplOpenGL2_Init(); // no GL yet: the font texture is made at the first frame
    FFollowUp = new TTimer(this);
    FFollowUp->SetEnabled(false);
    FFollowUp->SetOnTimer([this](TObject *) {
        FFollowUp->SetEnabled(false);
        RenderFrame();
    });
}

// ImGui's GL objects belong to the form's context: it is made current for their deletion (the
// base's destructor then hands the current context on as it does for any form).
TImGuiTavrix::~TImGuiTavrix() {
    ImGui::SetCurrentContext(FContext);
    if (FRenderContext && wglGetCurrentContext() != FRenderContext)
        wglMakeCurrent(FDeviceContext, FRenderContext);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui::DestroyContext(std::exchange(FContext, nullptr));
}

void TImGuiTavrix::RenderFrame() {
    if (FInOverlay) {
        FFrameAsked = true;
        return;
    }
    TTavrix::RenderFrame();
    // What a setter called from DrawOverlay changed shows in the next frame; one that asks
    // again every frame gets its frames from the follow-up timer, not here.
    if (FFrameAsked) {
        FFrameAsked = false;
        TTavrix::RenderFrame();
        if (std::exchange(FFrameAsked, false)) {
            FSettleFrame = true;
            ScheduleFollowUp();
        }
    }
}

bool TImGuiTavrix::OverWidgets(float X, float Y) const {
    ImGui::SetCurrentContext(FContext);
    if (ImGui::GetTopMostPopupModal())
        return true;
    const ImGuiContext &G = *FContext;
    // As ImGui's own hover test at its next frame, on the windows of the last one.
    for (const ImGuiWindow *Window : G.Windows) {
        if (!Window->Active || Window->Hidden || (Window->Flags & ImGuiWindowFlags_NoMouseInputs))
            continue;
        ImRect Box = Window->OuterRectClipped;
        const bool Fixed =
            Window->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_AlwaysAutoResize);
        Box.Expand(Fixed || !G.IO.ConfigWindowsResizeFromEdges ? G.Style.TouchExtraPadding
                                                               : ImVec2(G.WindowsHoverPadding));
        if (Box.Contains(ImVec2(X, Y)))
            return true;
    }
    return false;
}

void TImGuiTavrix::WndProc(TMessage &Message) {
    if (TakeInput(Message)) {
        FSettleFrame = true;
        RenderFrame();
        return;
    }
    TTavrix::WndProc(Message);
}

bool TImGuiTavrix::TakeInput(const TMessage &Message) {
    ImGui::SetCurrentContext(FContext);
    switch (Message.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: return TakeMouse(Message);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return TakeKey(Message);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: TakeFocus(Message.Msg == WM_SETFOCUS); return false;
    case WM_CHAR:
    case WM_SYSCHAR:
        if (!KeyboardTaken())
            return false;
        ImGui::GetIO().AddInputCharacterUTF16(static_cast<ImWchar16>(Message.WParam));
        FInputSinceFrame = true;
        return true;
    default: return false;
    }
}

// A press goes to the widgets when it lands on one of ImGui's windows, and the whole drag with
// it, until every button is up; any other drag is the form's. ImGui sees every press (one
// outside its windows takes the keyboard from a text field) but takes only its own.
bool TImGuiTavrix::TakeMouse(const TMessage &Message) {
    ImGuiIO &IO = ImGui::GetIO();
    const UINT Msg = Message.Msg;
    if (Msg == WM_MOUSEWHEEL || Msg == WM_MOUSEHWHEEL) {
        // The wheel's position is on the screen: the last move's tells where the pointer is.
        const bool Taken =
            FMouseOwner == TMouseOwner::Widgets ||
            (FMouseOwner == TMouseOwner::None && OverWidgets(IO.MousePos.x, IO.MousePos.y));
        if (Taken) {
            const float Notches = static_cast<float>(static_cast<short>(HIWORD(Message.WParam))) /
                                  static_cast<float>(WHEEL_DELTA);
            (Msg == WM_MOUSEWHEEL ? IO.MouseWheel : IO.MouseWheelH) += Notches;
            FInputSinceFrame = true;
        }
        return Taken;
    }
    IO.MousePos = ImVec2(Coordinate(LOWORD(Message.LParam)), Coordinate(HIWORD(Message.LParam)));
    IO.KeyShift = (Message.WParam & MK_SHIFT) != 0;
    IO.KeyCtrl = (Message.WParam & MK_CONTROL) != 0;
    FInputSinceFrame = true;
    int Button = -1;
    bool Down = false;
    switch (Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: Down = true; [[fallthrough]];
    case WM_LBUTTONUP: Button = 0; break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: Down = true; [[fallthrough]];
    case WM_RBUTTONUP: Button = 1; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: Down = true; [[fallthrough]];
    case WM_MBUTTONUP: Button = 2; break;
    default: break;
    }
    if (Button < 0) { // a move
        // A move with no button held ends a drag whose release never came (another window
        // took it).
        if (!(Message.WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) {
            IO.MouseDown[0] = IO.MouseDown[1] = IO.MouseDown[2] = false;
            FMouseOwner = TMouseOwner::None;
        }
        if (FMouseOwner != TMouseOwner::None)
            return FMouseOwner == TMouseOwner::Widgets;
        // A frame for the hover highlight coming or going; the form sees the move as well.
        const bool Over = OverWidgets(IO.MousePos.x, IO.MousePos.y);
        if ((Over || FOverWidgets) && !FFollowUp->Enabled()) {
            FFollowUp->SetInterval(SettleMilliseconds);
            FFollowUp->SetEnabled(true);
        }
        FOverWidgets = Over;
        return false;
    }
    const bool Pressed = Down && FMouseOwner == TMouseOwner::None;
    if (Pressed)
        FMouseOwner =
            OverWidgets(IO.MousePos.x, IO.MousePos.y) ? TMouseOwner::Widgets : TMouseOwner::Form;
    IO.MouseDown[Button] = Down;
    const bool Taken = FMouseOwner == TMouseOwner::Widgets;
    // A field in use gives up the keyboard at a press elsewhere: ImGui sees the press in a
    // frame of its own before the form gets it, so that the keys that follow are the form's.
    if (Pressed && !Taken && FContext->ActiveId != 0) {
        FSettleFrame = true;
        RenderFrame();
    }
    if (!IO.MouseDown[0] && !IO.MouseDown[1] && !IO.MouseDown[2])
        FMouseOwner = TMouseOwner::None;
    return Taken;
}

// Keys go to ImGui while it has the keyboard; the form's key handler and window commands (Enter,
// Escape, F1) then see none of them. ImGui follows every key's state and the modifiers anyway.
bool TImGuiTavrix::TakeKey(const TMessage &Message) {
    ImGuiIO &IO = ImGui::GetIO();
    const bool Taken = KeyboardTaken();
    const bool Down = Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN;
    const WPARAM Key = Message.WParam;
    if (Key < IM_ARRAYSIZE(IO.KeysDown))
        IO.KeysDown[Key] = Down;
    switch (Key) {
    case VK_SHIFT: IO.KeyShift = Down; break;
    case VK_CONTROL: IO.KeyCtrl = Down; break;
    case VK_MENU: IO.KeyAlt = Down; break;
    case VK_LWIN:
    case VK_RWIN: IO.KeySuper = Down; break;
    default: break;
    }
    FInputSinceFrame = true;
    return Taken;
}

// Keys and buttons held when the focus leaves are let go at once (their releases go to the
// window that has it); ImGui 1.86 would clear the keys only at its next frame. A text field's
// caret stops blinking until the focus is back.
void TImGuiTavrix::TakeFocus(bool Focused) {
    ImGuiIO &IO = ImGui::GetIO();
    FFocused = Focused;
    IO.AddFocusEvent(Focused);
    if (Focused) {
        FSettleFrame = true;
        ScheduleFollowUp();
        return;
    }
    IO.ClearInputKeys();
    std::fill(std::begin(IO.MouseDown), std::end(IO.MouseDown), false);
    FMouseOwner = TMouseOwner::None;
}

// ImGui 1.86 tells what it wants only at its next NewFrame: the widget in use (a field being
// edited, a slider held) and a modal popup are read straight from its state after a frame that
// has seen all input so far.
bool TImGuiTavrix::KeyboardTaken() {
    if (FInputSinceFrame)
        RenderFrame();
    ImGui::SetCurrentContext(FContext);
    return FContext->ActiveId != 0 || ImGui::GetTopMostPopupModal() != nullptr;
}

void TImGuiTavrix::UpdateDisplay() {
    ImGuiIO &IO = ImGui::GetIO();
    const int Width = ClientWidth(), Height = ClientHeight();
    IO.DisplaySize =
        ImVec2(static_cast<float>(std::max(Width, 0)), static_cast<float>(std::max(Height, 0)));
    const auto Scale = static_cast<float>(ScaleFactor());
    IO.DisplayFramebufferScale =
        Width > 0 && Height > 0
            ? ImVec2(static_cast<float>(DrawableWidth()) / static_cast<float>(Width),
                     static_cast<float>(DrawableHeight()) / static_cast<float>(Height))
            : ImVec2(Scale, Scale);
    if (Scale != FAtlasScale) {
        if (FAtlasScale != 0)
            ImGui_ImplOpenGL2_DestroyFontsTexture();
        BuildFont(IO, Scale);
        FAtlasScale = Scale;
    }
}

void TImGuiTavrix::DrawFrameOverlay() {
    ImGui::SetCurrentContext(FContext);
    ImGuiIO &IO = ImGui::GetIO();
    UpdateDisplay();
    const auto Now = std::chrono::steady_clock::now();
    // ImGui needs a positive step, also between frames drawn back to back.
    IO.DeltaTime = FHadFrame
                       ? std::max(std::chrono::duration<float>(Now - FLastFrame).count(), 1e-6f)
                       : 1.0f / 60.0f;
    FLastFrame = Now;
    FHadFrame = true;
    // The font texture, made on first use (none yet, or the atlas rebuilt), binds and unpacks:
    // those are put back.
    const bool MakesTexture = IO.Fonts->TexID == nullptr;
    if (MakesTexture) {
        glPushAttrib(GL_TEXTURE_BIT);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    }
    ImGui_ImplOpenGL2_NewFrame();
    if (MakesTexture) {
        glPopClientAttrib();
        glPopAttrib();
    }
    ImGui::NewFrame();
    FInputSinceFrame = false;
    FInOverlay = true;
    try {
        DrawOverlay();
    } catch (...) {
        FInOverlay = false;
        ImGui::ErrorCheckEndFrameRecover(IgnoreRecovery);
        ImGui::EndFrame();
        throw;
    }
    FInOverlay = false;
    ImGui::Render();
    ImDrawData *Lists = ImGui::GetDrawData();
    if (Lists->CmdListsCount > 0)
        DrawLists(Lists);
    ScheduleFollowUp();
}

void TImGuiTavrix::DrawLists(ImDrawData *Lists) {
    // ImGui's renderer keeps only part of the state it changes, and leaves fog, alpha test and
    // texture generation as the scene set them: all of it is kept here and the overlay drawn
    // without them.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    for (const GLenum Capability :
         {GLenum{GL_FOG}, GLenum{GL_ALPHA_TEST}, GLenum{GL_TEXTURE_1D}, GLenum{GL_TEXTURE_GEN_S},
          GLenum{GL_TEXTURE_GEN_T}, GLenum{GL_TEXTURE_GEN_R}, GLenum{GL_TEXTURE_GEN_Q},
          GLenum{GL_COLOR_LOGIC_OP}})
        glDisable(Capability);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ImGui_ImplOpenGL2_RenderDrawData(Lists);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}

void TImGuiTavrix::ScheduleFollowUp() {
    float Delay = -1;
    if (std::exchange(FSettleFrame, false))
        Delay = static_cast<float>(SettleMilliseconds) / 1000.0f;
    const ImGuiContext &G = *FContext;
    const ImGuiInputTextState &Field = G.InputTextState;
    if (FFocused && G.IO.ConfigInputTextCursorBlink && Field.ID != 0 && G.ActiveId == Field.ID) {
        // The caret's next change between shown and hidden.
        const float Anim = Field.CursorAnim;
        const float Phase = std::fmod(Anim, BlinkPeriod);
        const float Next = Anim <= 0             ? -Anim
                           : Phase <= BlinkShown ? BlinkShown - Phase
                                                 : BlinkPeriod - Phase;
        Delay = Delay < 0 ? Next : std::min(Delay, Next);
    }
    if (Delay < 0) {
        FFollowUp->SetEnabled(false);
        return;
    }
    FFollowUp->SetInterval(static_cast<unsigned>(std::ceil(Delay * 1000.0f)) + 1);
    FFollowUp->SetEnabled(true);
}
