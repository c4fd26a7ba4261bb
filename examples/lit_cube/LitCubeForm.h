// The lit cube's form: a cube lit by a lamp at the viewer, turning from the start, with the
// status texts in the caption. Keys: L switches the lamp off and on, C gives the cube the next
// colour of its palette; Enter, Escape and F1 stay the base's window commands.
#pragma once

#include "Tavrix.h"

class TLitCubeForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    // The design-time settings of the class: window, caption and the key handler. NewForm
    // (and so Application->CreateForm) finds it by the class.
    static const TFormResource &FormResource();

    void AfterConstruction() override;
    void DrawScene() override;
    void SetupLights() override;

    // Bound in the form resource; runs before the base looks at Enter, Escape and F1.
    void FormKeyDown(TObject *Sender, WORD &Key, TShiftState Shift);

    // The cube's colours, 0x00BBGGRR, in the order C steps through them.
    static constexpr TColor Palette[] = {0x1E96FF, 0xFFB040, 0x40D040};
    static constexpr TColor Background = 0x402010;

    bool LampOn() const { return FLampOn; }
    TColor CubeColour() const { return Palette[FColourIndex]; }

    // Set before Application->Run: the first frame shown is saved there and the window closes.
    AnsiString CaptureFile;
    bool CaptureFailed = false;

protected:
    void WndProc(TMessage &Message) override;

private:
    // The lamp's switch lives here, not only in OpenGL: SetupLights runs again on every resize
    // and ambient change and must not switch a lamp back on that the user put out.
    bool FLampOn = true;
    int FColourIndex = 0;
};
