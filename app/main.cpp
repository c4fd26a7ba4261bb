// The demo's entry point: one main form, the message loop, and exit code 0 on every path.
#include "Unit1.h"

int main() {
    try {
        Application->Initialize();
        Application->CreateForm(&Form1);
        Application->Run();
    } catch (Exception &E) {
        Application->ShowException(&E);
    } catch (...) {
        try {
            throw Exception("");
        } catch (Exception &E) {
            Application->ShowException(&E);
        }
    }
    return 0;
}
