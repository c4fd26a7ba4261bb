// A view form for the capture and picking tests: a lit, untextured sphere of known centre and
// radius in a grey background, with the room, fog and axes to switch on, and the camera state in
// the open.
#pragma once

#include "FormResource.h"
#include "Tavrix.h"

#include <GL/gl.h>
#include <GL/glu.h>

class TLitSphereForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    // A client area of 400 x 300, which fits the test display twice as large.
    static const TFormResource &FormResource() {
        static const TFormResource Resource =
            TestSupport::ClientResource(40, 40, 400, 300, "Lit sphere");
        return Resource;
    }

    void AfterConstruction() override {
        TTavrix::AfterConstruction();
        SetKolorTla(0x404040);
    }
    void SetupLights() override {
        ++LightSetUps;
        const GLfloat Position[4] = {2, 3, 4, 0};
        const GLfloat White[4] = {1, 1, 1, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, Position);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, White);
        glEnable(GL_LIGHT0);
    }
    void DrawScene() override {
        glGetDoublev(GL_MODELVIEW_MATRIX, SceneMatrix);
        glPushMatrix();
        glTranslated(Centre[0], Centre[1], Centre[2]);
        glColor3ub(230, 160, 40);
        GLUquadric *Quadric = gluNewQuadric();
        gluSphere(Quadric, Radius, 48, 24);
        gluDeleteQuadric(Quadric);
        glPopMatrix();
    }

    double Centre[3] = {0, 0, 0};
    double Radius = 2;
    int LightSetUps = 0;
    GLdouble SceneMatrix[16] = {}; // the modelview the latest DrawScene got

    using TTavrix::FDistance;
    using TTavrix::FNieruchomyPokoj;
    using TTavrix::FPhi;
    using TTavrix::FShiftX;
    using TTavrix::FShiftY;
    using TTavrix::FShowAxes;
    using TTavrix::FTheta;
};
