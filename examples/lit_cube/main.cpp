// A lit cube that turns and answers keys (L lamp, C colour; Enter, Escape, F1 as every view
// form). Usage: lit_cube [--capture FILE] — with --capture the first frame shown is saved as a
// PNG picture and the program ends, with exit code 1 when it could not be saved.
#include "LitCubeForm.h"

#include <cstring>

TLitCubeForm *LitCubeForm;

int main(int argc, char **argv) {
    try {
        Application->Initialize();
        Application->CreateForm(&LitCubeForm);
        if (argc == 3 && std::strcmp(argv[1], "--capture") == 0)
            LitCubeForm->CaptureFile = argv[2];
        Application->Run();
    } catch (Exception &E) {
        Application->ShowException(&E);
    } catch (std::exception &E) { // std::runtime_error and the like
        Exception Shown(E.what());
        Application->ShowException(&Shown);
    }
    return LitCubeForm && LitCubeForm->CaptureFailed ? 1 : 0;
}
