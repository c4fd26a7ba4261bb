// A view form for tests: it logs what its overrides see, draws a small red quad right of the
// centre so that turns show, and exposes the camera state.
#pragma once

#include "Tavrix.h"

#include <GL/gl.h>

#include <string>
#include <vector>

// A red quad right of the centre, in the plane z = 0: a turn of the scene moves it.
inline void DrawRedQuadRightOfCentre() {
    glColor3ub(255, 0, 0);
    glBegin(GL_QUADS);
    glVertex3f(0.5f, -0.2f, 0);
    glVertex3f(0.9f, -0.2f, 0);
    glVertex3f(0.9f, 0.2f, 0);
    glVertex3f(0.5f, 0.2f, 0);
    glEnd();
}

// Shared by every probe: the overrides run inside NewForm, before the test holds the form.
std::vector<std::string> &ProbeLog();

class TProbeForm : public TTavrix {
public:
    using TTavrix::TTavrix;

    void AfterConstruction() override {
        TTavrix::AfterConstruction();
        ProbeLog().push_back("own construction");
        FOwnValue = 42;
    }
    void DrawScene() override {
        ProbeLog().push_back(Describe("scene"));
        TextureOnInScene = glIsEnabled(GL_TEXTURE_2D);
        glGetFloatv(GL_MODELVIEW_MATRIX, SceneMatrix);
        DrawRedQuadRightOfCentre();
        if (EnableTextureInScene)
            glEnable(GL_TEXTURE_2D);
        if (TurnInScene)
            glRotatef(90, 1, 0, 0);
    }
    void SetupLights() override { ProbeLog().push_back(Describe("lights")); }

    std::string Describe(const std::string &What) const {
        const bool Current = glGetString(GL_VERSION) != nullptr;
        return What + (Current ? " with context" : " without context") +
               (FOwnValue == 0 ? ", own field 0" : ", own field set");
    }

    int FOwnValue = 0;
    bool TextureOnInScene = false;
    bool EnableTextureInScene = false;
    bool TurnInScene = false;
    GLfloat SceneMatrix[16] = {};

    using TTavrix::FDeviceContext;
    using TTavrix::FDistance;
    using TTavrix::FPhi;
    using TTavrix::FRenderContext;
    using TTavrix::FRotationTimer;
    using TTavrix::FShiftX;
    using TTavrix::FShiftY;
    using TTavrix::FShowAxes;
    using TTavrix::FShowInfo;
    using TTavrix::FTheta;
};
