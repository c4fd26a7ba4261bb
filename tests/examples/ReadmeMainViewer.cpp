// The README's `main` as it is written there (the build takes it out of README.md), around a
// form of its own whose AfterConstruction throws a std::runtime_error: the catch of `main` must
// show the exception's message, and the program end with 0.
#include "Tavrix.h"

#include <stdexcept>

class TMyForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    void AfterConstruction() override {
        TTavrix::AfterConstruction();
        throw std::runtime_error("Nie można wczytać sceny: scena.obj");
    }
    void DrawScene() override {}
    AnsiString CaptureFile;
};

TMyForm *MyForm;

#include "ReadmeMain.inc"
