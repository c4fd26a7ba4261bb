// The benchmarks' baseline for the demo: the same program written directly on freeglut, with
// none of our code. It does the demo's work the plain way: the texture (tekstura.jpg in the
// working folder) decoded with libjpeg before the window opens, mipmaps by gluBuild2DMipmaps,
// an 870 x 500 double-buffered window with a depth buffer, the demo's render state and lights
// (app/Unit1.cpp, viewform/Tavrix.cpp), a textured gluSphere(1, 30, 30) turning by one degree
// every 10 ms tick, and the left drag that turns it (a flick keeps it turning). Escape ends it.
#include <GL/freeglut.h>
#include <GL/glu.h>

#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h> // after stdio.h: it uses FILE

// Decodes an image, uploads it as a texture and draws a sphere wrapped in it that spins on a timer
// or follows the mouse. main decodes before there is a window, uploads once the window has brought
// a GL context, then leaves control to GLUT's callbacks. These meet in the static angles and
// speeds: Motion writes the drag's offset, Mouse folds it into the angles at release, Tick
// advances them, and Display draws the sum.
static unsigned char *Texture;
static int TextureWidth, TextureHeight;

// Degrees. Phi and Theta hold the settled turn, the deltas the drag in progress.
static float Phi, Theta, DeltaPhi, DeltaTheta;
static float SpeedPhi = 10, SpeedTheta; // as the demo's StartFreeRotation(10, 0, 0)
// Tick re-arms its timer only while this is set; it starts at 1 because main starts the first
// timer.
static int Spinning = 1;
static int StartX, StartY, LastX, LastY;

enum { TickMs = 10 };

static int ReadTexture(const char *Name) {
    FILE *File = fopen(Name, "rb");
    if (!File)
        return 0;
    struct jpeg_decompress_struct Info;
    struct jpeg_error_mgr Error;
    Info.err = jpeg_std_error(&Error);
    jpeg_create_decompress(&Info);
    jpeg_stdio_src(&Info, File);
    jpeg_read_header(&Info, TRUE);
    // Must come after the header is read, which sets the default output format, and before
    // decoding starts. Four bytes a pixel match the stride below and the GL_RGBA upload in main.
    Info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&Info);
    TextureWidth = (int)Info.output_width;
    TextureHeight = (int)Info.output_height;
    const size_t Stride = (size_t)4 * Info.output_width;
    Texture = malloc(Stride * Info.output_height);
    // jpeg_read_scanlines may deliver fewer rows than asked for, so progress is taken from
    // output_scanline. A failed malloc skips the loop.
    while (Texture && Info.output_scanline < Info.output_height) {
        JSAMPROW Rows[16];
        JDIMENSION Count = Info.output_height - Info.output_scanline;
        if (Count > 16)
            Count = 16;
        for (JDIMENSION Row = 0; Row < Count; ++Row)
            Rows[Row] = Texture + Stride * (Info.output_scanline + Row);
        jpeg_read_scanlines(&Info, Rows, Count);
    }
    if (Texture)
        jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    fclose(File);
    return Texture != NULL;
}

static void Reshape(int Width, int Height) {
    glViewport(0, 0, Width, Height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view's width is fixed and its height follows the window: 870 x 500 gives an aspect of
    // 0.575 and a vertical extent of 0.0575 each way. A zero width would divide by zero.
    if (Width > 0) {
        const double Aspect = (double)Height / Width;
        glFrustum(-0.1, 0.1, -0.1 * Aspect, 0.1 * Aspect, 0.3, 100.0);
    }
    glMatrixMode(GL_MODELVIEW);
}

static void SetupRenderState(void) {
    const GLfloat Ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, Ambient);

    const GLfloat Diffuse1[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glLightfv(GL_LIGHT1, GL_DIFFUSE, Diffuse1);
    glEnable(GL_LIGHT1);
    const GLfloat Position4[4] = {0.0f, -10.0f, 10.0f, 1.0f};
    const GLfloat Diffuse4[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const GLfloat Specular4[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // GL transforms a light's position by the current modelview matrix; under the identity the
    // light stays fixed to the camera while the sphere turns.
    glLoadIdentity();
    glLightfv(GL_LIGHT4, GL_POSITION, Position4);
    glLightfv(GL_LIGHT4, GL_DIFFUSE, Diffuse4);
    glLightfv(GL_LIGHT4, GL_SPECULAR, Specular4);
    glLightf(GL_LIGHT4, GL_SPOT_CUTOFF, 60.0f);
    glEnable(GL_LIGHT4);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const GLfloat White[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, White);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 100.0f);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glClearColor(0, 0, 0, 0);
}

static void Display(void) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
    // GL applies the last rotation to the vertices first: poles upright, then Theta about x, then
    // Phi about the vertical axis.
    glRotatef(Phi + DeltaPhi, 0, 1, 0);
    glRotatef(Theta + DeltaTheta, 1, 0, 0);
    glEnable(GL_TEXTURE_2D);
    glColor4ub(255, 255, 255, 255);
    glRotatef(90, 1, 0, 0);
    GLUquadric *Sphere = gluNewQuadric();
    gluQuadricDrawStyle(Sphere, GLU_FILL);
    gluQuadricTexture(Sphere, GL_TRUE);
    gluSphere(Sphere, 1.0, 30, 30);
    gluDeleteQuadric(Sphere);
    glDisable(GL_TEXTURE_2D);
    glFlush();
    glutSwapBuffers();
}

static void Tick(int Unused) {
    (void)Unused;
    if (!Spinning)
        return;
    // At speed 10 a tick adds 10 * 10 * 0.01 = 1 degree.
    Phi += TickMs * SpeedPhi * 0.01f;
    Theta += TickMs * SpeedTheta * 0.01f;
    glutPostRedisplay();
    glutTimerFunc(TickMs, Tick, 0);
}

static void Mouse(int Button, int State, int X, int Y) {
    if (Button != GLUT_LEFT_BUTTON)
        return;
    if (State == GLUT_DOWN) {
        StartX = LastX = X;
        StartY = LastY = Y;
        // Cleared so that a press and release without motion leaves the sphere at rest.
        SpeedPhi = SpeedTheta = 0;
        Spinning = 0;
        return;
    }
    Phi += DeltaPhi;
    Theta += DeltaTheta;
    DeltaPhi = DeltaTheta = 0;
    // Motion left its last step in the speeds: 7 pixels become 0.7 degrees a tick.
    if ((SpeedPhi != 0 || SpeedTheta != 0) && !Spinning) {
        Spinning = 1;
        glutTimerFunc(TickMs, Tick, 0);
    }
}

static void Motion(int X, int Y) {
    // Measured from the press, not added up: 50 pixels to the right are 10 degrees.
    DeltaPhi = (float)(X - StartX) / 5.0f;
    DeltaTheta = (float)(Y - StartY) / 5.0f;
    SpeedPhi = (float)(X - LastX);
    SpeedTheta = (float)(Y - LastY);
    LastX = X;
    LastY = Y;
    glutPostRedisplay();
}

static void Keyboard(unsigned char Key, int X, int Y) {
    (void)X;
    (void)Y;
    if (Key == 27)
        exit(0);
}

int main(int Argc, char **Argv) {
    if (!ReadTexture("tekstura.jpg"))
        fprintf(stderr, "freeglut_demo: tekstura.jpg not read\n");
    glutInit(&Argc, Argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(193, 169);
    glutInitWindowSize(870, 500);
    glutCreateWindow("freeglut baseline");
    SetupRenderState();
    // Without an image the default texture stays empty, and GL draws the sphere untextured.
    if (Texture) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, TextureWidth, TextureHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                          Texture);
        free(Texture);
        Texture = NULL;
    }
    glutDisplayFunc(Display);
    glutReshapeFunc(Reshape);
    glutMouseFunc(Mouse);
    glutMotionFunc(Motion);
    glutKeyboardFunc(Keyboard);
    glutTimerFunc(TickMs, Tick, 0);
    glutMainLoop();
    return 0;
}
