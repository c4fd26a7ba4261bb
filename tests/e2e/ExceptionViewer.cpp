// A viewer whose handlers throw, for the end-to-end tests of exceptions (on X11 and under
// Wine): the real program, its keys typed by xdotool.
//   E       the key handler throws Exception(Message)
//   R       the key handler throws std::runtime_error(Message), which is shown as E's
//   O       the key handler throws an int, which is shown with an empty message
//   M       ShowMessage(Message): the box that E's must look like
//   C       writes "key C <count>" on standard error: the keys after an exception still work
//   T       starts a 10 ms timer whose handler throws "tick <n>" at each of its 50 ticks
//   Escape  the view form's own: closes the main form, and the program ends
// With --on-exception the program's own OnException writes "OnException: <message>" on
// standard error instead.
#include "Tavrix.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {
const AnsiString Message = "Nie można zapisać klatki: brak miejsca na dysku";
constexpr int ThrowingTicks = 50;
} // namespace

class TExceptionViewer : public TTavrix {
public:
    using TTavrix::TTavrix;

    static const TFormResource &FormResource() {
        static const TFormResource Resource = [] {
            TFormResource Form;
            Form.Left = 40;
            Form.Top = 40;
            Form.Width = 400;
            Form.Height = 300;
            Form.OnKeyDown = KeyHandler(&TExceptionViewer::FormKeyDown);
            return Form;
        }();
        return Resource;
    }

    void DrawScene() override {} // the background is all the tests look at

    void FormKeyDown(TObject *, WORD &Key, TShiftState) {
        switch (Key) {
        case 'E': throw Exception(Message);
        case 'R': throw std::runtime_error(Message);
        case 'O': throw 7;
        case 'M': ShowMessage(Message); break;
        case 'C': std::fprintf(stderr, "key C %d\n", ++FCounted); break;
        case 'T': StartThrowingTicks(); break;
        default: break;
        }
    }

private:
    void StartThrowingTicks() {
        auto *Timer = new TTimer(this);
        Timer->SetInterval(10);
        Timer->SetOnTimer([this, Timer](TObject *) {
            if (++FTicks == ThrowingTicks)
                Timer->SetEnabled(false);
            throw Exception("tick " + std::to_string(FTicks));
        });
    }

    int FCounted = 0;
    int FTicks = 0;
};

TExceptionViewer *ExceptionViewer;

int main(int argc, char **argv) {
    if (argc > 1 && AnsiString(argv[1]) == "--on-exception")
        Application->OnException = [](Exception &E) {
            std::fprintf(stderr, "OnException: %s\n", E.Message().c_str());
        };
    try {
        Application->Initialize();
        Application->CreateForm(&ExceptionViewer);
        Application->Run();
    } catch (Exception &E) {
        Application->ShowException(&E);
    }
    return 0;
}
