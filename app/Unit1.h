// The demo's main form: a white sphere wrapped in "tekstura.jpg", lit by two lights, that
// spins about the vertical axis from the start and answers single keys.
#pragma once

#include "Tavrix.h"

class TForm1 : public TTavrix {
public:
    explicit TForm1(TComponent *Owner);
    static const TFormResource &FormResource();

    void AfterConstruction() override;
    void DrawScene() override;
    void SetupLights() override;

    void DrawSphere(float Radius);
    void SetupDiffuseLight();
    void SetupSpotLight();
    void FormKeyDown(TObject *Sender, WORD &Key, TShiftState Shift);

protected:
    bool FTexturedSphere = false;

private:
    void HoldTexturePlace();
    void ReleaseTexturePlace();
    bool FTexturePlaceHeld = false; // the stand-in image is in the default texture
};

extern TForm1 *Form1;
