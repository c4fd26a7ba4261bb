// The guide's code for a run without a display, compiled as the guide writes it: the hook that
// saves the first frame a window shows (section 9) and the option that asks for SDL's
// offscreen driver ("Without a display"); the build takes both out of docs/guide.md.
// Usage: guide_recipe_viewer [--headless] FILE
#include "Tavrix.h"
#include "TavrixTesting.h"

#include <GL/gl.h>

class TRecipeForm : public TTavrix {
public:
    using TTavrix::TTavrix;

    // A yellow triangle on 0x402010, in its own colours (no lighting).
    void AfterConstruction() override {
        TTavrix::AfterConstruction();
        SetKolorTla(0x402010);
    }
    void DrawScene() override {
        glDisable(GL_LIGHTING);
        glColor3ub(255, 200, 0);
        glBegin(GL_TRIANGLES);
        glVertex3f(-1, -1, 0);
        glVertex3f(1, -1, 0);
        glVertex3f(0, 1, 0);
        glEnd();
        glEnable(GL_LIGHTING);
    }

    AnsiString CaptureFile;

protected:
#include "GuideCaptureRecipe.inc"
};

TRecipeForm *RecipeForm;

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
#include "GuideHeadlessOption.inc"
    try {
        Application->Initialize();
        Application->CreateForm(&RecipeForm);
        RecipeForm->CaptureFile = argv[argc - 1];
        Application->Run();
    } catch (Exception &E) {
        Application->ShowException(&E);
        return 1;
    }
    return 0;
}
