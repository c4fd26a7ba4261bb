// A viewer for the end-to-end tests of the clipboard (X11, SDL's X11 and Wayland, Wine): the
// real program, its keys typed by xdotool, what it did written on standard error.
//   Ctrl+C, Ctrl+V  the view form's own, with ViewStateOnClipboard on (off with --off)
//   S               puts the text of the file of --copy-from on the clipboard; writes "copied"
//   P               writes the clipboard's text to the file of --paste-to; writes "pasted <bytes>"
//                   and, for an empty text, "cause: <LastPlatformError>"
//   W               writes "view: <ViewState()>"
//   Escape          closes the form, and the program ends
// --state <text> applies a view state at the start; --caption <text> names the window.
#include "Tavrix.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {
AnsiString GCopyFrom, GPasteTo, GState, GCaption = "clipboard viewer";
bool GOff = false;
} // namespace

class TClipboardViewer : public TTavrix {
public:
    using TTavrix::TTavrix;

    static const TFormResource &FormResource() {
        static const TFormResource Resource = [] {
            TFormResource Form;
            Form.Left = 40;
            Form.Top = 40;
            Form.ClientWidth = 320;
            Form.ClientHeight = 240;
            Form.OnKeyDown = KeyHandler(&TClipboardViewer::FormKeyDown);
            return Form;
        }();
        return Resource;
    }

    void AfterConstruction() override {
        TTavrix::AfterConstruction();
        SetCaption(GCaption);
        SetViewStateOnClipboard(!GOff);
        if (!GState.empty())
            ApplyViewState(GState);
    }

    void DrawScene() override {} // the tests read the camera, not the picture

    void FormKeyDown(TObject *, WORD &Key, TShiftState) {
        switch (Key) {
        case 'S': {
            std::ifstream In(GCopyFrom, std::ios::binary);
            Clipboard()->SetAsText(
                AnsiString(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()));
            std::fprintf(stderr, "copied\n");
            break;
        }
        case 'P': {
            ClearPlatformError();
            const AnsiString Text = Clipboard()->AsText();
            std::ofstream(GPasteTo, std::ios::binary) << Text;
            std::fprintf(stderr, "pasted %zu\n", Text.size());
            if (Text.empty())
                std::fprintf(stderr, "cause: %s\n", LastPlatformError().c_str());
            break;
        }
        case 'W': std::fprintf(stderr, "view: %s\n", ViewState().c_str()); break;
        default: break;
        }
    }
};

TClipboardViewer *ClipboardViewer;

int main(int argc, char **argv) {
    for (int At = 1; At < argc; ++At) {
        const AnsiString Option = argv[At];
        AnsiString *Value = Option == "--copy-from"  ? &GCopyFrom
                            : Option == "--paste-to" ? &GPasteTo
                            : Option == "--state"    ? &GState
                            : Option == "--caption"  ? &GCaption
                                                     : nullptr;
        if (Value && At + 1 < argc)
            *Value = argv[++At];
        GOff = GOff || Option == "--off";
    }
    try {
        Application->Initialize();
        Application->CreateForm(&ClipboardViewer);
        Application->Run();
    } catch (Exception &E) {
        Application->ShowException(&E);
    }
    return 0;
}
